// Fitting a translation's result runs onto the tree of segments before the write-back, and the
// order of a parent's children in the translation: pure work on the segment table (its rows'
// elementRow and parentRow, segment 0's text, the source and result runs, translatedText), with
// no document behind it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "structured/element_table.h"
#include "structured/segment_children.h"

// Makes the result runs of the segments reached from segment 0 fit the tree of segments: each
// child's slice inside its parent's, and the slices of children of one parent apart from one
// another (a part that two slices share goes to the one that begins first). Engines that move
// words around characters that stay (as rule-based ones do) can answer overlapping runs, and
// each overlap would otherwise be written twice.
//
// Then a leaf segment that held a visible character and whose run the engine answered empty
// (an engine lost its place: a pilcrow after a heading, a guillemet in a button) takes that
// text where it stands in its parent's slice outside every sibling's, nearest to where the run
// was put. Only `start` and `length` of the result runs change. Returns, per segment, whether
// it keeps its own text: a leaf whose text stands nowhere in the translation, so that a link
// or a button never vanishes.
std::vector<bool> FitResultRuns(SegmentTable& segmentTable, const SegmentChildren& children);

// The child segments of one parent segment in document order and in the order of their slices
// in the translation.
struct ChildOrders {
  std::vector<int32_t> docOrder;
  std::vector<int32_t> transOrder;
  bool moved = false;  // the two orders differ
};

// A child whose slice is empty keeps its place after the child before it.
ChildOrders OrderChildren(const SegmentTable& segmentTable, const SegmentChildren& children, int32_t s);

// The part of `translation` from `from` up to, not including, `to`, both clamped into it.
std::u16string_view TranslatedSlice(std::u16string_view translation, int64_t from, int64_t to);
