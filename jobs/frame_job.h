// One frame job: translates the state's outDocument in place, by the state's quickMode.
#pragma once

#include "component/component_state.h"

// Called by TranslateFrame once engine, outDocument and (optionally) inDocument are set.
void RunFrameJob(ComponentState& state);
// The phase driver; `all` is outDocument's all collection (borrowed).
void RunPhases(ComponentState& state, IHTMLElementCollection* all);
