// The quick mode's driver: the attribute pass, then the body pass, over the state's outDocument.
//
//   RunQuickPasses(state, all);
//
// It borrows what it is given and keeps nothing after it returns.
#pragma once

#include "jobs/component_state.h"

// The whole quick mode for one frame job on outDocument's `all` collection (borrowed): the
// attribute pass (phase 1), then, unless a stop was requested, the body pass (phase 3), with the
// events between and after them.
void RunQuickPasses(ComponentState& state, IHTMLElementCollection* all);
