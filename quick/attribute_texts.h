// The quick mode's attribute pass (phase 1): titles, alt texts, input values and control
// contents, element by element.
//
//   TranslateAttributeTexts(state, all);
//
// It borrows the state and the collection and releases everything it obtains before it returns.
#pragma once

#include "jobs/component_state.h"

// Sends one progress event per element of `all` (borrowed), before the element is handled.
void TranslateAttributeTexts(ComponentState& state, IHTMLElementCollection* all);
