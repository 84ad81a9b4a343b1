// Phase 3 of the structured mode: the row walk, and the final scroll to the top.
#pragma once

#include "structured/element_table.h"

// Translates the row's title attribute (a plain engine call).
void TranslateRowTitle(StructuredJob& job, int32_t row);
// Translates the subtree of a row; false means that phase 3 must end.
bool TranslateRow(StructuredJob& job, int32_t row);
// Scrolls the windows of inDocument (when inAll is held) and of outDocument to the top.
void ScrollToTop(ComponentState& state);
