// The quick mode's two passes over the state's outDocument.
//
// Both borrow what they are given and release everything they obtain before they return.
#pragma once

#include "component/component_state.h"

// Titles, alt texts, input values and control contents, element by element (phase 1). Sends one
// progress event per element of `all` (borrowed), before the element is handled.
void TranslateAttributeTexts(ComponentState& state, IHTMLElementCollection* all);
// The body's markup cut into text runs, translated and written back in one write (phase 3).
// Sends one progress event per chunk but the last; a stop leaves the body as it was.
void TranslateBodyRuns(ComponentState& state);
