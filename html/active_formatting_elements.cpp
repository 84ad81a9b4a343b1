// The list of active formatting elements: pushing with the three-of-a-kind rule, markers,
// reconstruction, and the adoption agency algorithm.
#include "html/tree_construction.h"

namespace html::tree_construction {

// Searches from the end, so the latest entry wins; -1 when the node has no entry.
long TreeBuilder::FormattingIndex(const Node* node) const {
  for (size_t i = formatting_.size(); i-- > 0;) {
    if (formatting_[i].node.Get() == node) return static_cast<long>(i);
  }
  return -1;
}

// Order does not matter: with equal sizes, finding each attribute of one in the other is enough.
bool TreeBuilder::SameAttributes(const Node* a, const Node* b) {
  if (a->attributes.size() != b->attributes.size()) return false;
  for (const Attribute& attribute : a->attributes) {
    const Attribute* other = b->FindAttribute(attribute.name);
    if (!other || other->value != attribute.value) return false;
  }
  return true;
}

void TreeBuilder::PushFormatting(Node* element, Tag tag) {
  // At most three equal elements after the last marker: the earliest goes.
  size_t equal = 0;
  size_t earliest = 0;
  for (size_t i = formatting_.size(); i-- > 0;) {
    const FormattingEntry& entry = formatting_[i];
    // An entry without a node is a marker; equal elements before it do not count.
    if (!entry.node) break;
    if (entry.tag == tag && entry.node->tagName == element->tagName && SameAttributes(entry.node.Get(), element)) {
      ++equal;
      // The walk runs backwards, so the last match stored is the earliest in the list.
      earliest = i;
    }
  }
  // With b, b, b after the marker and a fourth equal b coming, the first is erased and three
  // remain.
  if (equal >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
  formatting_.push_back(FormattingEntry{NodeRef(element), tag});
}

// Removes the last marker too; without a marker the list ends up empty.
void TreeBuilder::ClearFormattingToMarker() {
  while (!formatting_.empty()) {
    const bool marker = !formatting_.back().node;
    formatting_.pop_back();
    if (marker) return;
  }
}

void TreeBuilder::ReconstructFormatting() {
  if (formatting_.empty()) return;
  size_t index = formatting_.size() - 1;
  // When the last entry is a marker or still open, there is nothing to reopen.
  if (!formatting_[index].node || OnStack(formatting_[index].node.Get())) return;
  while (index > 0) {
    const FormattingEntry& previous = formatting_[index - 1];
    // Stops with index at the earliest entry that needs reopening, just after a marker or an open
    // element.
    if (!previous.node || OnStack(previous.node.Get())) break;
    --index;
  }
  for (; index < formatting_.size(); ++index) {
    Node* clone = CloneElement(formatting_[index].node.Get());
    // Asked anew in each round, because the Push of the round before changed the current node: for
    // closed b and i, the new i goes in with the new b already open.
    Place place = AppropriatePlace();
    document_->InsertBefore(place.parent, clone, place.before);
    Push(clone, formatting_[index].tag, Namespace::Html);
    // The entry must follow the clone, or a later end tag would look for the closed original on
    // the stack.
    formatting_[index].node = NodeRef(clone);
  }
}

// The adoption agency algorithm; true when the end tag is to be handled as any other end tag.
bool TreeBuilder::AdoptionAgency(const Token& token) {
  const std::string_view subject = token.name;
  {
    const OpenElement& current = Current();
    // An element that matches but has no formatting entry needs no repair, so popping it is
    // enough.
    if (current.ns == Namespace::Html && current.node->tagName == subject && FormattingIndex(current.node.Get()) < 0) {
      Pop();
      return false;
    }
  }
  // Each full round puts a copy back in the list and on the stack, which the next round finds
  // again; the limit bounds the work on deeply misnested input.
  for (int outer = 0; outer < 8; ++outer) {
    long formattingIndex = -1;
    for (size_t i = formatting_.size(); i-- > 0;) {
      if (!formatting_[i].node) break;
      if (formatting_[i].node->tagName == subject) {
        formattingIndex = static_cast<long>(i);
        break;
      }
    }
    if (formattingIndex < 0) return true;
    NodeRef formatting = formatting_[static_cast<size_t>(formattingIndex)].node;
    const Tag formattingTag = formatting_[static_cast<size_t>(formattingIndex)].tag;
    const long stackIndex = StackIndex(formatting.Get());
    // Listed but no longer open: only the stale entry has to go.
    if (stackIndex < 0) {
      formatting_.erase(formatting_.begin() + formattingIndex);
      return false;
    }
    if (!NodeInScope(formatting.Get())) return false;
    // The furthest block is the special element nearest above the formatting element on the stack,
    // so the first hit ends the search.
    long furthestIndex = -1;
    for (size_t i = static_cast<size_t>(stackIndex) + 1; i < stack_.size(); ++i) {
      if (IsSpecial(stack_[i])) {
        furthestIndex = static_cast<long>(i);
        break;
      }
    }
    // No block inside: everything down to and including the formatting element is popped, and the
    // tree stays as it is.
    if (furthestIndex < 0) {
      while (stack_.size() > static_cast<size_t>(stackIndex)) Pop();
      formatting_.erase(formatting_.begin() + FormattingIndex(formatting.Get()));
      return false;
    }
    // Needs an element below the formatting element on the stack, so stackIndex must be at least 1
    // here.
    Node* commonAncestor = stack_[static_cast<size_t>(stackIndex) - 1].node.Get();
    NodeRef furthestBlock = stack_[static_cast<size_t>(furthestIndex)].node;
    // The bookmark is the list position for the new copy, and has to be moved whenever an entry
    // before it is erased.
    long bookmark = formattingIndex;
    long nodeIndex = furthestIndex;
    NodeRef lastNode = furthestBlock;
    for (int inner = 1;; ++inner) {
      // Walks down the stack from the furthest block. Removing the element at nodeIndex shifts
      // only those above it, so the next decrement still lands on the right one.
      --nodeIndex;
      Node* node = stack_[static_cast<size_t>(nodeIndex)].node.Get();
      if (node == formatting.Get()) break;
      long entryIndex = FormattingIndex(node);
      // The first three elements may keep their entries; from the fourth on an entry is dropped,
      // and the element then leaves the stack as well.
      if (inner > 3 && entryIndex >= 0) {
        formatting_.erase(formatting_.begin() + entryIndex);
        if (entryIndex < bookmark) --bookmark;
        entryIndex = -1;
      }
      if (entryIndex < 0) {
        RemoveFromStack(static_cast<size_t>(nodeIndex));
        continue;
      }
      NodeRef clone(CloneElement(node));
      // List and stack must both point to the same clone, or later lookups of one in the other
      // would fail.
      formatting_[static_cast<size_t>(entryIndex)].node = clone;
      stack_[static_cast<size_t>(nodeIndex)].node = clone;
      // Only for the first clone: the new copy has to come right after this entry. With the list
      // b, i and a p inside i, ending b moves the bookmark from 0 to 2.
      if (lastNode.Get() == furthestBlock.Get()) bookmark = entryIndex + 1;
      document_->AppendChild(clone.Get(), lastNode.Get());
      lastNode = clone;
    }
    Place place = AppropriatePlace(commonAncestor);
    document_->InsertBefore(place.parent, lastNode.Get(), place.before);
    // A second copy takes over the block's children and becomes its only child, so the formatting
    // goes on inside the block.
    NodeRef newElement(CloneElement(formatting.Get()));
    while (Node* child = furthestBlock->firstChild) document_->AppendChild(newElement.Get(), child);
    document_->AppendChild(furthestBlock.Get(), newElement.Get());

    const long oldIndex = FormattingIndex(formatting.Get());
    formatting_.erase(formatting_.begin() + oldIndex);
    // Erasing b at 0 moves the bookmark from 2 to 1, and the list becomes the cloned i, then the
    // new b.
    if (oldIndex < bookmark) --bookmark;
    formatting_.insert(formatting_.begin() + bookmark, FormattingEntry{newElement, formattingTag});

    RemoveFromStack(static_cast<size_t>(StackIndex(formatting.Get())));
    // The block's index is looked up after the removal, which shifted it down by one; the copy
    // goes directly above it, matching its place in the tree.
    InsertIntoStack(static_cast<size_t>(StackIndex(furthestBlock.Get())) + 1, newElement.Get(), formattingTag);
  }
  return false;
}

}  // namespace html::tree_construction
