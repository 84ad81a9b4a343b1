#include "structured/row_translation.h"

void TranslateRowTitle(StructuredJob&, int32_t) {}
bool TranslateRow(StructuredJob&, int32_t) { return true; }
void ScrollToTop(ComponentState&) {}
