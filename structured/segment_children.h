// The children of every segment of a sub-block, listed once from the segment rows: a child
// segment is a later segment whose parentRow is its parent's elementRow. Asking for them costs
// no scan over the later segments, which, done per segment, would grow with the square.
//
// Copies what it needs; the segment rows it was made from must not change parents meanwhile.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "structured/element_table.h"

class SegmentChildren {
 public:
  // Lists segments 1 to segmentCount - 1 of `segmentTable` under their parentRow.
  explicit SegmentChildren(const SegmentTable& segmentTable);

  // The segments whose parentRow is `row`, in table order; empty when none.
  const std::vector<int32_t>& OfRow(int32_t row) const;
  // The children of segment s: the segments of its element row that come after it.
  std::vector<int32_t> Of(const SegmentTable& segmentTable, int32_t s) const;

 private:
  std::unordered_map<int32_t, std::vector<int32_t>> ofRow_;
  std::vector<int32_t> none_;
};
