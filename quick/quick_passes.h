// The quick mode's two passes over the state's outDocument.
#pragma once

#include "component/component_state.h"

// Titles, alt texts, input values and control contents, element by element (phase 1).
void TranslateAttributeTexts(ComponentState& state, IHTMLElementCollection* all);
// The body's markup cut into text runs, translated and written back in one write (phase 3).
void TranslateBodyRuns(ComponentState& state);
