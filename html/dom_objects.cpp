/*
 * Puts COM objects over the node tree: a document, its window, the windows of its frames and live
 * lists of elements. DocumentObject is the way in; it reuses the object that a Document's wrapper
 * points to and makes one when there is none. A frame's page is reached through
 * FramesCollection::item, which asks FrameDocument for the document linked to the frame element.
 * Those links live in frames_, set by SetFrameDocument and moved by HandOverFrameDocuments when an
 * edit rebuilds frame elements. Scrolling moves nothing here: calls are recorded in the document
 * object for later reading.
 */
#include "html/dom_objects.h"

#include "html/element_object.h"
#include "html/parser.h"
#include "platform/ascii.h"

namespace html {

namespace {}  // namespace

bool CollectionIndex(const VARIANT& value, LONG& index) {
  switch (value.vt) {
    case VT_I4:
      index = value.lVal;
      return true;
    case VT_INT:
      index = value.intVal;
      return true;
    case VT_UINT:
    case VT_UI4:
      // An unsigned value above 0x7FFFFFFF has no LONG of its own. It becomes -1, which the
      // collections treat as out of range: index 0x80000000 finds nothing, with S_OK.
      index = value.uintVal > 0x7FFFFFFFu ? -1 : static_cast<LONG>(value.uintVal);
      return true;
    case VT_I2:
      index = value.iVal;
      return true;
    case VT_UI2:
      index = value.uiVal;
      return true;
    default:
      break;
  }
  Variant converted;
  // Other types go through OLE's conversion, so the string "3" gives 3 and an empty VARIANT gives
  // 0, while a string such as "abc" makes it fail.
  if (FAILED(VariantChangeType(converted.Out(), &value, 0, VT_I4))) return false;
  index = converted.Get()->lVal;
  return true;
}

// ---------------------------------------------------------------------------------------------

HtmlDocument::HtmlDocument(Document* document) : document_(document) { document->wrapper = Unknown(); }

HtmlDocument::~HtmlDocument() {
  // The node may outlive this object through another NodeRef. A wrapper left pointing here would
  // make DocumentObject hand out a dead object.
  if (document_->wrapper == Unknown()) document_->wrapper = nullptr;
  frames_.clear();
}

void* HtmlDocument::QueryExtraInterface(REFIID riid) { return riid == kDocumentObjectIid ? Unknown() : nullptr; }

HRESULT HtmlDocument::get_all(IHTMLElementCollection** all) {
  if (!all) return E_POINTER;
  ComPtr<ElementCollection> collection = ElementCollection::Make(document(), ElementCollection::Scope::Descendants);
  *all = collection.Detach();
  return *all ? S_OK : E_OUTOFMEMORY;
}

// The body element as the HTML standard defines it: the root's first BODY or FRAMESET child.
HRESULT HtmlDocument::get_body(IHTMLElement** body) {
  if (!body) return E_POINTER;
  *body = nullptr;
  Node* root = document()->DocumentElement();
  if (!root || !root->IsHtmlElement("html")) return S_OK;
  for (Node* child = root->firstChild; child; child = child->nextSibling) {
    if (child->IsHtmlElement("body") || child->IsHtmlElement("frameset")) {
      *body = ElementObject(child).Detach();
      break;
    }
  }
  return S_OK;
}

HRESULT HtmlDocument::get_frames(IHTMLFramesCollection2** frames) {
  if (!frames) return E_POINTER;
  ComPtr<FramesCollection> collection = FramesCollection::Make(ComPtr<HtmlDocument>(this));
  *frames = collection.Detach();
  return *frames ? S_OK : E_OUTOFMEMORY;
}

HRESULT HtmlDocument::get_parentWindow(IHTMLWindow2** window) {
  if (!window) return E_POINTER;
  *window = Window().Detach();
  return *window ? S_OK : E_OUTOFMEMORY;
}

// Reads the first TITLE in tree order, wherever it stands. White space is trimmed at both ends and
// an inner run becomes one space, so "  My \n page " gives "My page"; without a TITLE the text is
// empty.
HRESULT HtmlDocument::get_title(BSTR* title) {
  if (!title) return E_POINTER;
  const Node* titleElement = nullptr;
  for (Node* n = document()->firstChild; n; n = n->NextInTree(document())) {
    if (n->IsHtmlElement("title")) {
      titleElement = n;
      break;
    }
  }
  std::u16string text;
  if (titleElement) {
    bool pendingSpace = false;
    for (char16_t c : TextContent(titleElement)) {
      if (IsAsciiWhitespace(c)) {
        pendingSpace = !text.empty();
      } else {
        if (pendingSpace) text.push_back(u' ');
        pendingSpace = false;
        text.push_back(c);
      }
    }
  }
  return GiveBstr(text, title);
}

ComPtr<IHTMLWindow2> HtmlDocument::Window() {
  // A window still alive is handed out again, so that clients comparing pointers see one window
  // per document. Once its last reference goes, the next call makes a new one.
  if (window_) return ComPtr<IHTMLWindow2>(window_);
  ComPtr<HtmlWindow> window = HtmlWindow::Make(ComPtr<HtmlDocument>(this));
  window_ = window.Get();
  return ComPtr<IHTMLWindow2>(window);
}

std::vector<Node*> HtmlDocument::FrameElements() const {
  std::vector<Node*> elements;
  for (Node* n = document()->firstChild; n; n = n->NextInTree(document())) {
    if (n->IsHtmlElement("frame") || n->IsHtmlElement("iframe")) elements.push_back(n);
  }
  return elements;
}

// Looking is enough to create: the first call for an unlinked frame makes a page and stores the
// link, so the second call returns the same document with any changes made to it.
ComPtr<IHTMLDocument2> HtmlDocument::FrameDocument(Node* frameElement) {
  for (const FrameLink& link : frames_) {
    if (link.element.Get() == frameElement) return link.document;
  }
  // A frame that the loader did not fill (or that was added later) shows an empty page.
  NodeRef empty(new Document());
  static_cast<Document*>(empty.Get())->location = "about:blank";
  std::string error;
  ParseDocumentText(u"", static_cast<Document*>(empty.Get()), error);
  ComPtr<IHTMLDocument2> frameDocument = DocumentObject(static_cast<Document*>(empty.Get()));
  SetFrameDocument(frameElement, frameDocument);
  return frameDocument;
}

void HtmlDocument::SetFrameDocument(Node* frameElement, ComPtr<IHTMLDocument2> frameDocument) {
  for (FrameLink& link : frames_) {
    if (link.element.Get() == frameElement) {
      link.document = std::move(frameDocument);
      return;
    }
  }
  frames_.push_back(FrameLink{NodeRef(frameElement), std::move(frameDocument)});
}

// Pairs frames in two steps: list the removed frames that have a link, then let each inserted
// frame take the first free one with its key. With removed A (src x), B (src x), C (src y) and
// inserted D (src y), E (src x), F (src x), G (src x), D takes C, E takes A, F takes B and G gets
// nothing.
void HtmlDocument::HandOverFrameDocuments(const std::vector<NodeRef>& removed, const std::vector<NodeRef>& inserted) {
  if (removed.empty() || inserted.empty()) return;
  // A frame is told apart by what the loader would open for it.
  using Key = std::pair<const std::u16string*, const std::u16string*>;
  // The key points into the attributes' own strings, so no src or srcdoc may change while keys are
  // in use. A null pointer means the attribute is absent, which sameValue keeps distinct from an
  // empty one.
  auto keyOf = [](const Node* frame) {
    const Attribute* src = frame->FindAttribute("src");
    const Attribute* srcdoc = frame->FindAttribute("srcdoc");
    return Key{src ? &src->value : nullptr, srcdoc ? &srcdoc->value : nullptr};
  };
  auto sameValue = [](const std::u16string* a, const std::u16string* b) { return a == b || (a && b && *a == *b); };
  auto sameKey = [&](const Key& a, const Key& b) {
    return sameValue(a.first, b.first) && sameValue(a.second, b.second);
  };

  // The removed frames that show a document, with their keys, in document order.
  struct Candidate {
    Node* element;
    Key key;
    bool taken;
  };
  std::vector<Candidate> candidates;
  for (const NodeRef& frame : removed) {
    for (const FrameLink& link : frames_) {
      if (link.element.Get() == frame.Get()) {
        // A removed frame without a link has no document to give; listing it would use up the
        // match of an inserted frame and leave a later candidate's document behind.
        candidates.push_back(Candidate{frame.Get(), keyOf(frame.Get()), false});
        break;
      }
    }
  }
  size_t firstOpen = 0;  // every candidate before it is taken
  for (const NodeRef& frame : inserted) {
    if (firstOpen == candidates.size()) break;
    Key key = keyOf(frame.Get());
    for (size_t i = firstOpen; i < candidates.size(); ++i) {
      Candidate& candidate = candidates[i];
      if (candidate.taken || !sameKey(candidate.key, key)) continue;
      candidate.taken = true;
      for (FrameLink& link : frames_) {
        if (link.element.Get() == candidate.element) {
          link.element = frame;  // the link keeps its document; only its element changes
          break;
        }
      }
      break;
    }
    while (firstOpen < candidates.size() && candidates[firstOpen].taken) ++firstOpen;
  }
}

std::vector<NodeRef> FrameElementsWithin(const std::vector<Node*>& roots) {
  std::vector<NodeRef> frames;
  for (Node* root : roots) {
    // Starts at the root itself, so a root that is a frame is listed too. The references keep the
    // frames alive when the caller then takes them out of the tree.
    for (Node* n = root; n; n = n->NextInTree(root)) {
      if (n->IsHtmlElement("frame") || n->IsHtmlElement("iframe")) frames.emplace_back(n);
    }
  }
  return frames;
}

// ---------------------------------------------------------------------------------------------

HtmlWindow::~HtmlWindow() {
  // The document knows its window by a plain pointer. If it stayed set, Window would wrap a
  // destroyed object at the next call.
  if (document_ && document_->window_ == this) document_->window_ = nullptr;
}

void* HtmlWindow::QueryExtraInterface(REFIID riid) { return riid == kWindowObjectIid ? Unknown() : nullptr; }

HRESULT HtmlWindow::get_document(IHTMLDocument2** document) {
  if (!document) return E_POINTER;
  return ComPtr<IHTMLDocument2>(document_.Get()).CopyTo(document);
}

HRESULT HtmlWindow::get_frames(IHTMLFramesCollection2** frames) { return document_->get_frames(frames); }

HRESULT HtmlWindow::scrollTo(LONG x, LONG y) {
  document_->scroll.x = x;
  document_->scroll.y = y;
  ++document_->scroll.scrollToCalls;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------

HRESULT FramesCollection::get_length(LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(document_->FrameElements().size());
  return S_OK;
}

HRESULT FramesCollection::item(VARIANT* index, VARIANT* result) {
  if (!index || !result) return E_POINTER;
  // Set to VT_EMPTY before the index is read, which is also what an index out of range returns,
  // with S_OK.
  VariantInit(result);
  LONG position = 0;
  if (!CollectionIndex(*index, position)) return E_INVALIDARG;
  std::vector<Node*> elements = document_->FrameElements();
  if (position < 0 || static_cast<size_t>(position) >= elements.size()) return S_OK;
  ComPtr<IHTMLDocument2> frameDocument = document_->FrameDocument(elements[position]);
  ComPtr<IHTMLWindow2> window;
  if (FAILED(frameDocument->get_parentWindow(window.Out())) || !window) return E_FAIL;
  result->vt = VT_DISPATCH;
  result->pdispVal = window.Detach();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------

ElementCollection::ElementCollection(Node* root, Scope scope)
    : documentObject_(
          DocumentObject(root->type == NodeType::Document ? static_cast<Document*>(root) : root->ownerDocument)),
      root_(root),
      scope_(scope) {}

const std::vector<Node*>& ElementCollection::Items() {
  const Document* document =
      root_->type == NodeType::Document ? static_cast<const Document*>(root_.Get()) : root_->ownerDocument;
  // items_ holds plain pointers, good only for the version they were read at, so readers must come
  // through here. A held collection thereby follows edits: after a change of version the list is
  // built anew.
  if (itemsVersion_ == document->elementsVersion()) return items_;
  items_.clear();
  auto listed = [](const Node* n) { return n->type == NodeType::Element || n->type == NodeType::Comment; };
  // A template's content is inert, a fragment of its own as the HTML standard has it: no element
  // of it is among the page's elements, nor among the template's children.
  if (root_->IsHtmlElement("template")) {
  } else if (scope_ == Scope::Children) {
    for (Node* child = root_->firstChild; child; child = child->nextSibling) {
      if (listed(child)) items_.push_back(child);
    }
  } else {
    for (Node* n = root_->firstChild; n;) {
      if (listed(n)) items_.push_back(n);
      // The template element itself is listed and its content passed over: for a DIV holding a
      // TEMPLATE with a P in it, followed by a SPAN, the list is DIV, TEMPLATE, SPAN.
      n = n->IsHtmlElement("template") ? n->NextSkippingChildren(root_.Get()) : n->NextInTree(root_.Get());
    }
  }
  itemsVersion_ = document->elementsVersion();
  return items_;
}

HRESULT ElementCollection::get_length(LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(Items().size());
  return S_OK;
}

HRESULT ElementCollection::item(VARIANT name, VARIANT, IDispatch** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  const std::vector<Node*>& items = Items();
  // Strings are taken before CollectionIndex sees them, because it would turn "2" into index 2;
  // here "2" is looked up as an id or name. The comparison is exact, case included, and no match
  // gives null with S_OK.
  if (name.vt == VT_BSTR) {
    // By id or name, as the legacy collections allow: the first element that carries it.
    std::u16string_view wanted = name.bstrVal ? std::u16string_view(name.bstrVal, SysStringLen(name.bstrVal)) : u"";
    for (Node* node : items) {
      const Attribute* id = node->FindAttribute("id");
      const Attribute* nameAttribute = node->FindAttribute("name");
      if ((id && id->value == wanted) || (nameAttribute && nameAttribute->value == wanted)) {
        *element = ElementObject(node).Detach();
        break;
      }
    }
    return S_OK;
  }
  LONG index = 0;
  if (!CollectionIndex(name, index)) return E_INVALIDARG;
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return S_OK;
  *element = ElementObject(items[index]).Detach();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------

HtmlDocument* DocumentImplementation(IUnknown* object) {
  return ImplementationBehind<HtmlDocument, IHTMLDocument2>(object, kDocumentObjectIid);
}

HtmlWindow* WindowImplementation(IUnknown* object) {
  return ImplementationBehind<HtmlWindow, IHTMLWindow2>(object, kWindowObjectIid);
}

// A Document keeps one object at a time: the constructor sets wrapper and the destructor clears
// it, so repeated calls return the same object while a reference to it lives.
ComPtr<IHTMLDocument2> DocumentObject(Document* document) {
  if (!document) return nullptr;
  if (document->wrapper) return ComPtr<IHTMLDocument2>(static_cast<IHTMLDocument2*>(document->wrapper));
  return ComPtr<IHTMLDocument2>(HtmlDocument::Make(document));
}

Document* DocumentOfObject(IUnknown* object) {
  HtmlDocument* implementation = DocumentImplementation(object);
  return implementation ? implementation->document() : nullptr;
}

void RecordScrollIntoView(Document* document, const Node* element) {
  if (!document || !document->wrapper) return;
  auto* implementation = static_cast<HtmlDocument*>(static_cast<IHTMLDocument2*>(document->wrapper));
  ++implementation->scrollIntoViewCalls;
  // Only the latest ones are kept: a long job scrolls once per text it writes.
  std::vector<std::u16string>& ids = implementation->scrolledIds;
  // The oldest entry goes before the new one comes in, so the list stays within its limit while
  // the counter goes on: after 70 calls the counter says 70 and the list holds the last 64.
  if (ids.size() >= HtmlDocument::kScrolledIdsKept) ids.erase(ids.begin());
  const Attribute* id = element ? element->FindAttribute("id") : nullptr;
  ids.push_back(id ? id->value : std::u16string());
}

ScrollRecord WindowScrollRecord(IHTMLWindow2* window) {
  HtmlWindow* implementation = WindowImplementation(window);
  if (!implementation) return ScrollRecord{};
  return implementation->document()->scroll;
}

}  // namespace html
