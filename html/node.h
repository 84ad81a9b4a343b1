// The document tree of the HTML engine: plain C++ nodes that the engine's COM objects wrap.
//
// Ownership: a node is reference counted. Its parent holds one reference to each child while it
// is attached; whoever else keeps a Node* across a call that may change the tree holds a NodeRef.
// When the count reaches 0 the node releases its children. A node removed from the tree stays
// alive, detached (parent null), while someone holds it. `ownerDocument` is not a reference: the
// engine's COM objects keep their document alive, so a node never outlives its document's
// object while it is reachable from outside.
//
// Every change of the tree goes through the mutation functions of Document, which keep live
// ranges valid (the DOM standard's rules for insert, remove and replace data) and advance the
// document's version, by which collections know that their cached lists are stale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct IUnknown;

namespace html {

enum class NodeType : uint8_t { Document, Doctype, Element, Text, Comment };
enum class Namespace : uint8_t { Html, Svg, MathMl };
// What the doctype of a page asks for (the HTML standard's quirks detection). The parser records
// it on the document, and parses every later fragment of that document in the same mode.
enum class QuirksMode : uint8_t { NoQuirks, LimitedQuirks, Quirks };

struct Attribute {
  std::string name;  // lower case for HTML elements, as parsed otherwise
  std::u16string value;
};

class Document;
class LiveRange;
class TextMemos;

class Node {
 public:
  Node(NodeType type, Document* ownerDocument) : type(type), ownerDocument(ownerDocument) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node();

  // Nodes come from blocks of their own size, carved from large chunks that the kernel may back
  // with huge pages: a page of a million nodes is built without a million calls into malloc and
  // a quarter of a million page faults. A freed node's block is kept for the next node.
  static void* operator new(size_t size);
  static void operator delete(void* pointer, size_t size);

  void Ref() { ++referenceCount_; }
  void Unref() {
    if (--referenceCount_ == 0) delete this;
  }

  const NodeType type;
  Document* ownerDocument;  // null only for a Document itself

  Node* parent = nullptr;
  Node* firstChild = nullptr;
  Node* lastChild = nullptr;
  Node* previousSibling = nullptr;
  Node* nextSibling = nullptr;

  // Element: tag name in lower case ASCII ("p", "font"), its namespace and attributes in source
  // order. Doctype: `tagName` holds the doctype's name.
  std::string tagName;
  Namespace elementNamespace = Namespace::Html;
  std::vector<Attribute> attributes;

  // Text and Comment: the character data. Doctype: the public and system identifiers are kept
  // in `attributes` under "public" and "system".
  std::u16string data;

  // The engine's COM object for this node, if one exists (weak: the object holds the node).
  IUnknown* wrapper = nullptr;

  // What caches of a node's ancestors are keyed by: the document's elementsVersion, and how
  // often a node was destroyed while a child of it lived on. Such a death changes no document's
  // version, yet the child's cached ancestors are gone; a cache is valid only while both agree.
  struct ShapeStamp {
    uint64_t elements = 0;
    uint64_t orphanings = 0;
    bool operator==(const ShapeStamp&) const = default;
    bool Valid() const { return elements != 0; }
  };
  ShapeStamp CurrentShapeStamp() const;

  // What walks of the rendered text ask of an element at every step (html/rendered_text.cpp
  // fills it in); valid while `stamp` equals CurrentShapeStamp(). The element's role is kept for
  // good (`roleCode` 0: not known yet): tag name and namespace never change once an element is
  // made.
  struct RenderFacts {
    ShapeStamp stamp;
    const Node* keepsWhiteSpace = nullptr;     // nearest ancestor-or-self that keeps white space
    const Node* outermostSkipped = nullptr;    // outermost ancestor-or-self whose content gives no text
    const Node* nearestNotRendered = nullptr;  // nearest ancestor-or-self that is not rendered at all
    uint8_t roleCode = 0;
  };
  mutable RenderFacts renderFacts;

  bool IsElement() const { return type == NodeType::Element; }
  bool IsText() const { return type == NodeType::Text; }
  bool IsHtmlElement(std::string_view tag) const {
    return type == NodeType::Element && elementNamespace == Namespace::Html && tagName == tag;
  }
  // Attribute lookup by lower-case name; null when absent.
  const Attribute* FindAttribute(std::string_view name) const;
  Attribute* FindAttribute(std::string_view name);

  // Number of children (elements: child nodes; text: code units), as DOM offsets count.
  uint32_t NodeLength() const;
  uint32_t IndexInParent() const;  // position among the parent's children
  Node* ChildAt(uint32_t index) const;
  // True when `other` is this node or one of its descendants. Costs about depth / 64 + 64 steps.
  bool Contains(const Node* other) const;
  // Number of ancestors (a document, or the root of a detached tree: 0).
  uint32_t Depth() const;
  // The ancestor-or-self at `depth` (null when this node is not that deep), in about depth/64
  // plus 64 steps while the document's elements stay as they are.
  const Node* AncestorAtDepth(uint32_t depth) const;
  // Next node in document order (pre-order), staying inside `root` when given.
  Node* NextInTree(const Node* root = nullptr) const;
  // Next node in pre-order that is not a descendant of this one.
  Node* NextSkippingChildren(const Node* root = nullptr) const;
  Node* PreviousInTree(const Node* root = nullptr) const;

 private:
  friend class Document;
  // Numbers the children from the first one not numbered yet up to `last` (null: all).
  void NumberChildrenUpTo(const Node* last) const;
  bool IsNumbered(const Node* child) const {
    return child->cachedIndex_ < numbered_ && childArray_[child->cachedIndex_] == child;
  }
  // A change of the child list at `child` keeps the numbers of the children before it.
  void ForgetNumbersFrom(const Node* child);

  // Depth, and the nearest ancestor-or-self whose depth is a multiple of 64 (a shortcut for
  // Contains), for elements and documents; valid while `stamp` equals the document's
  // elementsVersion (every insertion or removal of an element changes it).
  struct Ancestry {
    ShapeStamp stamp;
    uint32_t depth = 0;
    const Node* anchor = nullptr;
  };
  const Ancestry& AncestryOf() const;
  mutable Ancestry ancestry_;

  uint32_t referenceCount_ = 0;
  uint32_t childCount_ = 0;
  // IndexInParent and ChildAt cost constant time once the children are numbered. The numbers of
  // a leading run of children are kept (`numbered_` of them, listed in `childArray_`): a change
  // of the list drops only the numbers from the changed child on, and a question numbers on
  // from where the run ends, so that changes made from the front to the back cost no more than
  // one numbering in all.
  mutable uint32_t cachedIndex_ = 0;
  mutable uint32_t numbered_ = 0;
  mutable std::vector<Node*> childArray_;
};

// Holds one reference to a node.
class NodeRef {
 public:
  NodeRef() = default;
  explicit NodeRef(Node* node) : node_(node) {
    if (node_) node_->Ref();
  }
  NodeRef(const NodeRef& other) : NodeRef(other.node_) {}
  NodeRef(NodeRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  NodeRef& operator=(NodeRef other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~NodeRef() {
    if (node_) node_->Unref();
  }
  Node* Get() const { return node_; }
  Node* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  Node* node_ = nullptr;
};

// A boundary point of a live range: a node and an offset into it (a child index for elements
// and documents, a code-unit offset for text and comments).
struct BoundaryPoint {
  Node* node = nullptr;
  uint32_t offset = 0;
};

// The base of everything that keeps boundary points in a document. The document adjusts
// `start` and `end` on every mutation, by the DOM standard's live-range rules. A live range
// registers itself with its document for its lifetime; it holds references to its two nodes.
class LiveRange {
 public:
  explicit LiveRange(Document* document);
  LiveRange(const LiveRange&) = delete;
  LiveRange& operator=(const LiveRange&) = delete;
  virtual ~LiveRange();

  Document* document() const { return document_; }
  const BoundaryPoint& start() const { return start_; }
  const BoundaryPoint& end() const { return end_; }
  void SetStart(BoundaryPoint point);
  void SetEnd(BoundaryPoint point);

 private:
  friend class Document;
  Document* document_;
  BoundaryPoint start_;
  BoundaryPoint end_;
  NodeRef startHolder_;
  NodeRef endHolder_;
  LiveRange* previousRange_ = nullptr;
  LiveRange* nextRange_ = nullptr;
};

class Document : public Node {
 public:
  Document();
  ~Document() override;

  // Where the document came from (a file path, or a name the caller gave); frames are resolved
  // against it.
  std::string location;
  std::string charset = "UTF-8";                 // the encoding it was decoded from
  QuirksMode quirksMode = QuirksMode::NoQuirks;  // set by the parser from the doctype
  // The document of an IFRAME's srcdoc: never in quirks mode, whatever its doctype (set before
  // parsing).
  bool iframeSrcdoc = false;
  // Parsed as a browser that runs scripts parses: a NOSCRIPT holds its content as text, and is
  // written so (set by the parser).
  bool scripting = false;
  // The rendered texts its ranges have read, for the next range with the same ends
  // (html/text_memos.h); null until first asked for.
  std::shared_ptr<TextMemos> textMemos;

  // Changes with every mutation of the tree.
  uint64_t version() const { return version_; }
  // Changes only when an element or comment is inserted or removed (not for text or attribute
  // changes), so that lists of elements stay valid across edits of text.
  uint64_t elementsVersion() const { return elementsVersion_; }

  // Node factories: the new node has a reference count of 0; attach it or hold it in a NodeRef.
  Node* CreateElement(std::string_view tagName, Namespace ns = Namespace::Html);
  Node* CreateText(std::u16string_view data);
  Node* CreateComment(std::u16string_view data);
  Node* CreateDoctype(std::string_view name);

  // Mutations. `child` is detached from wherever it was first. `before` null appends.
  void InsertBefore(Node* parent, Node* child, Node* before);
  void AppendChild(Node* parent, Node* child) { InsertBefore(parent, child, nullptr); }
  void RemoveChild(Node* child);  // detaches `child` from its parent
  // Replaces `count` code units of a text or comment node at `offset` by `data`.
  void ReplaceData(Node* characterData, uint32_t offset, uint32_t count, std::u16string_view data);
  // Splits a text node at `offset`; the new node holding the rest follows it. Returns it.
  Node* SplitText(Node* text, uint32_t offset);
  // Appends to `to` a copy of every child of `from` with its subtree (elements with their
  // attributes, texts and comments), walked without recursion: what an option gives the
  // SELECTEDCONTENT that shows it.
  void AppendCopiesOfChildren(const Node* from, Node* to);
  void SetAttribute(Node* element, std::string_view name, std::u16string_view value);
  void RemoveAttribute(Node* element, std::string_view name);

  // The root element and the HTML body, or null.
  Node* DocumentElement() const;
  Node* Body() const;
  Node* Head() const;

 private:
  friend class LiveRange;
  void TouchVersion() { ++version_; }
  bool AnyRangeAt(const Node* node) const;
  uint64_t version_ = 1;
  uint64_t elementsVersion_ = 1;
  LiveRange* firstRange_ = nullptr;
};

}  // namespace html
