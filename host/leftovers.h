// What a run makes for a while (a temporary file beside an output, the folder of a site run's
// workers) carries the run's process id in its name, so that what a killed run left behind is
// known for what it is and removed by the next run that looks there.
#pragma once

#include <string>

namespace host {

// `prefix` followed by this process's id and "-": the caller adds what makes the name unique.
std::string NameForThisRun(const std::string& prefix);

// Removes, with everything inside, each entry of `folder` named by NameForThisRun(prefix) in a
// process that has ended, when it belongs to this user. Gives how many were removed.
int RemoveLeftovers(const std::string& folder, const std::string& prefix);

}  // namespace host
