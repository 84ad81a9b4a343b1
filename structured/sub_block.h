// Cutting a block row into sub-blocks at its separator children, and collecting what the engine
// needs for one sub-block: its text, and one segment with a format run for every text-bearing
// element inside it whose text is found in the sub-block's text.
//
// Ownership: the segment table (job.segmentTable) is filled here. Segment rows are copies of
// element rows, so their `element` and `kindInterface` holders carry references of their own.
// CollectSubBlock leaves segment 0's range and text in the table; CollectInnerSegments releases
// every segment's range and every text but segment 0's. The caller frees the rest (TranslateRow,
// TranslatePreformatted).
#pragma once

#include <cstdint>
#include <vector>

#include "structured/element_table.h"

// Row indexes that bound one sub-block: the separators before and after it (-1 for the start or
// the end of the block) and the first candidate row for its inner segments (-1: the row after
// the block row).
struct SubBlockBounds {
  int32_t before = -1;
  int32_t after = -1;
  int32_t firstRow = -1;
};

// The direct children of `row`, in table order: the later rows naming it as parent, at most its
// childCount of them.
std::vector<int32_t> DirectChildRows(const ElementTable& table, int32_t row);
// A direct child with the block or container bit cuts its parent's text.
bool IsSeparatorRow(const ElementTable& table, int32_t row);
// The highest row index of the subtree of `row` (the row itself when it has no children).
int32_t LastRowOfSubtree(const ElementTable& table, int32_t row);

// A new range over the whole body (bodyElement); false, with `range` null, when none is given.
bool CreateBodyRange(const StructuredJob& job, ComPtr<IHTMLTxtRange>& range);

// Number of sub-blocks of a block row: its separator children plus one.
int32_t CountSubBlocks(const StructuredJob& job, int32_t row);
SubBlockBounds FindSubBlockBounds(const StructuredJob& job, int32_t k, int32_t row);
// Keeps the row's separator children in the job, so that FindSubBlockBounds and the segment
// collection answer for its sub-blocks without walking its children each time; the table's rows
// must not change until ForgetSubBlockSeparators.
void KeepSubBlockSeparators(StructuredJob& job, int32_t row);
void ForgetSubBlockSeparators(StructuredJob& job);
// The range of the row's element between the two separators, before narrowing; false when a
// range cannot be made or moved.
bool GetSubBlockExtent(const StructuredJob& job, int32_t row, int32_t before, int32_t after,
                       ComPtr<IHTMLTxtRange>& range);
// The narrowed range and trimmed text of the row's element between the two separators. On
// failure both are null and nothing is left allocated.
bool GetSubBlockRange(StructuredJob& job, int32_t row, int32_t before, int32_t after, ComPtr<IHTMLTxtRange>& range,
                      Bstr& text);

// Fills segment 0 and run 0 for sub-block k of `row`; segmentCount becomes 1 (0 on failure, with
// every array empty). `bounds` receives the sub-block's bounds in either case.
bool CollectSubBlock(StructuredJob& job, int32_t k, int32_t row, SubBlockBounds& bounds);
// Appends the inner segments and runs, removes mismatched single children, links the runs into
// their tree and releases every segment's range.
void CollectInnerSegments(StructuredJob& job, int32_t row, const SubBlockBounds& bounds);
// Removes a segment that is its parent segment's only child when its text differs from the part
// of segment 0's text that its run points to (an offset most likely found on a repeated word).
void RemoveMismatchedSingleChildren(SegmentTable& segmentTable);

// Offset of `innerRange`'s start in `blockText` (the text of `blockRange`), found by bisection
// over character positions; -1 when it is not a position of the block or a range call fails.
// A range that answers IOrvTextRangeOffsets is asked instead (the same answer, in about
// constant time per question when they come in document order); FindTextOffsetByBisection
// always bisects.
int32_t FindTextOffset(StructuredJob& job, IHTMLTxtRange* blockRange, const Bstr& blockText, IHTMLTxtRange* innerRange);
// The same, with the length of `blockText` already known.
int32_t FindTextOffsetInBlock(StructuredJob& job, IHTMLTxtRange* blockRange, const Bstr& blockText, int32_t blockLength,
                              IHTMLTxtRange* innerRange);
int32_t FindTextOffsetByBisection(StructuredJob& job, IHTMLTxtRange* blockRange, const Bstr& blockText,
                                  IHTMLTxtRange* innerRange);
