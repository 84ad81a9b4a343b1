#include "structured/element_table.h"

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
}

void ClearSegmentTable(SegmentTable& segmentTable) {
  for (SegmentEntry& segment : segmentTable.segments) ReleaseRow(segment);
  segmentTable.segments.clear();
  segmentTable.sourceRuns.clear();
  segmentTable.resultRuns.clear();
  segmentTable.segmentCount = 0;
  segmentTable.translatedText.Reset();
}
