#include "structured/sub_block.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_map>

#include "structured/element_text.h"
#include "structured/segment_children.h"

namespace {

constexpr int32_t kStylePreformatted = 10;

int32_t RunStyle(const ElementEntry& entry) { return entry.kind == ElementKind::Preformatted ? kStylePreformatted : 0; }

int32_t TextUnits(const Bstr& text) { return static_cast<int32_t>(TextLength(text.Get())); }

// Sets one end of `range` from an end of the range that covers `element`'s text.
bool SetEndFromElement(const StructuredJob& job, IHTMLTxtRange* range, const char16_t* how, IHTMLElement* element) {
  ComPtr<IHTMLTxtRange> other;
  if (!CreateBodyRange(job, other)) return false;
  if (!element || FAILED(other->moveToElementText(element))) return false;
  range->setEndPoint(Bstr(how).Get(), other.Get());
  return true;
}

// Links every run whose chain of parent segments leads to segment 0, in one pass: a parent
// segment always comes before its children.
void LinkRuns(SegmentTable& segmentTable) {
  // Maps an element row to its segment. With rows 4, 6 and 9, where 6 names 4 as parent and 9
  // names 6, run 1 gets parent 0 and run 2 gets parent 1.
  std::unordered_map<int32_t, int32_t> segmentOfRow;
  std::vector<bool> linked(size_t(segmentTable.segmentCount), false);
  linked[0] = true;
  segmentOfRow.emplace(segmentTable.segments[0].elementRow, 0);
  for (int32_t i = 1; i < segmentTable.segmentCount; ++i) {
    segmentOfRow.emplace(segmentTable.segments[i].elementRow, i);
    auto parent = segmentOfRow.find(segmentTable.segments[i].parentRow);
    // A run stays unlinked when its parent row was not collected, when the lookup finds the
    // segment itself, or when the parent is itself unlinked. Such a run keeps the parent of -1
    // that CollectInnerSegments set.
    if (parent == segmentOfRow.end() || parent->second >= i || !linked[size_t(parent->second)]) continue;
    segmentTable.sourceRuns[i].parent = parent->second;
    segmentTable.sourceRuns[parent->second].childCount += 1;
    linked[size_t(i)] = true;
  }
}

// Whether `text` is the part of `blockText` that `run` points to.
bool TextAtRun(const Bstr& blockText, const FormatRunInfo& run, const Bstr& text) {
  const std::u16string_view block(blockText.Get(), TextLength(blockText.Get()));
  const std::u16string_view part(text.Get(), TextLength(text.Get()));
  const int64_t end = int64_t(run.start) + run.length;
  return run.start >= 0 && run.length > 0 && end <= int64_t(block.size()) &&
         block.substr(size_t(run.start), size_t(run.length)) == part;
}

}  // namespace

void RemoveMismatchedSingleChildren(SegmentTable& segmentTable) {
  // The children of a segment come after it, and only a segment's own pass removes any of them
  // (its single child), so each segment's children are counted once, before any removal among
  // them; a removed segment gets no pass of its own.
  const SegmentChildren childrenOf(segmentTable);
  const std::u16string_view blockText(segmentTable.segments[0].text.Get(),
                                      TextLength(segmentTable.segments[0].text.Get()));
  std::vector<bool> removed(size_t(segmentTable.segmentCount), false);
  bool anyRemoved = false;
  for (int32_t k2 = 0; k2 < segmentTable.segmentCount; ++k2) {
    if (removed[size_t(k2)]) continue;
    const std::vector<int32_t>& children = childrenOf.OfRow(segmentTable.segments[k2].elementRow);
    if (children.size() != 1) continue;
    const int32_t only = children.front();
    // A null text was found at its run when the segment was collected (CollectInnerSegments).
    if (segmentTable.segments[only].text.IsNull()) continue;
    if (segmentTable.sourceRuns[only].length <= 0) continue;
    const std::u16string_view childText(segmentTable.segments[only].text.Get(),
                                        TextLength(segmentTable.segments[only].text.Get()));
    const FormatRunInfo& run = segmentTable.sourceRuns[only];
    const int64_t end = int64_t(run.start) + run.length;
    const bool matches = run.start >= 0 && end <= int64_t(blockText.size()) &&
                         blockText.substr(size_t(run.start), size_t(run.length)) == childText;
    if (matches) continue;
    removed[size_t(only)] = true;
    anyRemoved = true;
  }
  if (!anyRemoved) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < segmentTable.segmentCount; ++i) {
    if (removed[size_t(i)]) {
      ReleaseRow(segmentTable.segments[i]);
      continue;
    }
    if (kept != i) {
      segmentTable.segments[kept] = std::move(segmentTable.segments[i]);
      segmentTable.sourceRuns[kept] = segmentTable.sourceRuns[i];
    }
    ++kept;
  }
  segmentTable.segments.resize(size_t(kept));
  segmentTable.sourceRuns.resize(size_t(kept));
  segmentTable.segmentCount = kept;
}

bool CreateBodyRange(const StructuredJob& job, ComPtr<IHTMLTxtRange>& range) {
  range.Reset();
  if (!job.table.bodyElement) return false;
  if (FAILED(job.table.bodyElement->createTextRange(range.Out()))) range.Reset();
  return static_cast<bool>(range);
}

std::vector<int32_t> DirectChildRows(const ElementTable& table, int32_t row) {
  std::vector<int32_t> children;
  if (row < 0 || row >= table.elementCount) return children;
  if (table.index.Holds(row)) return table.index.children[size_t(row)];
  const int32_t wanted = table.elementRows[row].childCount;
  for (int32_t i = row + 1; i < table.elementCount && int32_t(children.size()) < wanted; ++i) {
    if (table.elementRows[i].parentRow == row) children.push_back(i);
  }
  return children;
}

bool IsSeparatorRow(const ElementTable& table, int32_t row) { return IsBlockOrContainer(table.elementRows[row].flags); }

int32_t LastRowOfSubtree(const ElementTable& table, int32_t row) {
  // Rows are in document pre-order: the subtree of `row` is the run of rows after it whose
  // parent lies inside it, and the first row after the subtree names a parent before `row`.
  if (table.index.Holds(row)) return table.index.lastRow[size_t(row)];
  int32_t last = row;
  while (last + 1 < table.elementCount && table.elementRows[last + 1].parentRow >= row) ++last;
  return last;
}

// Two separators give three sub-blocks, numbered 0 to 2. Separators that touch, or stand at the
// block's edge, still count; the sub-block there may hold no text, and CollectSubBlock then
// returns false.
int32_t CountSubBlocks(const StructuredJob& job, int32_t row) {
  int32_t separators = 0;
  for (int32_t child : DirectChildRows(job.table, row)) {
    if (IsSeparatorRow(job.table, child)) ++separators;
  }
  return separators + 1;
}

void KeepSubBlockSeparators(StructuredJob& job, int32_t row) {
  SubBlockSeparators& kept = job.blockSeparators;
  kept = SubBlockSeparators();
  const std::vector<int32_t> children = DirectChildRows(job.table, row);
  for (int32_t child : children) {
    if (IsSeparatorRow(job.table, child)) kept.separators.push_back(child);
  }
  kept.allChildrenFound = int32_t(children.size()) == job.table.elementRows[row].childCount;
  kept.lastRow = LastRowOfSubtree(job.table, row);
  // Set last, since FindSubBlockBounds and CollectInnerSegments compare this row before they use
  // the other kept fields.
  kept.row = row;
}

void ForgetSubBlockSeparators(StructuredJob& job) { job.blockSeparators = SubBlockSeparators(); }

SubBlockBounds FindSubBlockBounds(const StructuredJob& job, int32_t k, int32_t row) {
  SubBlockBounds bounds;
  if (job.blockSeparators.row == row && row >= 0) {
    // What the walk over the children below arrives at: sub-block k ends at separator k; past
    // the last separator it runs to the block's end, unless the table ended before the last
    // child, which leaves the walk at the last separator.
    const std::vector<int32_t>& separators = job.blockSeparators.separators;
    const int32_t count = int32_t(separators.size());
    if (k >= 0 && k < count) {
      // With separators at rows 5 and 9, k = 0 gives (-1, 5) and k = 1 gives (5, 9).
      bounds.before = k > 0 ? separators[size_t(k - 1)] : -1;
      bounds.after = separators[size_t(k)];
    } else if (job.blockSeparators.allChildrenFound && job.table.elementRows[row].childCount > 0) {
      // With the same separators, k = 2 gives (9, -1), the text after the last separator.
      bounds.before = count > 0 ? separators.back() : -1;
      bounds.after = -1;
    } else {
      // The walk never reached the block's last child, so it still holds the last two separators:
      // (5, 9) for k = 2 in the same example.
      bounds.before = count >= 2 ? separators[size_t(count - 2)] : -1;
      bounds.after = count >= 1 ? separators.back() : -1;
    }
    // The search for inner segments starts after the whole subtree of the separator before: if
    // that is row 5 and its subtree ends at row 7, the first row is 8.
    bounds.firstRow = bounds.before < 0 ? -1 : LastRowOfSubtree(job.table, bounds.before) + 1;
    return bounds;
  }
  const std::vector<int32_t> children = DirectChildRows(job.table, row);
  const int32_t childCount = job.table.elementRows[row].childCount;
  int32_t separatorsSeen = 0;
  int32_t childrenSeen = 0;
  for (int32_t child : children) {
    if (IsSeparatorRow(job.table, child)) {
      // The two bounds slide along the separators, so that they always hold the latest one and the
      // one before it.
      bounds.before = bounds.after;
      bounds.after = child;
      // Must leave before the child is counted: if separator k is also the last child, the test
      // below would move the bounds on to the text after it.
      if (separatorsSeen == k) break;
      ++separatorsSeen;
    }
    ++childrenSeen;
    if (childrenSeen == childCount) {
      bounds.before = bounds.after;
      bounds.after = -1;
      break;
    }
  }
  bounds.firstRow = bounds.before < 0 ? -1 : LastRowOfSubtree(job.table, bounds.before) + 1;
  return bounds;
}

// Starts from the element's whole text, then moves the start to the end of the separator before
// and the end to the start of the separator after. On failure `candidate` can be left holding a
// range that is only partly set, so callers must go by the return value.
bool GetSubBlockExtent(const StructuredJob& job, int32_t row, int32_t before, int32_t after,
                       ComPtr<IHTMLTxtRange>& candidate) {
  candidate.Reset();
  if (!CreateBodyRange(job, candidate)) return false;
  IHTMLElement* element = job.table.elementRows[row].element.Get();
  if (!element || FAILED(candidate->moveToElementText(element))) return false;
  if (before >= 0 &&
      !SetEndFromElement(job, candidate.Get(), u"StartToEnd", job.table.elementRows[before].element.Get())) {
    return false;
  }
  if (after >= 0 &&
      !SetEndFromElement(job, candidate.Get(), u"EndToStart", job.table.elementRows[after].element.Get())) {
    return false;
  }
  return true;
}

bool GetSubBlockRange(StructuredJob& job, int32_t row, int32_t before, int32_t after, ComPtr<IHTMLTxtRange>& range,
                      Bstr& text) {
  range.Reset();
  text.Reset();
  // Worked on in a local, so that `range` stays null unless every step succeeds.
  ComPtr<IHTMLTxtRange> candidate;
  if (!GetSubBlockExtent(job, row, before, after, candidate)) return false;
  if (!NarrowRangeToText(job, candidate, text)) {
    text.Reset();
    return false;
  }
  range = std::move(candidate);
  return true;
}

bool CollectSubBlock(StructuredJob& job, int32_t k, int32_t row, SubBlockBounds& bounds) {
  SegmentTable& segmentTable = job.segmentTable;
  ClearSegmentTable(segmentTable);
  // Comes before the steps that can fail, so the caller gets the bounds even when false is
  // returned.
  bounds = FindSubBlockBounds(job, k, row);
  ComPtr<IHTMLTxtRange> range;
  Bstr text;
  if (!GetSubBlockRange(job, row, bounds.before, bounds.after, range, text)) return false;
  try {
    segmentTable.segments.reserve(1);
    segmentTable.sourceRuns.reserve(1);
    // A copy of the row, which keeps the table's own row free of the range and text set below.
    SegmentEntry segment = job.table.elementRows[row];
    segment.elementRow = row;
    segment.range = std::move(range);
    segment.text = std::move(text);
    FormatRunInfo run;
    run.start = 0;
    // Length and style are read from `segment`, since `text` has been moved into it, and before
    // `segment` is itself moved into the table.
    run.length = TextUnits(segment.text);
    run.style = RunStyle(segment);
    segmentTable.segments.push_back(std::move(segment));
    segmentTable.sourceRuns.push_back(run);
  } catch (const std::bad_alloc&) {
    ClearSegmentTable(segmentTable);
    return false;
  }
  segmentTable.segmentCount = 1;
  return true;
}

void CollectInnerSegments(StructuredJob& job, int32_t row, const SubBlockBounds& bounds) {
  SegmentTable& segmentTable = job.segmentTable;
  const ElementTable& table = job.table;
  const int32_t first = bounds.firstRow < 0 ? row + 1 : bounds.firstRow;
  // Rows past the block's subtree never lie inside its element (a subtree's rows follow their
  // root row without a gap), so the containment test is spared for them.
  const int32_t lastRow = job.blockSeparators.row == row ? job.blockSeparators.lastRow : LastRowOfSubtree(table, row);
  const int32_t end = std::min(bounds.after < 0 ? table.elementCount : bounds.after, lastRow + 1);
  IHTMLElement* blockElement = table.elementRows[row].element.Get();

  // The document does not change while a sub-block is collected, so its range is read once.
  ComPtr<IHTMLTxtRange> blockRange;
  Bstr blockText;
  const bool haveBlock = GetSubBlockRange(job, row, bounds.before, bounds.after, blockRange, blockText);
  const int32_t blockLength = TextUnits(blockText);

  for (int32_t c = first; haveBlock && c < end; ++c) {
    const ElementEntry& candidate = table.elementRows[c];
    VARIANT_BOOL inside = VARIANT_FALSE;
    if (!blockElement || !candidate.element || FAILED(blockElement->contains(candidate.element.Get(), &inside)) ||
        !inside) {
      continue;
    }
    if (candidate.contentText != ContentText::Tested) continue;
    ComPtr<IHTMLTxtRange> range;
    if (!CreateBodyRange(job, range) || FAILED(range->moveToElementText(candidate.element.Get()))) continue;
    Bstr text;
    if (!NarrowRangeToText(job, range, text)) continue;
    const int32_t offset = FindTextOffsetInBlock(job, blockRange.Get(), blockText, blockLength, range.Get());
    if (offset < 0) continue;
    try {
      SegmentEntry segment = candidate;
      segment.elementRow = c;
      // Not kept: nothing below asks for it, and a range holds a copy of the text it read.
      segment.range.Reset();
      segment.text = std::move(text);
      FormatRunInfo run;
      run.start = offset;
      run.length = TextUnits(segment.text);
      run.style = RunStyle(segment);
      // The text is wanted only to test a segment that turns out to be its parent's only child
      // against its run; tested now, a text that matches need not stay. Nested formatting would
      // otherwise hold every level's text at once: depth times the text.
      if (TextAtRun(segmentTable.segments[0].text, run, segment.text)) segment.text.Reset();
      segmentTable.segments.push_back(std::move(segment));
      segmentTable.sourceRuns.push_back(run);
      if (segmentTable.sourceRuns.size() != segmentTable.segments.size()) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
      ClearSegmentTable(segmentTable);
      return;
    }
    segmentTable.segmentCount += 1;
  }

  RemoveMismatchedSingleChildren(segmentTable);

  if (segmentTable.segmentCount > 0) {
    for (int32_t i = 0; i < segmentTable.segmentCount; ++i) {
      segmentTable.sourceRuns[i].index = i;
      segmentTable.sourceRuns[i].parent = -1;
      segmentTable.sourceRuns[i].childCount = 0;
    }
    LinkRuns(segmentTable);
  }

  for (int32_t i = 0; i < segmentTable.segmentCount; ++i) {
    segmentTable.segments[i].range.Reset();
    if (i > 0) segmentTable.segments[i].text.Reset();
  }
}

int32_t FindTextOffset(StructuredJob& job, IHTMLTxtRange* blockRange, const Bstr& blockText,
                       IHTMLTxtRange* innerRange) {
  return FindTextOffsetInBlock(job, blockRange, blockText, TextUnits(blockText), innerRange);
}

int32_t FindTextOffsetInBlock(StructuredJob& job, IHTMLTxtRange* blockRange, const Bstr& blockText, int32_t blockLength,
                              IHTMLTxtRange* innerRange) {
  if (!blockRange || !innerRange) return -1;
  if (blockLength <= 0) return -1;
  // The HTML engine's own ranges answer the same bisection from one walk over the block that
  // they keep between the questions, which come in document order.
  ComPtr<IOrvTextRangeOffsets> offsets;
  if (QueryInterfaceFor(blockRange, offsets)) {
    LONG offset = -1;
    if (FAILED(offsets->OffsetOfStart(innerRange, blockLength, &offset))) return -1;
    return offset;
  }
  return FindTextOffsetByBisection(job, blockRange, blockText, innerRange);
}

// Example: in "hello world" (length 11), an element starting at "world" is probed at 5 (too
// early), 7 (too late), then 6. The text left from there has 5 units, so the answer is 11 - 5 = 6.
int32_t FindTextOffsetByBisection(StructuredJob& job, IHTMLTxtRange* blockRange, const Bstr& blockText,
                                  IHTMLTxtRange* innerRange) {
  if (!blockRange || !innerRange) return -1;
  const int32_t blockLength = TextUnits(blockText);
  if (blockLength <= 0) return -1;
  const Bstr character(u"Character");
  const Bstr startToStart(u"StartToStart");
  const Bstr endToEnd(u"EndToEnd");
  int32_t lo = 0;
  // Both ends are inclusive; a start at the very end of the block has no character after it and is
  // not looked for.
  int32_t hi = blockLength - 1;
  for (;;) {
    const int32_t mid = (lo + hi) / 2;
    // A new probe each round, because moveStart counts from where the start stands and `mid` is
    // counted from the block's start.
    ComPtr<IHTMLTxtRange> probe;
    if (!CreateBodyRange(job, probe)) return -1;
    if (FAILED(probe->setEndPoint(startToStart.Get(), blockRange)) ||
        FAILED(probe->setEndPoint(endToEnd.Get(), blockRange))) {
      return -1;
    }
    LONG moved = 0;
    if (FAILED(probe->moveStart(character.Get(), mid, &moved))) return -1;
    // The start could not leave the block's beginning, so a comparison would test position 0
    // instead of `mid`.
    if (moved == 0 && mid != 0) return -1;
    LONG comparison = 0;
    if (FAILED(probe->compareEndPoints(startToStart.Get(), innerRange, &comparison))) return -1;
    if (comparison == 0) {
      Bstr rest;
      if (FAILED(probe->get_text(rest.Out()))) return -1;
      // Measured from the text that remains rather than taken from `mid`, so that the offset
      // counts text units even where one character move covers a different number of them.
      return blockLength - TextUnits(rest);
    }
    if (lo == hi) return -1;
    if (comparison < 0) {
      // With two neighbours left, such as 5 and 6, `mid` is 5 again, and setting `lo` to it would
      // loop forever; jumping to `hi` leaves 6 as the last position to test.
      lo = (lo == mid) ? hi : mid;
    } else {
      hi = (hi == mid) ? lo : mid;
    }
  }
}
