#include "html/element_object.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "html/dom_objects.h"
#include "html/parser.h"
#include "html/rendered_text.h"
#include "html/serializer.h"
#include "html/text_range.h"
#include "platform/ascii.h"
#include "platform/com_object.h"

namespace html {

namespace {

// Lets getAttribute("ALT") reach the attribute that the alt property uses. One non-ASCII character
// sends the whole name back unlowered, capitals before it included: "DATA-É" keeps its "DATA".
std::string LowerAsciiName(std::u16string_view name) {
  std::string result;
  result.reserve(name.size());
  for (char16_t c : name) {
    if (c < 0x80)
      result.push_back(AsciiLower(static_cast<char>(c)));
    else
      return Utf16ToUtf8(name);  // non-ASCII names are kept as given
  }
  return result;
}

// White space is held back until a visible character follows, so it vanishes at both ends and
// shrinks to one space inside: " a \t\n b " gives "a b".
std::u16string StripAndCollapse(std::u16string_view text) {
  std::u16string result;
  bool pendingSpace = false;
  for (char16_t c : text) {
    if (IsAsciiWhitespace(c)) {
      pendingSpace = !result.empty();
    } else {
      if (pendingSpace) result.push_back(u' ');
      pendingSpace = false;
      result.push_back(c);
    }
  }
  return result;
}

Document* OwnerOf(Node* node) { return node->ownerDocument; }

// The document object of a node's document, when it has frames that show documents (only
// then can an edit hand frame documents over).
HtmlDocument* FrameOwner(Node* node) {
  Document* document = OwnerOf(node);
  if (!document || !document->wrapper) return nullptr;
  auto* owner = static_cast<HtmlDocument*>(static_cast<IHTMLDocument2*>(document->wrapper));
  return owner->HasFrameDocuments() ? owner : nullptr;
}

std::vector<Node*> Roots(const std::vector<NodeRef>& nodes) {
  std::vector<Node*> roots;
  roots.reserve(nodes.size());
  for (const NodeRef& node : nodes) roots.push_back(node.Get());
  return roots;
}

std::vector<Node*> ChildrenOf(Node* element) {
  std::vector<Node*> children;
  for (Node* child = element->firstChild; child; child = child->nextSibling) children.push_back(child);
  return children;
}

// Replaces `element`'s children by `nodes`. Frames among the new nodes keep showing the
// documents of the frames they replace.
void ReplaceChildren(Node* element, std::vector<NodeRef>& nodes) {
  Document* document = OwnerOf(element);
  HtmlDocument* frameOwner = FrameOwner(element);
  std::vector<NodeRef> removedFrames;
  // The frames must be listed while the children are still attached, and the references keep them
  // alive until the hand-over. Only the children are searched: when the element is itself an
  // IFRAME, it stays in the tree and keeps its own link.
  if (frameOwner) removedFrames = FrameElementsWithin(ChildrenOf(element));
  while (element->lastChild) document->RemoveChild(element->lastChild);
  for (NodeRef& node : nodes) document->AppendChild(element, node.Get());
  if (!removedFrames.empty()) frameOwner->HandOverFrameDocuments(removedFrames, FrameElementsWithin(Roots(nodes)));
}

// ---------------------------------------------------------------------------------------------
// Kind interfaces. Each reaches its node through KindNode, which the final class gives.

class BodyKind : public IHTMLBodyElement {
 public:
  HRESULT createTextRange(IHTMLTxtRange** range) override {
    if (!range) return E_POINTER;
    return CreateTextRange(KindNode(), range);
  }
  virtual Node* KindNode() const = 0;
};

class ButtonKind : public IHTMLButtonElement {
 public:
  HRESULT createTextRange(IHTMLTxtRange** range) override {
    if (!range) return E_POINTER;
    return CreateTextRange(KindNode(), range);
  }
  virtual Node* KindNode() const = 0;
};

class TextAreaKind : public IHTMLTextAreaElement {
 public:
  HRESULT createTextRange(IHTMLTxtRange** range) override {
    if (!range) return E_POINTER;
    return CreateTextRange(KindNode(), range);
  }
  virtual Node* KindNode() const = 0;
};

class AreaKind : public IHTMLAreaElement {
 public:
  HRESULT get_alt(BSTR* alt) override { return GetAttributeValue(KindNode(), "alt", alt); }
  HRESULT put_alt(BSTR alt) override { return SetAttributeValue(KindNode(), "alt", alt); }
  virtual Node* KindNode() const = 0;
};

class ImgKind : public IHTMLImgElement {
 public:
  HRESULT get_alt(BSTR* alt) override { return GetAttributeValue(KindNode(), "alt", alt); }
  HRESULT put_alt(BSTR alt) override { return SetAttributeValue(KindNode(), "alt", alt); }
  virtual Node* KindNode() const = 0;
};

class InputKind : public IHTMLInputButtonElement {
 public:
  // Reports a known type in lower case and "text" for the rest, leaving the attribute as written:
  // " CheckBox " gives "checkbox", while "foo" or a missing attribute gives "text".
  HRESULT get_type(BSTR* type) override {
    static constexpr std::u16string_view kTypes[] = {
        u"text",  u"password", u"checkbox",       u"radio",  u"submit", u"reset", u"file", u"hidden",
        u"image", u"button",   u"search",         u"tel",    u"url",    u"email", u"date", u"month",
        u"week",  u"time",     u"datetime-local", u"number", u"range",  u"color"};
    std::u16string value;
    if (const Attribute* attribute = KindNode()->FindAttribute("type")) value = StripAndCollapse(attribute->value);
    for (char16_t& c : value) c = AsciiLower(c);
    const bool known = std::find(std::begin(kTypes), std::end(kTypes), std::u16string_view(value)) != std::end(kTypes);
    return GiveBstr(known ? std::u16string_view(value) : u"text", type);
  }
  // The value attribute, which is what saving keeps; empty when absent.
  HRESULT get_value(BSTR* value) override {
    const Attribute* attribute = KindNode()->FindAttribute("value");
    return GiveBstr(attribute ? std::u16string_view(attribute->value) : u"", value);
  }
  HRESULT put_value(BSTR value) override { return SetAttributeValue(KindNode(), "value", value); }
  virtual Node* KindNode() const = 0;
};

class OptionButtonKind : public IHTMLOptionButtonElement {
 public:
  // The presence of the attribute decides, not its value, so an INPUT with checked set to "false"
  // still reads as VARIANT_TRUE.
  HRESULT get_checked(VARIANT_BOOL* checked) override {
    if (!checked) return E_POINTER;
    *checked = KindNode()->FindAttribute("checked") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  virtual Node* KindNode() const = 0;
};

class TitleKind : public IHTMLTitleElement {
 public:
  // The text comes back with its white space as it stands, unlike HtmlDocument::get_title, which
  // trims and collapses it.
  HRESULT get_text(BSTR* text) override { return GiveBstr(TextContent(KindNode()), text); }
  HRESULT put_text(BSTR text) override {
    ReplaceChildrenWithText(KindNode(), text ? std::u16string_view(text, SysStringLen(text)) : u"");
    return S_OK;
  }
  virtual Node* KindNode() const = 0;
};

// What an option's text leaves out and writing its text keeps, at any depth: every element that
// renders none of its content as text: what is not rendered at all (a script, a TITLE or STYLE
// that the parser put there, a template) and what shows something else instead (the fallback
// text of a frame or an object, a control, a picture, an SVG and the scripts in it). Such content
// is no label: read as text, a translation would write it out as visible words. A MathML element
// named "script" is none of these: its text flows as MathML does.
bool IsKeptInOption(const Node* node) {
  // Text and comment nodes do not count as kept, so writing an option's text takes comments out
  // along with the old words.
  if (!node->IsElement()) return false;
  const ElementRole role = RoleOf(node);
  return role == ElementRole::NotRendered || role == ElementRole::NoCharacters;
}

// The option's text, from the text nodes outside kept content (the HTML standard's text of an
// option leaves out scripts; this one leaves out all content that renders no text).
std::u16string OptionText(const Node* option) {
  std::u16string text;
  for (const Node* n = option->firstChild; n;) {
    if (IsKeptInOption(n)) {
      n = n->NextSkippingChildren(option);
      continue;
    }
    if (n->type == NodeType::Text) text += n->data;
    n = n->NextInTree(option);
  }
  // Collapsing comes after joining, so white space that meets across node borders also becomes one
  // space: "A " in one node and " B" in the next give "A B".
  return StripAndCollapse(text);
}

// Writing an option's text replaces what the text was read from: every text node and every
// element that holds no kept content go. Kept content stays where it stands, and so do the
// elements around it (without their texts), so that a style deep in a SPAN is neither lost nor
// shown.
void ReplaceOptionText(Node* option, std::u16string_view text) {
  // Works in three steps: mark the elements around kept content, list what is to go, then remove
  // it and put the new text first. Given the text "Old", a SPAN with "x" and a STYLE, and a B with
  // "y", writing "New" leaves "New" and the SPAN with just its STYLE.
  Document* document = OwnerOf(option);
  std::unordered_set<const Node*> aroundKept;
  for (const Node* n = option->firstChild; n;) {
    if (!IsKeptInOption(n)) {
      n = n->NextInTree(option);
      continue;
    }
    // Each ancestor is put in once: the climb stops where an earlier one got to.
    for (const Node* up = n->parent; up != option && aroundKept.insert(up).second;) up = up->parent;
    n = n->NextSkippingChildren(option);
  }
  // Removal waits until the walk is over, because the walk steps through the sibling and parent
  // links that a removal would cut.
  std::vector<NodeRef> removed;
  for (Node* n = option->firstChild; n;) {
    if (IsKeptInOption(n)) {
      n = n->NextSkippingChildren(option);
    } else if (aroundKept.count(n)) {
      n = n->NextInTree(option);
    } else {
      // Taking the element alone is enough: its subtree goes with it, and that subtree holds no
      // kept content, or the element would be in aroundKept.
      removed.emplace_back(n);
      n = n->NextSkippingChildren(option);
    }
  }
  for (const NodeRef& node : removed) document->RemoveChild(node.Get());
  // The first child is read after the removals, so it is a node that stays, or null. An empty text
  // adds no node.
  if (!text.empty()) document->InsertBefore(option, document->CreateText(text), option->firstChild);
}

class OptionKind : public IHTMLOptionElement {
 public:
  HRESULT get_text(BSTR* text) override { return GiveBstr(OptionText(KindNode()), text); }
  // The new text stands first; the kept content it was not read from stays after it.
  HRESULT put_text(BSTR text) override {
    ReplaceOptionText(KindNode(), text ? std::u16string_view(text, SysStringLen(text)) : u"");
    return S_OK;
  }
  HRESULT get_value(BSTR* value) override {
    // An option with an empty value attribute and the label "None" gives an empty string, not
    // "None"; the label stands in only when the attribute is absent.
    if (const Attribute* attribute = KindNode()->FindAttribute("value")) return GiveBstr(attribute->value, value);
    return GiveBstr(OptionText(KindNode()), value);
  }
  virtual Node* KindNode() const = 0;
};

class SelectKind : public IHTMLSelectElement {
 public:
  HRESULT get_length(LONG* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<LONG>(Options().size());
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT, IDispatch** option) override {
    if (!option) return E_POINTER;
    *option = nullptr;
    LONG index = 0;
    // There is no lookup by name here: the string "1" is converted to index 1, and "abc" is
    // refused with E_INVALIDARG. An index out of range gives null with S_OK.
    if (!CollectionIndex(name, index)) return E_INVALIDARG;
    std::vector<Node*> options = Options();
    if (index < 0 || static_cast<size_t>(index) >= options.size()) return S_OK;
    ComPtr<IHTMLElement> element = ElementObject(options[index]);
    *option = element.Detach();
    return S_OK;
  }
  virtual Node* KindNode() const = 0;

 private:
  // OPTION children, and OPTION children of OPTGROUP children, in tree order.
  std::vector<Node*> Options() const {
    std::vector<Node*> options;
    // Two levels are searched and no more. For option A, a group with B and C, then D, the indexes
    // are A 0, B 1, C 2 and D 3; an option nested elsewhere, as in a DIV, is not counted.
    for (Node* child = KindNode()->firstChild; child; child = child->nextSibling) {
      if (child->IsHtmlElement("option")) {
        options.push_back(child);
      } else if (child->IsHtmlElement("optgroup")) {
        for (Node* grandchild = child->firstChild; grandchild; grandchild = grandchild->nextSibling) {
          if (grandchild->IsHtmlElement("option")) options.push_back(grandchild);
        }
      }
    }
    return options;
  }
};

class FontKind : public IHTMLFontElement {
 public:
  HRESULT get_face(BSTR* face) override { return GetAttributeValue(KindNode(), "face", face); }
  HRESULT put_face(BSTR face) override { return SetAttributeValue(KindNode(), "face", face); }
  virtual Node* KindNode() const = 0;
};

class CommentKind : public IHTMLCommentElement {
 public:
  HRESULT get_text(BSTR* text) override {
    std::u16string value = u"<!--" + KindNode()->data + u"-->";
    return GiveBstr(value, text);
  }
  virtual Node* KindNode() const = 0;
};

// The object class of one kind: IHTMLElement plus the kind's interfaces.
template <class... Kinds>
class ElementObjectOf final : public ComObject<ElementObjectOf<Kinds...>, ElementCore, Kinds...> {
 public:
  explicit ElementObjectOf(Node* node) { this->Bind(node); }
  // This one function overrides the KindNode of each kind in the list, so the two kinds of an
  // INPUT reach the same node.
  virtual Node* KindNode() const { return this->node(); }
  void* QueryExtraInterface(REFIID riid) { return riid == kElementObjectIid ? this->Unknown() : nullptr; }
};

// An interface may be named as a kind directly when it leaves no method to write, as
// IHTMLHeaderElement for h1 to h6. One with methods of its own needs a Kind class, or the object
// would be abstract and could not be made.
template <class... Kinds>
ComPtr<IHTMLElement> Make(Node* node) {
  ComPtr<ElementObjectOf<Kinds...>> object = ElementObjectOf<Kinds...>::Make(node);
  return ComPtr<IHTMLElement>(object);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ComPtr<IHTMLElement> MakeElementObject(Node* node) {
  // Makes a new object each time, so callers should come through ElementObject, which first looks
  // for the one the node has.
  if (node->type == NodeType::Comment) return Make<CommentKind>(node);
  if (node->type != NodeType::Element) return nullptr;
  // Tag names are compared for HTML elements alone: a TITLE in the SVG namespace gets a plain
  // element object, without IHTMLTitleElement.
  if (node->elementNamespace != Namespace::Html) return Make<>(node);
  const std::string& tag = node->tagName;
  if (tag == "body") return Make<BodyKind>(node);
  // The digit test keeps out "hr", which also has two letters and starts with h.
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return Make<IHTMLHeaderElement>(node);
  if (tag == "area") return Make<AreaKind>(node);
  if (tag == "img") return Make<ImgKind>(node);
  if (tag == "button") return Make<ButtonKind>(node);
  if (tag == "textarea") return Make<TextAreaKind>(node);
  if (tag == "input") return Make<InputKind, OptionButtonKind>(node);
  if (tag == "select") return Make<SelectKind>(node);
  if (tag == "option") return Make<OptionKind>(node);
  if (tag == "br") return Make<IHTMLBRElement>(node);
  if (tag == "td" || tag == "th") return Make<IHTMLTableCell>(node);
  if (tag == "caption") return Make<IHTMLTableCaption>(node);
  if (tag == "li") return Make<IHTMLLIElement>(node);
  if (tag == "div") return Make<IHTMLDivElement>(node);
  if (tag == "dd") return Make<IHTMLDDElement>(node);
  if (tag == "dt") return Make<IHTMLDTElement>(node);
  if (tag == "p") return Make<IHTMLParaElement>(node);
  if (tag == "table") return Make<IHTMLTable>(node);
  if (tag == "tr") return Make<IHTMLTableRow>(node);
  if (tag == "col" || tag == "colgroup") return Make<IHTMLTableCol>(node);
  if (tag == "thead" || tag == "tbody" || tag == "tfoot") return Make<IHTMLTableSection>(node);
  if (tag == "form") return Make<IHTMLFormElement>(node);
  if (tag == "dl") return Make<IHTMLDListElement>(node);
  if (tag == "ol") return Make<IHTMLOListElement>(node);
  if (tag == "ul") return Make<IHTMLUListElement>(node);
  if (tag == "title") return Make<TitleKind>(node);
  if (tag == "font") return Make<FontKind>(node);
  return Make<>(node);
}

HRESULT GetAttributeValue(const Node* node, std::string_view name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const Attribute* attribute = node->FindAttribute(name);
  if (!attribute) return S_OK;
  return GiveBstr(attribute->value, value);
}

HRESULT SetAttributeValue(Node* node, std::string_view name, BSTR value) {
  if (node->type != NodeType::Element) return S_OK;  // comments carry no attributes
  // Null is stored as an empty value, so the attribute is then present; removeAttribute is the way
  // to take it out.
  OwnerOf(node)->SetAttribute(node, name, value ? std::u16string_view(value, SysStringLen(value)) : u"");
  return S_OK;
}

// A template's content is a fragment of its own, not part of the text of what holds it.
std::u16string TextContent(const Node* node) {
  std::u16string text;
  // The walk starts at the children, so the template test applies to what lies below: asked about
  // a template itself, this returns the text of its content.
  for (const Node* n = node->firstChild; n;) {
    if (n->IsHtmlElement("template")) {
      n = n->NextSkippingChildren(node);
      continue;
    }
    if (n->type == NodeType::Text) text += n->data;
    n = n->NextInTree(node);
  }
  return text;
}

// Plain text holds no frames, so there is no hand-over as in ReplaceChildren. An empty text leaves
// the element without children, not with an empty text node.
void ReplaceChildrenWithText(Node* element, std::u16string_view text) {
  Document* document = OwnerOf(element);
  while (element->lastChild) document->RemoveChild(element->lastChild);
  if (!text.empty()) document->AppendChild(element, document->CreateText(text));
}

// ---------------------------------------------------------------------------------------------

void ElementCore::Bind(Node* node) {
  documentObject_ = DocumentObject(node->ownerDocument);
  node_ = NodeRef(node);
  // The object has several interface bases, so the cast to IUnknown must go through IHTMLElement:
  // ElementObject casts back along that path, and the destructor compares the same pointer. The
  // link is not counted; object and node would otherwise keep each other alive.
  node->wrapper = static_cast<IUnknown*>(static_cast<IHTMLElement*>(this));
}

ElementCore::~ElementCore() {
  // The node can live on in the tree after its object goes. Clearing the link lets ElementObject
  // make a new object then; the comparison spares a link that points elsewhere.
  if (node_ && node_->wrapper == static_cast<IUnknown*>(static_cast<IHTMLElement*>(this))) node_->wrapper = nullptr;
}

HRESULT ElementCore::get_tagName(BSTR* tag) {
  if (!tag) return E_POINTER;
  if (node()->type == NodeType::Comment) return GiveBstr(u"!", tag);
  std::string upper = node()->tagName;
  for (char& c : upper) c = AsciiUpper(c);
  return GiveBstr(Utf8ToUtf16(upper), tag);
}

HRESULT ElementCore::get_children(IDispatch** children) {
  if (!children) return E_POINTER;
  ComPtr<ElementCollection> collection = ElementCollection::Make(node(), ElementCollection::Scope::Children);
  if (!collection) {
    *children = nullptr;
    return E_OUTOFMEMORY;
  }
  *children = static_cast<IHTMLElementCollection*>(collection.Detach());
  return S_OK;
}

HRESULT ElementCore::get_title(BSTR* title) { return GetAttributeValue(node(), "title", title); }

HRESULT ElementCore::put_title(BSTR title) { return SetAttributeValue(node(), "title", title); }

HRESULT ElementCore::contains(IHTMLElement* child, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  // Null, or an object that NodeOfElement does not recognise, counts as not contained:
  // VARIANT_FALSE with S_OK.
  Node* other = child ? NodeOfElement(child) : nullptr;
  *result = other && node()->Contains(other) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ElementCore::get_innerHTML(BSTR* html) {
  if (!html) return E_POINTER;
  if (node()->type == NodeType::Comment) return GiveBstr(u"", html);
  return GiveBstr(SerializeChildren(node()), html);
}

HRESULT ElementCore::put_innerHTML(BSTR html) {
  // A void element (HR, WBR, IMG ...) holds no content: content given to it would be shown by
  // text ranges and lost on saving, as its markup has no place for it.
  if (node()->type != NodeType::Element || IsVoidElement(node())) return E_FAIL;
  std::vector<NodeRef> nodes;
  std::string error;
  std::u16string_view text = html ? std::u16string_view(html, SysStringLen(html)) : u"";
  ParseOptions parse;
  parse.scripting = OwnerOf(node())->scripting;  // as the page itself was read
  if (!ParseFragmentText(text, node(), OwnerOf(node()), nodes, error, parse)) return E_FAIL;
  ReplaceChildren(node(), nodes);
  return S_OK;
}

HRESULT ElementCore::get_innerText(BSTR* text) {
  if (!text) return E_POINTER;
  std::u16string result;
  // Texts are joined as they stand and only BR adds a line break: "a", BR, "b" gives two lines,
  // while two paragraphs "a" and "b" give "ab". The skipping applies below the element, so a
  // SCRIPT asked directly returns its own text.
  for (const Node* n = node()->firstChild; n;) {
    if (n->IsElement() && (n->IsHtmlElement("script") || n->IsHtmlElement("style") || n->IsHtmlElement("head") ||
                           n->IsHtmlElement("template"))) {
      n = n->NextSkippingChildren(node());
      continue;
    }
    if (n->IsText())
      result += n->data;
    else if (n->IsHtmlElement("br"))
      result += u"\r\n";
    n = n->NextInTree(node());
  }
  return GiveBstr(result, text);
}

// The position word picks a parent and the node to insert before. With X and Y as the children of
// a P, "afterend" on X gives P and Y, so the text lands between them; "beforeend" on P leaves
// before null, which means at the end.
HRESULT ElementCore::insertAdjacentText(BSTR where, BSTR text) {
  std::u16string_view position = where ? std::u16string_view(where, SysStringLen(where)) : u"";
  std::u16string_view content = text ? std::u16string_view(text, SysStringLen(text)) : u"";
  Node* self = node();
  Document* document = OwnerOf(self);
  Node* parent = nullptr;
  Node* before = nullptr;
  if (EqualsIgnoringAsciiCase(position, u"beforebegin")) {
    parent = self->parent;
    before = self;
  } else if (EqualsIgnoringAsciiCase(position, u"afterend")) {
    parent = self->parent;
    before = self->nextSibling;
  } else if (EqualsIgnoringAsciiCase(position, u"afterbegin")) {
    parent = self;
    before = self->firstChild;
  } else if (EqualsIgnoringAsciiCase(position, u"beforeend")) {
    parent = self;
  } else {
    return E_INVALIDARG;
  }
  // Text beside the root, or inside a comment or a void element, would be lost on saving.
  if (!parent || parent->type == NodeType::Document) return E_FAIL;
  // This concerns text going inside the node. Text beside a BR or a comment passes, since the
  // parent is then another element.
  if (parent == self && (self->type != NodeType::Element || IsVoidElement(self))) return E_FAIL;
  if (content.empty()) return S_OK;
  document->InsertBefore(parent, document->CreateText(content), before);
  return S_OK;
}

HRESULT ElementCore::get_outerHTML(BSTR* html) {
  if (!html) return E_POINTER;
  return GiveBstr(SerializeNode(node()), html);
}

HRESULT ElementCore::put_outerHTML(BSTR html) {
  Node* self = node();
  Node* parent = self->parent;
  if (!parent || parent->type != NodeType::Element) return E_FAIL;
  std::vector<NodeRef> nodes;
  std::string error;
  std::u16string_view text = html ? std::u16string_view(html, SysStringLen(html)) : u"";
  ParseOptions parse;
  parse.scripting = OwnerOf(self)->scripting;  // as the page itself was read
  if (!ParseFragmentText(text, parent, OwnerOf(self), nodes, error, parse)) return E_FAIL;
  Document* document = OwnerOf(self);
  NodeRef keep(self);
  HtmlDocument* frameOwner = FrameOwner(self);
  std::vector<NodeRef> removedFrames;
  if (frameOwner) removedFrames = FrameElementsWithin({self});
  for (NodeRef& n : nodes) document->InsertBefore(parent, n.Get(), self);
  document->RemoveChild(self);
  if (!removedFrames.empty()) frameOwner->HandOverFrameDocuments(removedFrames, FrameElementsWithin(Roots(nodes)));
  return S_OK;
}

HRESULT ElementCore::scrollIntoView(VARIANT) {
  RecordScrollIntoView(OwnerOf(node()), node());
  return S_OK;
}

HRESULT ElementCore::get_parentElement(IHTMLElement** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  Node* up = node()->parent;
  if (!up || up->type != NodeType::Element) return S_OK;
  *parent = ElementObject(up).Detach();
  return S_OK;
}

HRESULT ElementCore::getAttribute(BSTR name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!name) return E_INVALIDARG;
  return GetAttributeValue(node(), LowerAsciiName(std::u16string_view(name, SysStringLen(name))), value);
}

HRESULT ElementCore::setAttribute(BSTR name, BSTR value) {
  if (!name || SysStringLen(name) == 0) return E_INVALIDARG;
  return SetAttributeValue(node(), LowerAsciiName(std::u16string_view(name, SysStringLen(name))), value);
}

HRESULT ElementCore::removeAttribute(BSTR name, VARIANT_BOOL* removed) {
  // Set before the checks, so it also reads false after an error, and after a call for an
  // attribute that is not there, which succeeds. A caller that does not need the answer may pass
  // null.
  if (removed) *removed = VARIANT_FALSE;
  if (!name || SysStringLen(name) == 0) return E_INVALIDARG;
  const std::string lower = LowerAsciiName(std::u16string_view(name, SysStringLen(name)));
  if (node()->type != NodeType::Element || !node()->FindAttribute(lower)) return S_OK;
  OwnerOf(node())->RemoveAttribute(node(), lower);
  if (removed) *removed = VARIANT_TRUE;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------

ComPtr<IHTMLElement> ElementObject(Node* node) {
  if (!node || (node->type != NodeType::Element && node->type != NodeType::Comment)) return nullptr;
  // Repeated calls return the same object while it lives, so clients may compare pointers. The
  // cast goes to IHTMLElement because Bind stored the pointer by way of that interface.
  if (node->wrapper) return ComPtr<IHTMLElement>(static_cast<IHTMLElement*>(node->wrapper));
  return MakeElementObject(node);
}

// The node comes back as a plain pointer, kept alive by the object, so the caller must hold the
// object or take a NodeRef.
Node* NodeOfElement(IUnknown* object) {
  ElementCore* element = ImplementationBehind<ElementCore>(object, kElementObjectIid);
  return element ? element->node() : nullptr;
}

}  // namespace html
