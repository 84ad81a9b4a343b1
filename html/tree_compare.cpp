#include "html/tree_compare.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "html/parser.h"
#include "html/serializer.h"
#include "platform/ascii.h"

namespace html {

namespace {

struct Event {
  enum class Kind : uint8_t { End, Doctype, Element, Close, Text, Comment };
  Kind kind = Kind::End;
  uint32_t depth = 0;
  const Node* node = nullptr;  // the node it stands for (for Text, the first of the merged ones)
  std::u16string data;
  std::vector<const Attribute*> attributes;  // sorted by name
};

bool IsCharsetDeclaration(const Node* element) {
  if (!element->IsHtmlElement("meta")) return false;
  if (element->FindAttribute("charset")) return true;
  const Attribute* equiv = element->FindAttribute("http-equiv");
  return equiv && EqualsIgnoringAsciiCase(equiv->value, u"content-type");
}

// Elements whose content is compared as a subtree of its own, not only in document order.
bool ClosesAsContainer(const Node* element) {
  return element->IsHtmlElement("template") || element->IsHtmlElement("noscript");
}

bool IsRawText(const Node* element) {
  return element->elementNamespace == Namespace::Html &&
         (element->tagName == "style" || element->tagName == "script" || element->tagName == "xmp" ||
          element->tagName == "iframe" || element->tagName == "noembed" || element->tagName == "noframes" ||
          element->tagName == "plaintext");
}

bool OnlyText(const Node* element) {
  for (const Node* child = element->firstChild; child; child = child->nextSibling) {
    if (!child->IsText()) return false;
  }
  return true;
}

std::u16string MergedText(const Node* element) {
  std::u16string text;
  for (const Node* child = element->firstChild; child; child = child->nextSibling) text += child->data;
  return text;
}

// The parser keeps no NUL in text (it drops them, or reads U+FFFD in foreign content): a NUL an
// edit put in is not a difference the page shows.
void DropNul(std::u16string& text) { text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end()); }

// Walks a tree in document order as a list of events.
class Cursor {
 public:
  // `held`: the tree we hold, seen as the serializer writes it; otherwise a tree read back.
  Cursor(const Node* root, bool held, const CompareOptions& options) : held_(held), options_(options) {
    PushChildren(root, 0);
  }

  bool Next(Event& event) {
    event.attributes.clear();
    event.data.clear();
    if (pending_) {
      pending_ = false;
      event.kind = Event::Kind::Text;
      event.depth = pendingDepth_;
      event.node = pendingNode_;
      event.data = std::move(pendingText_);
      if (event.data.empty()) return Next(event);
      return true;
    }
    while (!work_.empty()) {
      const Item item = work_.back();
      work_.pop_back();
      const Node* node = item.node;
      event.depth = item.depth;
      event.node = node;
      if (item.close) {
        event.kind = Event::Kind::Close;
        return true;
      }
      switch (node->type) {
        case NodeType::Doctype:
          event.kind = Event::Kind::Doctype;
          event.data.assign(node->tagName.begin(), node->tagName.end());
          return true;
        case NodeType::Comment:
          event.kind = Event::Kind::Comment;
          event.data = held_ ? CommentDataAsWritten(node->data) : node->data;
          return true;
        case NodeType::Text:
          event.kind = Event::Kind::Text;
          event.data = node->data;
          while (!work_.empty() && !work_.back().close && work_.back().depth == item.depth &&
                 work_.back().node->IsText()) {
            event.data += work_.back().node->data;
            work_.pop_back();
          }
          DropNul(event.data);
          if (event.data.empty()) continue;
          return true;
        case NodeType::Element:
          if (options_.charsetRewritten && IsCharsetDeclaration(node)) continue;
          Element(node, item.depth, event);
          return true;
        case NodeType::Document:
          continue;
      }
    }
    event.kind = Event::Kind::End;
    event.depth = 0;
    event.node = nullptr;
    return false;
  }

 private:
  struct Item {
    const Node* node;
    uint32_t depth;
    bool close;
  };

  void Element(const Node* node, uint32_t depth, Event& event) {
    event.kind = Event::Kind::Element;
    for (const Attribute& attribute : node->attributes) event.attributes.push_back(&attribute);
    if (event.attributes.size() > 1) {
      std::sort(event.attributes.begin(), event.attributes.end(),
                [](const Attribute* a, const Attribute* b) { return a->name < b->name; });
    }
    // Nothing after a PLAINTEXT's text is written, and nothing after it would be read back.
    if (node->IsHtmlElement("plaintext")) work_.clear();
    if (ClosesAsContainer(node)) work_.push_back({node, depth, true});
    const bool rawText = IsRawText(node) || (options_.heldWithScripting && node->IsHtmlElement("noscript"));
    if (held_ && rawText && OnlyText(node)) {
      pending_ = true;
      pendingDepth_ = depth + 1;
      pendingNode_ = node->firstChild;
      pendingText_ = RawTextAsWritten(MergedText(node), node);
      DropNul(pendingText_);
      return;
    }
    if (!held_ && options_.readWithScripting && !options_.heldWithScripting && node->IsHtmlElement("noscript") &&
        OnlyText(node)) {
      // What a browser without scripts would build of this text, in this place.
      std::vector<NodeRef> nodes;
      std::string error;
      ParseFragmentText(MergedText(node), node, node->ownerDocument, nodes, error);
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) work_.push_back({it->Get(), depth + 1, false});
      for (NodeRef& each : nodes) fragments_.push_back(std::move(each));
      return;
    }
    // The parser fills a SELECTEDCONTENT with a copy of the selected option, whatever it held:
    // the option is compared, its copy is not (a translated option left the copy as it was).
    // One that no option fills (outside a SELECT, or in one without options) keeps what it
    // holds, and is compared as any element.
    if (node->IsHtmlElement("selectedcontent") && OptionThatFills(node)) return;
    PushChildren(node, depth + 1);
  }

  void PushChildren(const Node* node, uint32_t depth) {
    for (const Node* child = node->lastChild; child; child = child->previousSibling)
      work_.push_back({child, depth, false});
  }

  const bool held_;
  const CompareOptions& options_;
  std::vector<Item> work_;
  std::vector<NodeRef> fragments_;  // parsed NOSCRIPT content, alive while it is walked
  bool pending_ = false;
  uint32_t pendingDepth_ = 0;
  const Node* pendingNode_ = nullptr;
  std::u16string pendingText_;
};

// The parser reads a NUL in a value as U+FFFD, and so does the serializer write it.
bool SameValue(const std::u16string& held, const std::u16string& read) {
  if (held.size() != read.size()) return false;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i] != read[i] && !(held[i] == 0 && read[i] == 0xFFFD)) return false;
  }
  return true;
}

bool SameAttributes(const std::vector<const Attribute*>& held, const std::vector<const Attribute*>& read) {
  if (held.size() != read.size()) return false;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i]->name != read[i]->name || !SameValue(held[i]->value, read[i]->value)) return false;
  }
  return true;
}

bool SameEvent(const Event& a, const Event& b, bool withDepth) {
  if (a.kind != b.kind || (withDepth && a.depth != b.depth)) return false;
  switch (a.kind) {
    case Event::Kind::End:
      return true;
    case Event::Kind::Element:
      return a.node->tagName == b.node->tagName && a.node->elementNamespace == b.node->elementNamespace &&
             SameAttributes(a.attributes, b.attributes);
    case Event::Kind::Close:
      return a.node->tagName == b.node->tagName;
    default:
      return a.data == b.data;
  }
}

// Elements the parser makes of what it read before, reading saved markup: an empty P or BR of
// an end tag "</p>" or "</br>" with no such element open (the saved markup of a paragraph the
// parser put in a paragraph does that), and copies of formatting elements that it reopens (B, I,
// A, FONT, ...: around content a table or a nested control moved). They change nothing.
bool IsMadeAgain(const Event& event) {
  if (event.kind != Event::Kind::Element || event.node->elementNamespace != Namespace::Html) return false;
  const std::string& name = event.node->tagName;
  if (name == "p" || name == "br") return event.node->attributes.empty() && !event.node->firstChild;
  for (const char* formatting :
       {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}) {
    if (name == formatting) return true;
  }
  return false;
}

// The first held node whose event differs, or null when the two lists are the same. In order
// only, elements the parser made again are passed over in the tree read back: one that differs
// from the held event, and with `lookAhead` also one that the next event would match as well.
// (Each way finds only true matches; where neither does, the page is refused, which is safe.)
const Node* FirstDifference(const Node* held, const Node* readBack, const CompareOptions& options, bool withDepth,
                            bool lookAhead, bool& differs) {
  Cursor a(held, true, options);
  Cursor b(readBack, false, options);
  Event x;
  Event y;
  Event ahead;
  b.Next(y);
  b.Next(ahead);
  auto advance = [&] {
    std::swap(y, ahead);
    b.Next(ahead);
  };
  const Node* last = nullptr;
  for (;;) {
    const bool more = a.Next(x);
    while (!withDepth && IsMadeAgain(y) && (!SameEvent(x, y, false) || (lookAhead && SameEvent(x, ahead, false))))
      advance();
    if (!SameEvent(x, y, withDepth)) {
      differs = true;
      return more ? x.node : last;
    }
    if (!more) break;
    last = x.node;
    advance();
  }
  differs = false;
  return nullptr;
}

}  // namespace

const Node* OptionThatFills(const Node* selectedContent) {
  const Node* select = selectedContent->parent;
  while (select && !select->IsHtmlElement("select")) select = select->parent;
  if (!select) return nullptr;
  // As the parser fills it: each option that closes after it, selected when marked, or when it
  // is the first option and none before it is marked; the last such one stays.
  const Node* chosen = nullptr;
  const Node* first = nullptr;
  bool marked = false;
  bool after = false;
  for (const Node* node = select->firstChild; node;) {
    if (node == selectedContent) {
      after = true;
      node = node->NextSkippingChildren(select);
      continue;
    }
    if (node->IsHtmlElement("option")) {
      if (!first) first = node;
      const bool selected = node->FindAttribute("selected") != nullptr;
      if (after && !node->Contains(selectedContent) && (selected || (!marked && node == first))) chosen = node;
      marked = marked || selected;
    }
    node = node->NextInTree(select);
  }
  return chosen;
}

TreeComparison CompareTrees(const Node* held, const Node* readBack, const CompareOptions& options) {
  TreeComparison result;
  bool differs = false;
  result.at = FirstDifference(held, readBack, options, true, false, differs);
  if (!differs) return result;
  const Node* inOrder = FirstDifference(held, readBack, options, false, false, differs);
  if (differs) FirstDifference(held, readBack, options, false, true, differs);
  if (!differs) {
    result.match = TreeMatch::Reshaped;
    return result;
  }
  result.match = TreeMatch::Different;
  result.at = inOrder;
  return result;
}

}  // namespace html
