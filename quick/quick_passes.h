// The quick mode: its driver and its two passes over the state's outDocument.
//
// All borrow what they are given and release everything they obtain before they return.
#pragma once

#include "jobs/component_state.h"

// The whole quick mode for one frame job on outDocument's `all` collection (borrowed): the
// attribute pass (phase 1), then, unless a stop was requested, the body pass (phase 3), with the
// events between and after them.
void RunQuickPasses(ComponentState& state, IHTMLElementCollection* all);

// Titles, alt texts, input values and control contents, element by element (phase 1). Sends one
// progress event per element of `all` (borrowed), before the element is handled.
void TranslateAttributeTexts(ComponentState& state, IHTMLElementCollection* all);
// The body's markup cut into text runs, translated and written back in one write (phase 3).
// Sends one progress event per chunk but the last; a stop leaves the body as it was.
void TranslateBodyRuns(ComponentState& state);
