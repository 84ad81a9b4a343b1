/*
 * Marks the runs of one sub-block that the engine must leave as they are, and checks later that
 * its answer did not cut them short. Marking walks the segments in order, sets the keep style,
 * drops what lies inside a marked element and then rebuilds the parent links, because erasing
 * shifts the segment numbers those links hold. Only then can it judge whether the write-back
 * reaches each kept element from run 0. The later check pairs sourceRuns and resultRuns by number,
 * so no segment may come or go in between.
 */
#include "structured/kept_segments.h"
#include "jobs/trim_blank.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jobs/translate_rules.h"

namespace {

// A null on either side or a failed call gives the same false as a plain no.
bool Contains(IHTMLElement* outer, IHTMLElement* inner) {
  VARIANT_BOOL inside = VARIANT_FALSE;
  return outer && inner && SUCCEEDED(outer->contains(inner, &inside)) && inside != VARIANT_FALSE;
}

// Links every segment whose chain of parents leads to segment 0 to its parent, in one pass: a
// parent segment always comes before its children.
void LinkFrom(SegmentTable& segmentTable) {
  // Maps an element row to its segment. A segment enters only once its own parent was found, so a
  // broken chain leaves its descendants out too. With segments for row 10, row 12 (parent 10) and
  // row 15 (parent 14), segment 1 gets parent 0 and segment 2 stays at -1.
  std::unordered_map<int32_t, int32_t> linkedSegmentOfRow;
  linkedSegmentOfRow.emplace(segmentTable.segments[0].elementRow, 0);
  for (int32_t i = 1; i < segmentTable.segmentCount; ++i) {
    auto parent = linkedSegmentOfRow.find(segmentTable.segments[size_t(i)].parentRow);
    if (parent == linkedSegmentOfRow.end()) continue;
    segmentTable.sourceRuns[size_t(i)].parent = parent->second;
    segmentTable.sourceRuns[size_t(parent->second)].childCount += 1;
    linkedSegmentOfRow.emplace(segmentTable.segments[size_t(i)].elementRow, i);
  }
}

// Clears the old links first, or childCount would add up over repeated calls; start, length and
// style, keep bit included, stay.
void RelinkRuns(SegmentTable& segmentTable) {
  for (int32_t i = 0; i < segmentTable.segmentCount; ++i) {
    FormatRunInfo& run = segmentTable.sourceRuns[size_t(i)];
    run.index = i;
    run.parent = -1;
    run.childCount = 0;
  }
  if (segmentTable.segmentCount > 0) LinkFrom(segmentTable);
}

// Both ends are clamped in 64 bits, so a run reaching past the text gives a shorter slice: "ab cd"
// from 2 with length 9 gives " cd", trimmed to "cd".
std::u16string_view Slice(std::u16string_view text, int64_t start, int64_t length) {
  const int64_t from = std::clamp<int64_t>(start, 0, int64_t(text.size()));
  const int64_t to = std::clamp<int64_t>(start + length, from, int64_t(text.size()));
  std::u16string_view slice = text.substr(size_t(from), size_t(to - from));
  while (!slice.empty() && IsBlankUnit(slice.front())) slice.remove_prefix(1);
  while (!slice.empty() && IsBlankUnit(slice.back())) slice.remove_suffix(1);
  return slice;
}

}  // namespace

bool KeptRunsHoldTheirText(const SegmentTable& segmentTable) {
  const std::u16string_view source(segmentTable.segments[0].text.Get(),
                                   TextLength(segmentTable.segments[0].text.Get()));
  const std::u16string_view translation(segmentTable.translatedText.Get(),
                                        TextLength(segmentTable.translatedText.Get()));
  const int32_t count = std::min<int32_t>(segmentTable.segmentCount, int32_t(segmentTable.resultRuns.size()));
  for (int32_t s = 1; s < count; ++s) {
    if (!IsKeptSegment(segmentTable, s)) continue;
    const FormatRunInfo& sent = segmentTable.sourceRuns[size_t(s)];
    const FormatRunInfo& answered = segmentTable.resultRuns[size_t(s)];
    if (Slice(translation, answered.start, answered.length).size() < Slice(source, sent.start, sent.length).size()) {
      return false;
    }
  }
  return true;
}

bool RowKeepsText(const StructuredJob& job, int32_t row) {
  const PageExtensions& extensions = job.state.extensions;
  if (!extensions.KeepsElements() || row < 0 || row >= job.table.elementCount) return false;
  return !job.state.translateStates.IsTranslatable(extensions, job.table.elementRows[size_t(row)].element.Get());
}

// On Unsafe the marks and the dropped segments stay as they are, so the segment table is no longer
// the one collected.
KeptParts MarkKeptSegments(StructuredJob& job, int32_t row, const SubBlockBounds& bounds) {
  if (!job.state.extensions.KeepsElements()) return KeptParts::None;
  SegmentTable& segmentTable = job.segmentTable;
  const ElementTable& table = job.table;

  // Kept segments, outermost only; the segments inside them go.
  std::vector<int32_t> kept;  // element rows of the kept segments
  // `s` advances only past a segment that stays, since an erase moves the next one into its place.
  // Finding the outermost element relies on its segment coming before those inside it.
  for (int32_t s = 1; s < segmentTable.segmentCount;) {
    IHTMLElement* element = segmentTable.segments[size_t(s)].element.Get();
    const bool insideKept = std::any_of(kept.begin(), kept.end(), [&](int32_t keptRow) {
      return Contains(table.elementRows[size_t(keptRow)].element.Get(), element);
    });
    if (insideKept) {
      ReleaseRow(segmentTable.segments[size_t(s)]);
      segmentTable.segments.erase(segmentTable.segments.begin() + s);
      segmentTable.sourceRuns.erase(segmentTable.sourceRuns.begin() + s);
      segmentTable.segmentCount -= 1;
      continue;
    }
    if (RowKeepsText(job, segmentTable.segments[size_t(s)].elementRow)) {
      segmentTable.sourceRuns[size_t(s)].style |= kRunStyleKeep;
      kept.push_back(segmentTable.segments[size_t(s)].elementRow);
    }
    ++s;
  }
  RelinkRuns(segmentTable);

  // Every kept element of the sub-block must be a run that the write-back reaches from run 0,
  // or lie inside one: any other kept text would be written over with its translation.
  for (int32_t s = 1; s < segmentTable.segmentCount; ++s) {
    if (IsKeptSegment(segmentTable, s) && segmentTable.sourceRuns[size_t(s)].parent < 0) return KeptParts::Unsafe;
  }
  IHTMLElement* blockElement = table.elementRows[size_t(row)].element.Get();
  // A negative bound is open. For block row 4 whose subtree ends at row 9, open bounds make `c`
  // run from 5 to 9, even in a table of 20 rows.
  const int32_t first = bounds.firstRow < 0 ? row + 1 : bounds.firstRow;
  const int32_t end = std::min(bounds.after < 0 ? table.elementCount : bounds.after, LastRowOfSubtree(table, row) + 1);
  for (int32_t c = first; c < end; ++c) {
    const ElementEntry& candidate = table.elementRows[size_t(c)];
    if (candidate.contentText != ContentText::Tested || !RowKeepsText(job, c)) continue;
    if (!Contains(blockElement, candidate.element.Get())) continue;
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](int32_t keptRow) {
      return keptRow == c || Contains(table.elementRows[size_t(keptRow)].element.Get(), candidate.element.Get());
    });
    if (!covered) return KeptParts::Unsafe;
  }
  if (kept.empty()) return KeptParts::None;

  // A block of nothing but kept elements (and blanks) has nothing to translate.
  const std::u16string_view text(segmentTable.segments[0].text.Get(), TextLength(segmentTable.segments[0].text.Get()));
  // One flag per unit, so kept runs need no sorting. In "Bob Ann" with kept runs 0..3 and 4..7
  // only the blank at 3 is unflagged, which gives OnlyKept; in "Hi Bob" with a kept run 3..6 the H
  // gives Marked.
  std::vector<bool> keptUnit(text.size(), false);
  for (int32_t s = 1; s < segmentTable.segmentCount; ++s) {
    if (!IsKeptSegment(segmentTable, s)) continue;
    const FormatRunInfo& run = segmentTable.sourceRuns[size_t(s)];
    const size_t from = size_t(std::clamp<int64_t>(run.start, 0, int64_t(text.size())));
    const size_t to = size_t(std::clamp<int64_t>(int64_t(run.start) + run.length, int64_t(from), int64_t(text.size())));
    std::fill(keptUnit.begin() + from, keptUnit.begin() + to, true);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (!keptUnit[i] && !IsBlankUnit(text[i])) return KeptParts::Marked;
  }
  return KeptParts::OnlyKept;
}
