// One frame job: translates the state's outDocument in place, by the state's quickMode.
#pragma once

#include "jobs/component_state.h"

// Called by TranslateFrame once engine, outDocument and (optionally) inDocument are set.
void RunFrameJob(ComponentState& state);
// Runs the mode that the state's quickMode chooses, then what the host settings switch on beyond
// it; `all` is outDocument's all collection (borrowed).
void RunChosenMode(ComponentState& state, IHTMLElementCollection* all);
