/*
 * Repairs the slices that the engine answered, in place in segmentTable.resultRuns, and derives
 * the order of a parent's children from them. FitResultRuns notes which runs came back empty, then
 * clamps and separates the slices, then searches the fitted parent slices for the texts of the
 * empty leaves. OrderChildren compares the starts found in those runs, so fitting them first
 * changes its answer. Slices are half-open throughout: the end is the first unit after the text.
 */
#include "structured/result_runs.h"
#include "jobs/trim_blank.h"

#include <algorithm>
#include <cstdlib>

#include "structured/kept_segments.h"

namespace {

// Widened before the addition, so that a large start plus a length cannot overflow 32 bits.
int64_t RunEnd(const FormatRunInfo& run) { return int64_t(run.start) + run.length; }

// Each child's slice inside its parent's and the slices of one parent's children apart.
void FitToTree(SegmentTable& segmentTable, const SegmentChildren& childrenOf) {
  std::vector<FormatRunInfo>& result = segmentTable.resultRuns;
  const int32_t count = std::min<int32_t>(segmentTable.segmentCount, int32_t(result.size()));
  std::vector<int32_t> children;
  // Ascending order matters: a child has a higher index than its parent, so the parent's slice is
  // already final when its children are clamped to it.
  for (int32_t s = 0; s < count; ++s) {
    const int64_t parentStart = result[s].start;
    const int64_t parentEnd = parentStart + std::max(result[s].length, 0);
    children.clear();
    for (int32_t c : childrenOf.OfRow(segmentTable.segments[s].elementRow)) {
      if (c <= s || c >= count) continue;
      // With a parent at 10 to 20, a child with start 5 and length 8 becomes 10 to 13. A negative
      // length ends up as 0, because the end is clamped to no less than the start.
      const int64_t start = std::clamp<int64_t>(result[c].start, parentStart, parentEnd);
      const int64_t end = std::clamp<int64_t>(int64_t(result[c].start) + result[c].length, start, parentEnd);
      result[c].start = int32_t(start);
      result[c].length = int32_t(end - start);
      if (end > start) children.push_back(c);
    }
    // Stable, so that of two slices with the same start the earlier segment keeps the shared part.
    std::stable_sort(children.begin(), children.end(),
                     [&result](int32_t a, int32_t b) { return result[a].start < result[b].start; });
    // `taken` is the end of what earlier slices hold. After 0 to 5, a slice 3 to 8 shrinks to 5 to
    // 8, and a slice 1 to 4 becomes empty at 4.
    int64_t taken = parentStart;
    for (int32_t c : children) {
      const int64_t end = int64_t(result[c].start) + result[c].length;
      const int64_t start = std::max<int64_t>(result[c].start, taken);
      result[c].start = int32_t(std::min(start, end));
      result[c].length = int32_t(std::max<int64_t>(end - start, 0));
      taken = std::max(taken, end);
    }
  }
}

// The leaves whose run the engine answered empty (`answeredEmpty`) take their text back where
// the parent's slice holds it. A run that the fitting emptied is not looked at: its text was
// written by a sibling that overlapped it.
void ClaimLostTexts(SegmentTable& segmentTable, const SegmentChildren& childrenOf,
                    const std::vector<bool>& answeredEmpty, std::vector<bool>& keepsOwnText) {
  std::vector<FormatRunInfo>& result = segmentTable.resultRuns;
  const int32_t count = std::min<int32_t>(segmentTable.segmentCount, int32_t(result.size()));
  keepsOwnText.assign(size_t(std::max(count, 0)), false);
  // The table must hold segment 0, whose text is read whatever `count` is.
  const std::u16string_view source(segmentTable.segments[0].text.Get(),
                                   TextLength(segmentTable.segments[0].text.Get()));
  const std::u16string_view translation(segmentTable.translatedText.Get(),
                                        TextLength(segmentTable.translatedText.Get()));
  for (int32_t c = 1; c < count; ++c) {
    if (!answeredEmpty[size_t(c)] || result[c].length > 0 || segmentTable.sourceRuns[c].length <= 0 ||
        IsKeptSegment(segmentTable, c)) {
      continue;
    }
    if (!childrenOf.OfRow(segmentTable.segments[c].elementRow).empty()) continue;  // not a leaf
    const int64_t from = std::clamp<int64_t>(segmentTable.sourceRuns[c].start, 0, int64_t(source.size()));
    const int64_t to = std::clamp<int64_t>(RunEnd(segmentTable.sourceRuns[c]), from, int64_t(source.size()));
    // Blanks at the edges are trimmed because the translation may space the text differently; a
    // run of blanks alone has nothing to reclaim.
    std::u16string_view own = source.substr(size_t(from), size_t(to - from));
    while (!own.empty() && IsBlankUnit(own.front())) own.remove_prefix(1);
    while (!own.empty() && IsBlankUnit(own.back())) own.remove_suffix(1);
    if (own.empty()) continue;
    // The parent's slice and the siblings' slices, which the text must not overlap.
    int32_t parent = -1;
    for (int32_t p = c - 1; p >= 0 && parent < 0; --p) {
      if (segmentTable.segments[p].elementRow == segmentTable.segments[c].parentRow) parent = p;
    }
    if (parent < 0) continue;
    // Segment 0's own run is never clamped by FitToTree, so the bounds are clamped here before
    // they serve as search offsets.
    const int64_t parentStart = std::clamp<int64_t>(result[parent].start, 0, int64_t(translation.size()));
    const int64_t parentEnd = std::clamp<int64_t>(RunEnd(result[parent]), parentStart, int64_t(translation.size()));
    const std::vector<int32_t>& siblings = childrenOf.OfRow(segmentTable.segments[parent].elementRow);
    // Slices that only touch, such as 3 to 5 and 5 to 7, do not overlap. A slice claimed earlier
    // in this loop counts too, so two leaves with the same text take different occurrences.
    auto overlapsSibling = [&](int64_t start, int64_t end) {
      for (int32_t other : siblings) {
        if (other == c || result[other].length <= 0) continue;
        if (start < RunEnd(result[other]) && result[other].start < end) return true;
      }
      return false;
    };
    int64_t best = -1;
    const int64_t wanted = result[c].start;
    for (size_t at = translation.find(own, size_t(parentStart));
         at != std::u16string_view::npos && int64_t(at + own.size()) <= parentEnd; at = translation.find(own, at + 1)) {
      if (overlapsSibling(int64_t(at), int64_t(at + own.size()))) continue;
      // The strict comparison keeps the earlier of two equally near places: with `wanted` 10, a
      // match at 7 wins over one at 13.
      if (best < 0 || std::llabs(int64_t(at) - wanted) < std::llabs(best - wanted)) best = int64_t(at);
    }
    if (best >= 0) {
      result[c].start = int32_t(best);
      result[c].length = int32_t(own.size());
    } else if (translation.find(own) == std::u16string_view::npos) {
      // Found nowhere: the text would be lost. Found elsewhere, the translation writes it there.
      keepsOwnText[size_t(c)] = true;
    }
  }
}

}  // namespace

std::vector<bool> FitResultRuns(SegmentTable& segmentTable, const SegmentChildren& children) {
  std::vector<bool> answeredEmpty(size_t(std::max(segmentTable.segmentCount, 0)), false);
  // Must be noted before FitToTree, which empties further runs that ClaimLostTexts has to leave
  // alone.
  for (size_t c = 0; c < answeredEmpty.size() && c < segmentTable.resultRuns.size(); ++c) {
    answeredEmpty[c] = segmentTable.resultRuns[c].length <= 0;
  }
  FitToTree(segmentTable, children);
  std::vector<bool> keepsOwnText;
  ClaimLostTexts(segmentTable, children, answeredEmpty, keepsOwnText);
  return keepsOwnText;
}

ChildOrders OrderChildren(const SegmentTable& segmentTable, const SegmentChildren& children, int32_t s) {
  ChildOrders orders;
  // Holds the start of each entry of transOrder at the same position, so both take every insertion
  // together. Children with text starting at 8, 0 and 4 end up ordered second, third, first.
  std::vector<int32_t> keys;
  bool havePlacedKey = false;
  int32_t highestPlacedKey = 0;
  for (int32_t c : children.Of(segmentTable, s)) {
    orders.docOrder.push_back(c);
    const int32_t key = segmentTable.resultRuns[c].start;
    size_t position = orders.transOrder.size();
    // A key not below any placed key of a run with text goes last without a search (the usual
    // case: the translation keeps the order).
    if (!orders.transOrder.empty() && segmentTable.resultRuns[c].length > 0 && havePlacedKey &&
        key < highestPlacedKey) {
      for (size_t p = 0; p < orders.transOrder.size(); ++p) {
        // An empty run is no anchor, since its start does not show where any text stands.
        if (key < keys[p] && segmentTable.resultRuns[orders.transOrder[p]].length > 0) {
          position = p;
          break;
        }
      }
    }
    if (position != orders.transOrder.size()) orders.moved = true;
    orders.transOrder.insert(orders.transOrder.begin() + position, c);
    keys.insert(keys.begin() + position, key);
    // Empty runs do not raise the highest key, or a later child could be searched for a place on
    // account of a run without text.
    if (segmentTable.resultRuns[c].length > 0 && (!havePlacedKey || key > highestPlacedKey)) {
      highestPlacedKey = key;
      havePlacedKey = true;
    }
  }
  return orders;
}

std::u16string_view TranslatedSlice(std::u16string_view translation, int64_t from, int64_t to) {
  const int64_t length = int64_t(translation.size());
  from = std::clamp<int64_t>(from, 0, length);
  // Clamped against the adjusted `from`, so a reversed range gives an empty view. The view shares
  // the buffer of `translation` and must not outlive it.
  to = std::clamp<int64_t>(to, from, length);
  return translation.substr(size_t(from), size_t(to - from));
}
