/*
 * Reshapes the element table so that blocks and nested text can be relied on. GroupBlocks first
 * turns the body's inline children into blocks, then removes rows whose children's text does not
 * lie inside their own, and last turns inline rows that hold a block into blocks. The last step
 * follows the removal because dissolving a row can hand its block children to an inline parent. A
 * stop request ends the work between rows, leaving the changes made so far.
 */
#include "structured/block_grouping.h"
#include "jobs/message_pump.h"

#include "structured/element_text.h"

namespace {

bool IsBlockOrContainer(const ElementEntry& entry) { return IsBlockOrContainer(entry.flags); }

void ClearLocatedText(ElementEntry& entry) {
  entry.range.Reset();
  entry.text.Reset();
}

void MakeBlocksUnderBody(StructuredJob& job) {
  ElementTable& table = job.table;
  for (int32_t i = 0; i < table.elementCount; ++i) {
    PumpMessages();
    if (job.state.stopRequested) return;
    ElementEntry& entry = table.elementRows[size_t(i)];
    if (entry.parentRow == table.bodyRow && !IsBlockOrContainer(entry)) entry.flags = LayoutFlag::Block;
  }
}

// Each dissolved row shortens the table, so going back to the parent cannot loop forever. The body
// row is never dissolved here.
void DissolveRowsThatDoNotNest(StructuredJob& job) {
  ElementTable& table = job.table;
  int32_t i = 0;
  while (i < table.elementCount) {
    if (i == table.bodyRow || table.elementRows[size_t(i)].contentText != ContentText::Tested) {
      ++i;
      continue;
    }
    PumpMessages();
    if (job.state.stopRequested) return;
    if (TextNests(job, i)) {
      ++i;
      continue;
    }
    const int32_t parent = table.elementRows[size_t(i)].parentRow;
    DissolveRow(job, i);
    // The parent has gained children: look at it again, and at everything after it. Without a
    // parent, the row now at i is the one that followed the dissolved row.
    if (parent >= 0) i = parent;
  }
}

// Going down the table first meets the outer rows, so a change has to climb. With inline row 2
// holding inline row 4 and that holding block 7, row 2 passes at first, row 4 becomes a block, and
// row 2 is then tested again and becomes one too.
void MakeBlocksOfInlineRowsHoldingBlocks(StructuredJob& job) {
  ElementTable& table = job.table;
  int32_t i = 0;
  while (i < table.elementCount) {
    ElementEntry& entry = table.elementRows[size_t(i)];
    if (IsBlockOrContainer(entry) || entry.childCount <= 0) {
      ++i;
      continue;
    }
    PumpMessages();
    if (job.state.stopRequested) return;
    int32_t count = 0;
    // Relies on childCount matching the rows that name i as parent: a count too high would look
    // like a block child.
    for (int32_t j = i + 1; j < table.elementCount && count < entry.childCount; ++j) {
      const ElementEntry& child = table.elementRows[size_t(j)];
      if (child.parentRow != i) continue;
      if (IsBlockOrContainer(child)) break;
      ++count;
    }
    if (count >= entry.childCount) {
      ++i;
      continue;
    }
    entry.flags = LayoutFlag::Block;
    table.elementTextInfo[size_t(i)].parent = -1;
    // The parent now holds a block: the same test climbs up to it.
    i = entry.parentRow >= 0 ? entry.parentRow : i + 1;
  }
}

}  // namespace

void GroupBlocks(StructuredJob& job) {
  MakeBlocksUnderBody(job);
  if (!job.state.stopRequested) DissolveRowsThatDoNotNest(job);
  if (!job.state.stopRequested) MakeBlocksOfInlineRowsHoldingBlocks(job);
}

// True also when the row has no children or its own text cannot be located, so such a row is kept.
// Ranges obtained for the comparison are released again before the result is returned.
bool TextNests(StructuredJob& job, int32_t row) {
  ElementTable& table = job.table;
  const int32_t childCount = table.elementRows[size_t(row)].childCount;
  if (childCount == 0) return true;
  if (!LocateElementText(job, row, nullptr, nullptr, LocatedText::RangeOnly)) return true;

  ElementEntry& entry = table.elementRows[size_t(row)];
  const int32_t length = table.elementTextInfo[size_t(row)].length;
  bool nests = false;
  int32_t seen = 0;
  for (int32_t j = row + 1; j < table.elementCount; ++j) {
    PumpMessages();
    // A stopped job translates nothing more: the row may stay as it is.
    if (job.state.stopRequested) {
      nests = true;
      break;
    }
    ElementEntry& child = table.elementRows[size_t(j)];
    if (child.parentRow != row) continue;
    // A child that is not Tested, or whose text cannot be located, counts as nested.
    if (child.contentText == ContentText::Tested) {
      // A child's text longer than the row's cannot lie inside it; no range is asked.
      if (table.elementTextInfo[size_t(j)].length > length) break;
      if (LocateElementText(job, j, nullptr, nullptr, LocatedText::RangeOnly)) {
        VARIANT_BOOL inside = VARIANT_FALSE;
        const HRESULT status = entry.range->inRange(child.range.Get(), &inside);
        ClearLocatedText(child);
        // A failed comparison is treated like text outside the row, so the row gets dissolved.
        if (FAILED(status) || inside == VARIANT_FALSE) break;
      }
    }
    if (++seen == childCount) {
      nests = true;
      break;
    }
  }
  ClearLocatedText(entry);
  return nests;
}

// Removes the row but keeps its children, which move up to its parent, or become parentless if it
// has none. Later rows shift down by one, so row numbers and entry references held across the call
// go stale.
void DissolveRow(StructuredJob& job, int32_t row) {
  ElementTable& table = job.table;
  const int32_t childCount = table.elementRows[size_t(row)].childCount;
  const int32_t parent = table.elementRows[size_t(row)].parentRow;

  int32_t moved = 0;
  for (int32_t j = row + 1; j < table.elementCount && moved < childCount; ++j) {
    ElementEntry& child = table.elementRows[size_t(j)];
    if (child.parentRow != row) continue;
    child.parentRow = parent;
    ++moved;
  }
  // The parent loses this row and gains its children: with 3 children before and 2 moved up, it
  // has 3 + 2 - 1 = 4.
  if (parent >= 0) table.elementRows[size_t(parent)].childCount += childCount - 1;

  for (int32_t j = 0; j < table.elementCount; ++j) {
    // Runs after the children have moved, so no row still names the dissolved one. When row 4
    // goes, a parentRow of 6 becomes 5.
    if (table.elementRows[size_t(j)].parentRow > row) table.elementRows[size_t(j)].parentRow -= 1;
    if (j > row) table.elementTextInfo[size_t(j)].index -= 1;
  }

  table.index = RowIndex();
  // Must come before the erase, after which this position holds the following row.
  ReleaseRow(table.elementRows[size_t(row)]);
  table.elementRows.erase(table.elementRows.begin() + row);
  table.elementTextInfo.erase(table.elementTextInfo.begin() + row);
  table.elementCount -= 1;
  if (table.bodyRow > row) table.bodyRow -= 1;
}
