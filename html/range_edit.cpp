#include "html/range_edit.h"

#include <vector>

#include "html/rendered_text.h"

namespace html {

namespace {

bool IsCharacterData(const Node* node) { return node->type == NodeType::Text || node->type == NodeType::Comment; }

// The place of a boundary point for a walk over every node (nothing skipped).
Spot RawSpot(const BoundaryPoint& point) {
  Node* node = point.node;
  if (IsCharacterData(node)) return Spot{node, nullptr, point.offset};
  return Spot{node, point.offset == 0 ? node->firstChild : node->ChildAt(point.offset), 0};
}

// The nodes wholly between the two places whose parent is not, in document order.
std::vector<NodeRef> ContainedTopNodes(const BoundaryPoint& start, const BoundaryPoint& end) {
  std::vector<NodeRef> nodes;
  Spot place = RawSpot(start);
  const Spot last = RawSpot(end);
  for (;;) {
    if (place.node == last.node && (IsCharacterData(place.node) || place.child == last.child)) break;
    if (IsCharacterData(place.node) || !place.child) {
      if (!place.node->parent) break;  // only reached if the points were out of order
      place = SpotAfter(place.node);
      continue;
    }
    Node* child = place.child;
    if (child->Contains(last.node)) {
      place = IsCharacterData(child) ? Spot{child, nullptr, 0} : Spot{child, child->firstChild, 0};
    } else {
      nodes.emplace_back(child);
      place.child = child->nextSibling;
    }
  }
  return nodes;
}

// Blank as the translator counts it: white space, and the no-break space that spacer elements
// (<p>&nbsp;</p>) hold.
bool IsBlankText(std::u16string_view data) {
  for (char16_t c : data) {
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != 0xA0) return false;
  }
  return true;
}

// An element of such a role renders none of its content as text of the range around it (it is
// not rendered at all, or it shows something else instead).
bool KeepsAllItsContent(ElementRole role) {
  return role == ElementRole::NoCharacters || role == ElementRole::NotRendered;
}

bool HoldsText(const Node* node) {
  for (const Node* inner = node->firstChild; inner; inner = inner->NextInTree(node)) {
    if (inner->type == NodeType::Text && !inner->data.empty()) return true;
  }
  return false;
}

// Adds to `removed` what of `node` (a node wholly inside the deleted stretch) goes; true when
// that is the whole node, which the caller then adds itself.
bool CollectRemoved(Node* node, Node* owner, std::vector<NodeRef>& removed) {
  if (KeepsItsPlace(node, owner)) return false;
  if (node->IsElement() && RendersNoCharacter(node)) {
    // Blank content whose white space renders: that space is the written text's now, so the
    // blank text goes and the element stays, empty (a highlighter's white-space SPAN). Content
    // that renders no text of its own (a TITLE or STYLE the parser put there, a script, a
    // control) was never part of that space: it stays whole, words and all.
    for (Node* inner = node->firstChild; inner;) {
      if (inner->IsElement() && KeepsAllItsContent(RoleOf(inner))) {
        inner = inner->NextSkippingChildren(node);
        continue;
      }
      if (inner->type == NodeType::Text) removed.emplace_back(inner);
      inner = inner->NextInTree(node);
    }
    return false;
  }
  if (!node->IsElement() || !node->firstChild) return true;
  const size_t mark = removed.size();
  bool whole = true;
  for (Node* child = node->firstChild; child; child = child->nextSibling) {
    if (CollectRemoved(child, owner, removed)) {
      removed.emplace_back(child);
    } else {
      whole = false;
    }
  }
  if (whole) removed.resize(mark);
  return whole;
}

}  // namespace

bool KeepsItsPlace(Node* node, Node* owner) {
  if (!RendersNoCharacter(node)) return false;
  if (!node->IsElement() || !owner) return true;
  const ElementRole role = RoleOf(node);
  if (role == ElementRole::Block || role == ElementRole::NoCharacters || role == ElementRole::NotRendered) {
    return true;
  }
  if (!HoldsText(node)) return true;
  return CompareRendered(SpotBefore(node), SpotAfter(node), owner) == 0;
}

bool RendersNoCharacter(const Node* node) {
  if (node->type == NodeType::Comment || node->type == NodeType::Doctype) return true;
  if (node->type == NodeType::Text) return false;
  for (const Node* inner = node; inner;) {
    if (inner->type == NodeType::Text && !IsBlankText(inner->data)) return false;
    if (inner->IsElement()) {
      const ElementRole role = RoleOf(inner);
      if (role == ElementRole::LineBreak) return false;
      if (role == ElementRole::NoCharacters || role == ElementRole::NotRendered) {
        inner = inner->NextSkippingChildren(node);
        continue;
      }
    }
    inner = inner->NextInTree(node);
  }
  return true;
}

BoundaryPoint DeleteContents(Document* document, const BoundaryPoint& start, const BoundaryPoint& end, Node* keepFor) {
  if (start.node == end.node && start.offset == end.offset) return start;
  NodeRef startNode(start.node);
  NodeRef endNode(end.node);
  if (start.node == end.node && IsCharacterData(start.node)) {
    document->ReplaceData(start.node, start.offset, end.offset - start.offset, u"");
    return start;
  }
  std::vector<NodeRef> removed = ContainedTopNodes(start, end);
  if (keepFor) {
    // Every decision is taken on the tree as it stands before anything goes.
    std::vector<NodeRef> top = std::move(removed);
    removed.clear();
    for (const NodeRef& node : top) {
      if (CollectRemoved(node.Get(), keepFor, removed)) removed.push_back(node);
    }
  }

  BoundaryPoint result = start;
  if (!start.node->Contains(end.node)) {
    Node* reference = start.node;
    while (reference->parent && !reference->parent->Contains(end.node)) reference = reference->parent;
    result = BoundaryPoint{reference->parent, reference->IndexInParent() + 1};
  }

  if (IsCharacterData(start.node)) {
    uint32_t length = static_cast<uint32_t>(start.node->data.size());
    if (start.offset < length) document->ReplaceData(start.node, start.offset, length - start.offset, u"");
  }
  for (const NodeRef& node : removed) document->RemoveChild(node.Get());
  if (IsCharacterData(end.node) && end.offset > 0) document->ReplaceData(end.node, 0, end.offset, u"");
  return result;
}

Node* InsertTextNode(Document* document, const BoundaryPoint& point, std::u16string_view text) {
  if (text.empty() || !point.node) return nullptr;
  NodeRef inserted(document->CreateText(text));
  Node* container = point.node;
  if (container->type == NodeType::Text) {
    Node* parent = container->parent;
    if (!parent) return nullptr;
    uint32_t length = static_cast<uint32_t>(container->data.size());
    if (point.offset == 0) {
      document->InsertBefore(parent, inserted.Get(), container);
    } else if (point.offset >= length) {
      document->InsertBefore(parent, inserted.Get(), container->nextSibling);
    } else {
      Node* rest = document->SplitText(container, point.offset);
      document->InsertBefore(parent, inserted.Get(), rest);
    }
  } else if (container->type == NodeType::Comment) {
    if (!container->parent) return nullptr;
    document->InsertBefore(container->parent, inserted.Get(), container->nextSibling);
  } else {
    Node* before = point.offset == 0 ? container->firstChild : container->ChildAt(point.offset);
    document->InsertBefore(container, inserted.Get(), before);
  }
  return inserted.Get();
}

std::u16string StoredLineBreaks(std::u16string_view text) {
  std::u16string stored;
  stored.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    stored += text[i];
  }
  return stored;
}

}  // namespace html
