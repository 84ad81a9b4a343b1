/*
 * Writes the markup between two boundary points in one walk in document order. Elements that hold
 * the start but not the end are opened first; whole nodes are then serialized and elements that
 * hold the end are entered; last, what is still open is closed up to the deepest common node,
 * whose own tags are left out.
 */
#include "html/range_markup.h"

#include <vector>

#include "html/rendered_text.h"
#include "html/serializer.h"

namespace html {

namespace {

bool IsCharacterData(const Node* node) { return node->type == NodeType::Text || node->type == NodeType::Comment; }

// A partly covered comment gives nothing, only text does. `to` is cut to the data's length, so
// UINT32_MAX means up to the end.
void AppendCovered(const Node* characterData, uint32_t from, uint32_t to, std::u16string& out) {
  uint32_t length = static_cast<uint32_t>(characterData->data.size());
  to = std::min(to, length);
  if (from >= to || characterData->type != NodeType::Text) return;
  AppendCharacterData(std::u16string_view(characterData->data).substr(from, to - from), characterData->parent, out);
}

}  // namespace

std::u16string SerializeBetween(const BoundaryPoint& start, const BoundaryPoint& end) {
  std::u16string out;
  if (!start.node || !end.node) return out;
  if (start.node == end.node) {
    if (IsCharacterData(start.node)) {
      AppendCovered(start.node, start.offset, end.offset, out);
      return out;
    }
    if (start.offset == 0 && end.offset >= start.node->NodeLength()) return SerializeChildren(start.node);
  }

  // The deepest node holding both points; the elements below it that hold the start open first.
  Node* common = start.node;
  while (common && !common->Contains(end.node)) common = common->parent;
  // Points in different trees have no common node and give an empty string.
  if (!common) return out;
  std::vector<const Node*> opened;
  for (Node* node = IsCharacterData(start.node) ? start.node->parent : start.node; node && node != common;
       node = node->parent) {
    // Collected from the inside out, hence the reverse loop that writes the start tags.
    opened.push_back(node);
  }
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) AppendStartTag(*it, out);

  Spot place;
  if (IsCharacterData(start.node)) {
    AppendCovered(start.node, start.offset, UINT32_MAX, out);
    place = SpotAfter(start.node);
  } else {
    place = Spot{start.node, start.node->ChildAt(start.offset), 0};
  }
  const bool endInData = IsCharacterData(end.node);
  const Spot last = endInData ? Spot{end.node, nullptr, 0} : Spot{end.node, end.node->ChildAt(end.offset), 0};
  for (;;) {
    if (place.node == last.node && (endInData || place.child == last.child)) break;
    // The content of an element opened earlier is used up: its end tag goes out and the walk
    // continues behind it in the parent.
    if (!place.child) {
      if (place.node == common || !place.node->parent) break;  // only if the points were out of order
      AppendEndTag(place.node, out);
      place = SpotAfter(place.node);
      continue;
    }
    Node* child = place.child;
    if (child == end.node && endInData) {
      AppendCovered(child, 0, end.offset, out);
      place = last;
    } else if (child->Contains(end.node)) {
      AppendStartTag(child, out);
      place = Spot{child, child->firstChild, 0};
    } else {
      SerializeNodeTo(child, out);
      place.child = child->nextSibling;
    }
  }
  // Close what holds the end, up to the common node.
  for (Node* node = endInData ? end.node->parent : end.node; node && node != common; node = node->parent) {
    AppendEndTag(node, out);
  }
  return out;
}

}  // namespace html
