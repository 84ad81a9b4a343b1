#include "quick/quick_passes.h"

void TranslateAttributeTexts(ComponentState&, IHTMLElementCollection*) {}
void TranslateBodyRuns(ComponentState&) {}
