#include "structured/element_table.h"

void ReleaseRow(ElementEntry& entry) {
  entry.element.Reset();
  entry.kindInterface.Reset();
  entry.range.Reset();
  entry.text.Reset();
}

void DestroyElementTable(ElementTable& table) {
  for (ElementEntry& entry : table.elementRows) ReleaseRow(entry);
  table.elementRows.clear();
  table.elementTextInfo.clear();
  table.elementCount = 0;
  table.bodyRow = -1;
  table.bodyElement = nullptr;
}
