// Progress events: ChangeStatus(percentage, phase) to every sink connected to the object.
//
//   state.progressDone = k;
//   ReportProgress(state);
//
// The functions borrow the state and its sinks; nothing is kept after they return.
#pragma once

#include <cstdint>

#include "jobs/component_state.h"

// The percentage that ReportProgress sends for these counters (0 to 100).
SHORT ProgressPercentage(int32_t done, int32_t total);
// Sends ChangeStatus(percentage, phase) to every connected sink.
void ReportProgress(ComponentState& state);
void FireChangeStatus(ComponentState& state, SHORT proc, SHORT s_stat);
