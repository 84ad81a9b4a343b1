#include "structured/element_table.h"

#include <algorithm>

#include <new>

namespace {

int32_t failingRowIndex = -1;

// Makes room for one more element, doubling the capacity when it is used up, so that n appends
// cost time in proportion to n.
template <class Row>
void ReserveOneMore(std::vector<Row>& rows) {
  if (rows.size() < rows.capacity()) return;
  rows.reserve(rows.empty() ? 16 : rows.size() * 2);
}

}  // namespace

void FailAppendRowAt(int32_t rowIndex) { failingRowIndex = rowIndex; }

WalkResult AppendRow(ElementTable& table, const ElementTextInfo& info, ElementEntry& entry) {
  // Room is reserved in both arrays before either changes, so that a failure leaves the table
  // exactly as it was.
  bool grown = table.elementCount != failingRowIndex;
  if (grown) {
    try {
      ReserveOneMore(table.elementRows);
      ReserveOneMore(table.elementTextInfo);
    } catch (const std::bad_alloc&) {
      grown = false;
    }
  }
  if (!grown) {
    if (table.bodyRow == table.elementCount) {
      table.bodyRow = -1;
      table.bodyElement = nullptr;
    }
    ReleaseRow(entry);
    return WalkResult::OutOfMemory;
  }
  table.index = RowIndex();
  table.elementRows.push_back(std::move(entry));
  table.elementTextInfo.push_back(info);
  const int32_t parentRow = table.elementRows.back().parentRow;
  if (parentRow >= 0) table.elementRows[size_t(parentRow)].childCount += 1;
  table.elementCount += 1;
  return WalkResult::Kept;
}

void ReleaseRow(ElementEntry& entry) {
  entry.element.Reset();
  entry.kindInterface.Reset();
  entry.range.Reset();
  entry.text.Reset();
}

void DestroyElementTable(ElementTable& table) {
  for (ElementEntry& entry : table.elementRows) ReleaseRow(entry);
  table.elementRows.clear();
  table.elementRows.shrink_to_fit();
  table.elementTextInfo.clear();
  table.elementTextInfo.shrink_to_fit();
  table.elementCount = 0;
  table.bodyRow = -1;
  table.bodyElement = nullptr;
  table.index = RowIndex();
}

void IndexRows(ElementTable& table) {
  RowIndex index;
  const int32_t count = std::max(table.elementCount, 0);
  index.children.resize(size_t(count));
  index.lastRow.resize(size_t(count));
  // A row's subtree is the run of rows after it whose parents lie at or after it: the rows whose
  // run is still open form a rising stack, and a row whose parent lies before some of them
  // closes those runs.
  std::vector<int32_t> open;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t parent = table.elementRows[size_t(k)].parentRow;
    while (!open.empty() && open.back() > parent) {
      index.lastRow[size_t(open.back())] = k - 1;
      open.pop_back();
    }
    open.push_back(k);
    if (parent >= 0 && parent < k) {
      std::vector<int32_t>& children = index.children[size_t(parent)];
      if (int32_t(children.size()) < table.elementRows[size_t(parent)].childCount) children.push_back(k);
    }
  }
  for (int32_t row : open) index.lastRow[size_t(row)] = count - 1;
  table.index = std::move(index);
}

void ClearSegmentTable(SegmentTable& segmentTable) {
  for (SegmentEntry& segment : segmentTable.segments) ReleaseRow(segment);
  segmentTable.segments.clear();
  segmentTable.sourceRuns.clear();
  segmentTable.resultRuns.clear();
  segmentTable.segmentCount = 0;
  segmentTable.translatedText.Reset();
}
