// The options of orvhtml translate that only a site run has, and when a run is one.
#pragma once

#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/site_run.h"

namespace host {

// A run is a site run when a folder is among the inputs or --jobs or --shard is given. Pages
// given alone are translated one after the other in this process, planned as a whole first.
bool WantsSiteRun(const std::vector<std::string>& operands, bool jobsGiven, bool shardGiven);
bool HasFolder(const std::vector<std::string>& operands);

// Reads --jobs, --sniff, --shard and --page-timeout into `request`; false with a usage message.
bool ReadSiteOptions(const ParsedArguments& parsed, SiteRequest& request, std::string& problem);

}  // namespace host
