/*
 * Keeps the document tree: allocation and destruction of nodes, traversal, position queries, and
 * edits. A parent owns one reference to each child, taken in InsertBefore and given up in
 * RemoveChild or the parent's destructor. Edits go through Document, which keeps sibling links,
 * child numbers, live ranges, text memos and version counters in step; changing links directly
 * would leave these stale. Child numbers and ancestry are filled in on demand: edits cut back the
 * first, and a changed stamp outdates the second.
 */
#include "html/node.h"

#include "html/text_memos.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace html {

namespace {

// Destruction of a subtree is iterative: a node whose last reference was its parent's goes onto
// this list, which the outermost destructor drains, so deep trees never exhaust the stack.
thread_local std::vector<Node*>* pendingDeletions = nullptr;

// Comments count as well as elements, so inserting or removing either one changes
// elementsVersion_.
bool IsElementOrComment(const Node* node) { return node->type == NodeType::Element || node->type == NodeType::Comment; }

// The pool of node blocks. Under the sanitizers every node is allocated alone, so that a use of
// a freed node is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The inner #if stands apart because a preprocessor without __has_feature could not parse the
// call, even behind a defined() test on the same line.
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// Written over the memory of a released node, so the free list needs no storage of its own.
struct FreeBlock {
  FreeBlock* next;
};

// Hands out blocks of exactly sizeof(Node): released ones first, the latest released before the
// others, then fresh ones cut from the current chunk. One mutex guards it all, since nodes of
// several threads share the pool. Chunks are never given back to the system.
class NodePool {
 public:
  void* Allocate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (FreeBlock* block = free_) {
      free_ = block->next;
      return block;
    }
    // Both pointers start as null, so the first call also maps a chunk. A tail too short for one
    // node is abandoned. Null is returned when mapping fails, and operator new turns it into
    // bad_alloc.
    if (end_ - cursor_ < static_cast<std::ptrdiff_t>(sizeof(Node)) && !NewChunk()) return nullptr;
    void* block = cursor_;
    cursor_ += sizeof(Node);
    return block;
  }

  // The node must already be destroyed: its first bytes are overwritten by the link, and the next
  // Allocate may hand the block out again.
  void Release(void* pointer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* block = static_cast<FreeBlock*>(pointer);
    block->next = free_;
    free_ = block;
  }

 private:
  // 2 MiB and 8 MiB, so a chunk covers four huge pages exactly.
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kChunk = size_t{8} << 20;

  bool NewChunk() {
    // One huge page more than the chunk, so that the chunk can start on a huge page's boundary.
    void* mapped = mmap(nullptr, kChunk + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    auto address = reinterpret_cast<uintptr_t>(mapped);
    // Rounds up to a multiple of 2 MiB: an address at 3 MiB becomes 4 MiB. This skips less than
    // one huge page, so the chunk still fits in the 10 MiB mapped.
    const uintptr_t aligned = (address + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    // Only a hint: if it is refused the chunk works with ordinary pages, so the result is not
    // checked.
    madvise(reinterpret_cast<void*>(aligned), kChunk, MADV_HUGEPAGE);
    cursor_ = reinterpret_cast<char*>(aligned);
    end_ = cursor_ + kChunk;
    return true;
  }

  std::mutex mutex_;
  FreeBlock* free_ = nullptr;
  // The part of the current chunk not yet handed out runs from cursor_ to end_.
  char* cursor_ = nullptr;
  char* end_ = nullptr;
};

NodePool& Pool() {
  static NodePool* pool = new NodePool();  // never destroyed: nodes may outlive static destruction
  return *pool;
}

}  // namespace

void* Node::operator new(size_t size) {
  // A derived class of another size, such as one with more fields, does not fit the pool's blocks
  // and goes to the global heap. operator delete must make the same test, or a block would return
  // to the wrong allocator.
  if (!kPooled || size != sizeof(Node)) return ::operator new(size);
  void* block = Pool().Allocate();
  if (!block) throw std::bad_alloc();
  return block;
}

void Node::operator delete(void* pointer, size_t size) {
  if (!pointer) return;
  if (!kPooled || size != sizeof(Node)) {
    ::operator delete(pointer);
    return;
  }
  Pool().Release(pointer);
}

namespace {
// Bumped whenever a node dies while a child of it lives on (see Node::ShapeStamp). Documents of
// other threads (the host's prefetch) count here too: a stray miss costs a refill, never a fault.
std::atomic<uint64_t> orphanings{0};
}  // namespace

// Detaches every child, then deletes those that nobody else holds. Nested destructors find
// pendingDeletions set and only add to the outermost one's list, so a chain of 100000 nodes uses
// no more stack than a chain of two.
Node::~Node() {
  std::vector<Node*> local;
  const bool outermost = pendingDeletions == nullptr;
  if (outermost) pendingDeletions = &local;
  for (Node* child = firstChild; child;) {
    Node* next = child->nextSibling;
    child->parent = nullptr;
    child->previousSibling = nullptr;
    child->nextSibling = nullptr;
    // The count is lowered directly, since Unref could delete the child at once and recurse.
    if (--child->referenceCount_ == 0) {
      pendingDeletions->push_back(child);
    } else {
      // The surviving child is now a root, but its cached depth and anchor still describe the old
      // tree. This count makes them stale.
      orphanings.fetch_add(1, std::memory_order_relaxed);
    }
    child = next;
  }
  firstChild = lastChild = nullptr;
  if (outermost) {
    while (!local.empty()) {
      // Taken off the list before the deletion, which may append the node's own children to the
      // same vector.
      Node* node = local.back();
      local.pop_back();
      delete node;
    }
    // `local` is about to die, so the pointer to it must not remain.
    pendingDeletions = nullptr;
  }
}

// Returns the first exact match. The pointer goes stale when attributes are added or removed.
const Attribute* Node::FindAttribute(std::string_view name) const {
  for (const Attribute& attribute : attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

Attribute* Node::FindAttribute(std::string_view name) {
  for (Attribute& attribute : attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// The length in the sense of range offsets: UTF-16 units for character data, children for other
// nodes.
uint32_t Node::NodeLength() const {
  switch (type) {
    case NodeType::Text:
    case NodeType::Comment:
      return static_cast<uint32_t>(data.size());
    case NodeType::Doctype:
      return 0;
    default:
      return childCount_;
  }
}

// Extends the numbered run, the first numbered_ children, up to `last`, or to the end when `last`
// is null. With 3 children numbered and `last` at index 5, it visits only the children at 3, 4 and
// 5.
void Node::NumberChildrenUpTo(const Node* last) const {
  Node* child = numbered_ == 0 ? firstChild : childArray_[numbered_ - 1]->nextSibling;
  if (childArray_.size() > numbered_) childArray_.resize(numbered_);
  for (; child; child = child->nextSibling) {
    child->cachedIndex_ = numbered_++;
    childArray_.push_back(child);
    if (child == last) break;
  }
}

// Cuts the run just before `child`: with 10 numbered, forgetting from 4 leaves 0 to 3 valid. Old
// numbers on later children are not wiped. It needs the child's own number, so it must run before
// that is reset.
void Node::ForgetNumbersFrom(const Node* child) {
  if (!IsNumbered(child)) return;  // it lies past the numbered run, which stays as it is
  numbered_ = child->cachedIndex_;
  childArray_.resize(numbered_);
}

// Without a parent the answer is 0, the same as for a first child, so callers that care must check
// the parent.
uint32_t Node::IndexInParent() const {
  if (!parent) return 0;
  // Short child lists are walked; long ones are numbered.
  if (parent->childCount_ <= 8) {
    uint32_t index = 0;
    for (const Node* sibling = parent->firstChild; sibling != this; sibling = sibling->nextSibling) ++index;
    return index;
  }
  // Numbering stops at this node, so repeated queries from front to back cost one pass in total.
  if (!parent->IsNumbered(this)) parent->NumberChildrenUpTo(this);
  return cachedIndex_;
}

Node* Node::ChildAt(uint32_t index) const {
  if (index >= childCount_) return nullptr;
  if (childCount_ <= 8) {
    Node* child = firstChild;
    while (index-- > 0) child = child->nextSibling;
    return child;
  }
  if (index >= numbered_) {
    // Numbers on up to the child at `index`.
    Node* child = numbered_ == 0 ? firstChild : childArray_[numbered_ - 1]->nextSibling;
    for (uint32_t k = numbered_; k < index && child; ++k) child = child->nextSibling;
    NumberChildrenUpTo(child);
  }
  return childArray_[index];
}

// Two counters are needed: elementsVersion covers edits through Document, and orphanings covers
// parents that die while a child lives on. Cached ancestry holds only while both are unchanged.
Node::ShapeStamp Node::CurrentShapeStamp() const {
  const Document* document = type == NodeType::Document ? static_cast<const Document*>(this) : ownerDocument;
  if (!document) return {};
  return {document->elementsVersion(), orphanings.load(std::memory_order_relaxed)};
}

namespace {

// Only elements and documents keep their ancestry: inserting or moving any other node need not
// change the document's elementsVersion.
bool KeepsAncestry(const Node* node) { return node->type == NodeType::Element || node->type == NodeType::Document; }

// Anchors sit at depths that are multiples of 64, and at the root. A node at depth 130 points to
// its ancestor at 128, and the one at 127 to the ancestor at 64.
constexpr uint32_t kAnchorSpacing = 64;

}  // namespace

const Node::Ancestry& Node::AncestryOf() const {
  const ShapeStamp stamp = CurrentShapeStamp();
  if (ancestry_.stamp == stamp && stamp.Valid()) return ancestry_;
  // Fill in from the nearest ancestor that is up to date, downwards, without recursion.
  thread_local std::vector<const Node*> chain;
  // The vector is kept between calls to save allocations. That works because nothing below calls
  // this method again while it is in use.
  chain.clear();
  const Node* node = this;
  // Stops at the first ancestor that is current. If the stamp is not valid, the climb reaches the
  // root and refills everything on each call.
  while (node && KeepsAncestry(node) && !(node->ancestry_.stamp == stamp && stamp.Valid())) {
    chain.push_back(node);
    node = node->parent;
  }
  // From the top down, since each depth and anchor is derived from the parent's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node* current = *it;
    Ancestry ancestry;
    ancestry.stamp = stamp;
    const Node* parentNode = current->parent;
    ancestry.depth = parentNode ? parentNode->ancestry_.depth + 1 : 0;
    ancestry.anchor = ancestry.depth % kAnchorSpacing == 0 || !parentNode ? current : parentNode->ancestry_.anchor;
    current->ancestry_ = ancestry;
  }
  return ancestry_;
}

// Text and similar nodes have no cached ancestry and take their parent's depth plus one. A root
// has depth 0.
uint32_t Node::Depth() const {
  if (KeepsAncestry(this)) return AncestryOf().depth;
  return parent ? parent->Depth() + 1 : 0;
}

// Inclusive: a node contains itself. Only the ancestor of `other` at this node's own depth can be
// this node, so one climb settles it without a walk through the subtree.
bool Node::Contains(const Node* other) const {
  if (!other) return false;
  if (other == this) return true;
  if (!KeepsAncestry(this)) return false;  // only elements and documents have descendants
  const Node* node = KeepsAncestry(other) ? other : other->parent;
  if (!node) return false;
  return node->AncestorAtDepth(AncestryOf().depth) == this;
}

// Returns the node itself at its own depth, and null when `depth` lies below it.
const Node* Node::AncestorAtDepth(uint32_t depth) const {
  const Node* node = this;
  if (!KeepsAncestry(node)) {
    if (Depth() <= depth) return Depth() == depth ? node : nullptr;
    node = node->parent;
  }
  // Climb, a shortcut at a time where one does not overshoot. Filling in the node's ancestry
  // fills in every ancestor's: the climb reads theirs as they stand.
  if (node) node->AncestryOf();
  // From depth 200 to 70 the climb goes 192, 191, 128, 127. The next anchor, 64, would overshoot,
  // so single steps lead from there to 70.
  while (node && node->ancestry_.depth > depth) {
    const Node* anchor = node->ancestry_.anchor;
    node = anchor != node && anchor->ancestry_.depth >= depth ? anchor : node->parent;
  }
  return node && node->ancestry_.depth == depth ? node : nullptr;
}

// Document order: a node comes before its children. The walk stays inside `root` and ends with
// null; a null `root` lets it run to the end of the whole tree.
Node* Node::NextInTree(const Node* root) const {
  if (firstChild) return firstChild;
  return NextSkippingChildren(root);
}

Node* Node::NextSkippingChildren(const Node* root) const {
  for (const Node* node = this; node; node = node->parent) {
    // Tested before the sibling, so that the walk never leaves `root` for what follows it.
    if (node == root) return nullptr;
    if (node->nextSibling) return node->nextSibling;
  }
  return nullptr;
}

// The reverse of NextInTree: the node before this one is the deepest last descendant of its
// previous sibling, or else the parent.
Node* Node::PreviousInTree(const Node* root) const {
  if (this == root) return nullptr;
  if (previousSibling) {
    Node* node = previousSibling;
    while (node->lastChild) node = node->lastChild;
    return node;
  }
  return parent;
}

// ---------------------------------------------------------------------------------------------

LiveRange::LiveRange(Document* document) : document_(document) {
  // The range keeps its document alive, because it stays linked in the document's list until it is
  // destroyed.
  document_->Ref();
  start_ = end_ = BoundaryPoint{document_, 0};
  nextRange_ = document_->firstRange_;
  if (nextRange_) nextRange_->previousRange_ = this;
  document_->firstRange_ = this;
}

// Leaves the list and releases its boundary nodes first. Unref comes last, since it may destroy
// the document that owns the list.
LiveRange::~LiveRange() {
  if (previousRange_)
    previousRange_->nextRange_ = nextRange_;
  else
    document_->firstRange_ = nextRange_;
  if (nextRange_) nextRange_->previousRange_ = previousRange_;
  startHolder_ = NodeRef();
  endHolder_ = NodeRef();
  document_->Unref();
}

// The holder keeps the boundary node alive even when it is out of the tree. Neither the offset nor
// the order relative to the end is checked here.
void LiveRange::SetStart(BoundaryPoint point) {
  startHolder_ = NodeRef(point.node);
  start_ = point;
}

void LiveRange::SetEnd(BoundaryPoint point) {
  endHolder_ = NodeRef(point.node);
  end_ = point;
}

// ---------------------------------------------------------------------------------------------

Document::Document() : Node(NodeType::Document, nullptr) {}

Document::~Document() = default;

Node* Document::CreateElement(std::string_view tagName, Namespace ns) {
  Node* node = new Node(NodeType::Element, this);
  node->tagName = std::string(tagName);
  node->elementNamespace = ns;
  return node;
}

Node* Document::CreateText(std::u16string_view data) {
  Node* node = new Node(NodeType::Text, this);
  node->data = std::u16string(data);
  return node;
}

Node* Document::CreateComment(std::u16string_view data) {
  Node* node = new Node(NodeType::Comment, this);
  node->data = std::u16string(data);
  return node;
}

// Copies in document order without recursion: `target` is the copy of the current node's parent
// and moves down and up with `node`. Nodes of other types, such as doctypes, are skipped. `to`
// must lie outside `from`, or the walk would keep meeting its own copies.
void Document::AppendCopiesOfChildren(const Node* from, Node* to) {
  Node* target = to;
  for (const Node* node = from->firstChild; node;) {
    Node* copy = nullptr;
    if (node->IsElement()) {
      copy = CreateElement(node->tagName, node->elementNamespace);
      copy->attributes = node->attributes;
    } else if (node->IsText()) {
      copy = CreateText(node->data);
    } else if (node->type == NodeType::Comment) {
      copy = CreateComment(node->data);
    }
    if (copy) AppendChild(target, copy);
    if (copy && node->firstChild) {
      target = copy;
      node = node->firstChild;
      continue;
    }
    while (node != from && !node->nextSibling) {
      node = node->parent;
      // Back at `from`, `target` is already `to` and must not climb further.
      if (node != from) target = target->parent;
    }
    if (node == from) break;
    node = node->nextSibling;
  }
}

Node* Document::CreateDoctype(std::string_view name) {
  Node* node = new Node(NodeType::Doctype, this);
  node->tagName = std::string(name);
  return node;
}

namespace {

// Whether inserting or removing `node` changes the lists of elements.
bool ChangesElementLists(const Node* node) { return IsElementOrComment(node) || node->firstChild; }

}  // namespace

// Lets InsertBefore skip working out an index when no range needs it.
bool Document::AnyRangeAt(const Node* node) const {
  for (LiveRange* range = firstRange_; range; range = range->nextRange_) {
    if (range->start_.node == node || range->end_.node == node) return true;
  }
  return false;
}

void Document::InsertBefore(Node* parent, Node* child, Node* before) {
  // Requests that cannot be met return silently, before anything has changed.
  if (!parent || !child || child == before || child == parent) return;
  if (child->firstChild && child->Contains(parent)) return;  // would make a cycle
  if (child->ownerDocument != this || (parent != this && parent->ownerDocument != this)) return;
  if (before && before->parent != parent) return;
  // Moving a child drops its old parent's reference, which may be the last one.
  NodeRef keep(child);
  if (child->parent) {
    // `before` may be the child's own next sibling; removing keeps it valid.
    RemoveChild(child);
  }
  if (textMemos && textMemos->Listening()) {
    // What the inserted tree can add to any element's text: its text, two breaks a node.
    uint64_t units = 0;
    for (const Node* node = child; node; node = node->NextInTree(child)) units += node->data.size() + 2;
    textMemos->NoteChange(parent, nullptr, units);
  }
  // The index matters only to ranges that stand in the parent.
  const bool rangesAtParent = AnyRangeAt(parent);
  const uint32_t index = !rangesAtParent ? 0 : before ? before->IndexInParent() : parent->childCount_;

  child->parent = parent;
  child->nextSibling = before;
  child->previousSibling = before ? before->previousSibling : parent->lastChild;
  if (child->previousSibling)
    child->previousSibling->nextSibling = child;
  else
    parent->firstChild = child;
  if (before)
    before->previousSibling = child;
  else
    parent->lastChild = child;
  if (before) parent->ForgetNumbersFrom(before);
  ++parent->childCount_;
  // The new child is not numbered yet (an old number it carries points past the run, or at
  // another child); an append leaves the run as it is.
  child->cachedIndex_ = UINT32_MAX;
  child->Ref();  // the parent's reference

  if (rangesAtParent) {
    // Offsets past the insertion point move by one, and one exactly at it stays: for an insertion
    // at index 2, offset 3 becomes 4 and offset 2 remains.
    for (LiveRange* range = firstRange_; range; range = range->nextRange_) {
      if (range->start_.node == parent && range->start_.offset > index) ++range->start_.offset;
      if (range->end_.node == parent && range->end_.offset > index) ++range->end_.offset;
    }
  }
  // Outdates cached ancestry too. A lone text node keeps none, so adding one can leave the counter
  // alone.
  if (ChangesElementLists(child)) ++elementsVersion_;
  TouchVersion();
}

void Document::RemoveChild(Node* child) {
  if (!child) return;
  Node* parent = child->parent;
  if (!parent) return;
  if (textMemos) textMemos->NoteChange(parent, child, 0);
  if (firstRange_) {
    // The index and the Contains tests need the child still linked, so ranges are moved before the
    // links change. For a child at index 2, a boundary inside it goes to the parent at 2, and
    // offset 5 in the parent becomes 4.
    const uint32_t index = child->IndexInParent();
    for (LiveRange* range = firstRange_; range; range = range->nextRange_) {
      if (child->Contains(range->start_.node))
        range->SetStart(BoundaryPoint{parent, index});
      else if (range->start_.node == parent && range->start_.offset > index)
        --range->start_.offset;
      if (child->Contains(range->end_.node))
        range->SetEnd(BoundaryPoint{parent, index});
      else if (range->end_.node == parent && range->end_.offset > index)
        --range->end_.offset;
    }
  }

  parent->ForgetNumbersFrom(child);  // the children before it keep their numbers
  child->cachedIndex_ = UINT32_MAX;
  if (child->previousSibling)
    child->previousSibling->nextSibling = child->nextSibling;
  else
    parent->firstChild = child->nextSibling;
  if (child->nextSibling)
    child->nextSibling->previousSibling = child->previousSibling;
  else
    parent->lastChild = child->previousSibling;
  child->parent = nullptr;
  child->previousSibling = nullptr;
  child->nextSibling = nullptr;
  --parent->childCount_;
  if (ChangesElementLists(child)) ++elementsVersion_;
  TouchVersion();
  child->Unref();  // the parent's reference; may delete the child
}

void Document::ReplaceData(Node* characterData, uint32_t offset, uint32_t count, std::u16string_view data) {
  if (!characterData || (characterData->type != NodeType::Text && characterData->type != NodeType::Comment)) return;
  const uint32_t length = static_cast<uint32_t>(characterData->data.size());
  if (offset > length) offset = length;
  // Compared by subtraction, so that a huge count cannot overflow; it then means "to the end".
  if (count > length - offset) count = length - offset;
  if (textMemos) textMemos->NoteChange(characterData, nullptr, data.size());
  characterData->data.replace(offset, count, data);

  const uint32_t inserted = static_cast<uint32_t>(data.size());
  for (LiveRange* range = firstRange_; range; range = range->nextRange_) {
    for (BoundaryPoint* point : {&range->start_, &range->end_}) {
      if (point->node != characterData) continue;
      // Replacing 3 units at offset 2 by 5 moves a boundary at 4 to 2 and one at 8 to 10. One at 2
      // or before stays.
      if (point->offset > offset && point->offset <= offset + count)
        point->offset = offset;
      else if (point->offset > offset + count)
        point->offset = point->offset + inserted - count;
    }
  }
  TouchVersion();
}

// Splitting "abcdef" at 2 leaves "ab" here and puts "cdef" in a new next sibling. A boundary at 5
// becomes offset 3 in the new node, and one at 2 stays.
Node* Document::SplitText(Node* text, uint32_t offset) {
  if (!text || text->type != NodeType::Text) return nullptr;
  const uint32_t length = static_cast<uint32_t>(text->data.size());
  if (offset > length) offset = length;
  NodeRef newNode(CreateText(std::u16string_view(text->data).substr(offset)));
  Node* parent = text->parent;
  if (parent) {
    InsertBefore(parent, newNode.Get(), text->nextSibling);
    const uint32_t indexAfter = text->IndexInParent() + 1;
    for (LiveRange* range = firstRange_; range; range = range->nextRange_) {
      if (range->start_.node == text && range->start_.offset > offset) {
        range->SetStart(BoundaryPoint{newNode.Get(), range->start_.offset - offset});
      } else if (range->start_.node == parent && range->start_.offset == indexAfter) {
        ++range->start_.offset;
      }
      if (range->end_.node == text && range->end_.offset > offset) {
        range->SetEnd(BoundaryPoint{newNode.Get(), range->end_.offset - offset});
      } else if (range->end_.node == parent && range->end_.offset == indexAfter) {
        ++range->end_.offset;
      }
    }
  }
  // The tail is cut only after the ranges have moved; earlier, ReplaceData would have pulled their
  // offsets back to the split.
  ReplaceData(text, offset, length - offset, u"");
  return newNode.Get();  // held by the parent when attached
}

void Document::SetAttribute(Node* element, std::string_view name, std::u16string_view value) {
  if (!element || element->type != NodeType::Element) return;
  // An existing attribute keeps its place in the list, and a new one goes to the end.
  if (Attribute* attribute = element->FindAttribute(name)) {
    attribute->value = std::u16string(value);
  } else {
    element->attributes.push_back(Attribute{std::string(name), std::u16string(value)});
  }
  TouchVersion();
}

void Document::RemoveAttribute(Node* element, std::string_view name) {
  if (!element) return;
  for (auto it = element->attributes.begin(); it != element->attributes.end(); ++it) {
    if (it->name == name) {
      // Erasing invalidates the iterator, so the loop ends here. The version changes only if
      // something was removed.
      element->attributes.erase(it);
      TouchVersion();
      return;
    }
  }
}

// Skips doctypes and comments that stand before the root.
Node* Document::DocumentElement() const {
  for (Node* child = firstChild; child; child = child->nextSibling) {
    if (child->IsElement()) return child;
  }
  return nullptr;
}

Node* Document::Head() const {
  Node* root = DocumentElement();
  if (!root || !root->IsHtmlElement("html")) return nullptr;
  for (Node* child = root->firstChild; child; child = child->nextSibling) {
    if (child->IsHtmlElement("head")) return child;
  }
  return nullptr;
}

// Looks only at direct children of an html root, so a page built on a frameset gives null.
Node* Document::Body() const {
  Node* root = DocumentElement();
  if (!root || !root->IsHtmlElement("html")) return nullptr;
  for (Node* child = root->firstChild; child; child = child->nextSibling) {
    if (child->IsHtmlElement("body")) return child;
  }
  return nullptr;
}

}  // namespace html
