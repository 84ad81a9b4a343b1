/*
 * Decides whether the inputs call for a site run and fills in the request for one. ReadSiteOptions
 * expects the engine settings to be in the request already, since the default page timeout is
 * derived from them.
 */
#include "host/site_options.h"

#include <filesystem>
#include "host/option_table.h"
#include "host/site_shards.h"

namespace host {

bool HasFolder(const std::vector<std::string>& operands) {
  std::error_code failed;
  for (const std::string& operand : operands) {
    // The overload with an error code does not throw; a missing or unreadable path simply counts
    // as no folder.
    if (operand != "-" && std::filesystem::is_directory(operand, failed)) return true;
  }
  return false;
}

bool WantsSiteRun(const std::vector<std::string>& operands, bool jobsGiven, bool shardGiven) {
  return jobsGiven || shardGiven || HasFolder(operands);
}

bool ReadSiteOptions(const ParsedArguments& parsed, SiteRequest& request, std::string& problem) {
  for (const std::string& operand : parsed.operands) {
    if (operand == "-") {
      problem = "standard input (-) cannot be translated together with folders or --jobs";
      return false;
    }
  }
  request.inputs = parsed.operands;
  request.workerArguments = ArgumentsAsGiven(parsed);
  request.sniff = parsed.Has("sniff");
  request.jobs = DefaultJobs();
  if (parsed.Has("jobs")) {
    double jobs = 1;
    if (!ReadNumber(parsed, "jobs", jobs, problem)) return false;
    request.jobs = static_cast<int>(jobs);
  }
  if (parsed.Has("shard")) {
    int base = 1;
    // The base is read first because the shard's number is interpreted by it.
    if (!ReadShardBase(parsed.Value("shard-base", "1"), base, problem)) return false;
    if (!ReadShard(parsed.Value("shard"), base, request.shard, problem)) return false;
  }
  // Three engine timeouts, but at least two minutes: 60000 ms give 180 s, while 30000 ms give 90
  // and are raised to 120. A --page-timeout replaces the result.
  request.pageTimeoutSeconds = std::max(120.0, 3 * request.job.engineSettings.timeout.count() / 1000.0);
  if (parsed.Has("page-timeout") && !ReadNumber(parsed, "page-timeout", request.pageTimeoutSeconds, problem)) {
    return false;
  }
  return true;
}

}  // namespace host
