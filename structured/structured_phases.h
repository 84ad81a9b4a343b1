// The structured mode for one frame job: element table, grouping, row translation.
#pragma once

#include "component/component_state.h"

void RunStructuredPhases(ComponentState& state, IHTMLElementCollection* all);
