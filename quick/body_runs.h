// The quick mode's body pass (phase 3): the body's markup cut into text runs, translated and
// written back in one write.
//
//   TranslateBodyRuns(state);  // on state.outDocument's body
//
// It borrows the state and releases everything it obtains before it returns.
#pragma once

#include "jobs/component_state.h"

// Sends one progress event per chunk but the last; a stop leaves the body as it was.
void TranslateBodyRuns(ComponentState& state);
