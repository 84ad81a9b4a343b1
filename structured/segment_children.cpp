/*
 * Maps each parent row to its segments' indexes, which OfRow looks up and Of filters.
 */
#include "structured/segment_children.h"

SegmentChildren::SegmentChildren(const SegmentTable& segmentTable) {
  for (int32_t i = 1; i < segmentTable.segmentCount; ++i) ofRow_[segmentTable.segments[i].parentRow].push_back(i);
}

// The reference points into this object and must not outlive it; an unlisted row gets the shared
// empty list.
const std::vector<int32_t>& SegmentChildren::OfRow(int32_t row) const {
  auto listed = ofRow_.find(row);
  return listed == ofRow_.end() ? none_ : listed->second;
}

std::vector<int32_t> SegmentChildren::Of(const SegmentTable& segmentTable, int32_t s) const {
  std::vector<int32_t> children;
  for (int32_t i : OfRow(segmentTable.segments[s].elementRow)) {
    if (i > s) children.push_back(i);
  }
  return children;
}
