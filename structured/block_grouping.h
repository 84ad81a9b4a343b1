// Phase 2 of the structured mode: regrouping the element table into translation blocks.
#pragma once

#include "structured/element_table.h"

// Three passes over job.table: inline rows directly under the body become blocks; rows whose
// located text does not hold their content-text children's texts are dissolved; inline rows that
// hold a block or container child become blocks, climbing up to the first block ancestor. A stop
// request ends it early, the table part-grouped (a stopped job translates nothing more); either
// way every row's `range` and `text` are null afterwards.
void GroupBlocks(StructuredJob& job);

// True when the row (a ContentText::Tested one) may stay: its children's located texts lie
// inside its own, or something could not be located. Refreshes the `length` of the row and of
// the children it measures; leaves every `range` and `text` null.
bool TextNests(StructuredJob& job, int32_t row);

// Removes the row (releasing its references) and gives its direct children to its parent,
// renumbering parent links, indexes and bodyRow.
void DissolveRow(StructuredJob& job, int32_t row);
