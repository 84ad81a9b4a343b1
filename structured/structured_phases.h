// The structured mode for one frame job: element table, grouping, row translation.
#pragma once

#include "jobs/component_state.h"
#include "structured/element_table.h"

// Runs the three phases on outDocument's `all` collection (borrowed): builds the element table,
// groups it into blocks, translates its rows, sends the closing event and scrolls the windows to
// the top. The table is destroyed on every way out.
void RunStructuredPhases(ComponentState& state, IHTMLElementCollection* all);

// Phase 1 alone, on a fresh job: walks the entries of `all` that no earlier walk visited (and
// that do not lie inside the body) into job.table. False when the job ends here: the length of
// `all` cannot be read or is negative, a row could not be added, or a stop was requested.
bool BuildElementTable(StructuredJob& job, IHTMLElementCollection* all);
