/*
 * Decides whether the operands call for a site run and turns the command line's text into the
 * fields of a SiteRequest. Defaults are set first and replaced only by options that pass their
 * range checks. The request's timeoutMs must already be filled in, because the default page
 * timeout is derived from it.
 */
#include "host/site_options.h"

#include <cstdlib>
#include <filesystem>

namespace host {

const std::vector<OptionSpec>& SiteOptions() {
  static const std::vector<OptionSpec> options = {
      {"jobs", 'j', true},
      {"sniff", 0, false},
      {"page-timeout", 0, true},
  };
  return options;
}

const char kSiteOptionsHelp[] =
    "  -j, --jobs N           translate N pages at once, each in a process of its own (default: one per core)\n"
    "      --sniff            in folders, also translate files whose content looks like HTML, whatever their names\n"
    "      --page-timeout SECONDS  give up a page whose worker shows no sign of life this long (default 120, or\n"
    "                         three times --timeout if that is longer)\n";

bool HasFolder(const std::vector<std::string>& operands) {
  std::error_code failed;
  for (const std::string& operand : operands) {
    // A "-" stands for standard input and is not looked up on disk. With the error code passed, a
    // path that does not exist counts as no folder and does not throw.
    if (operand != "-" && std::filesystem::is_directory(operand, failed)) return true;
  }
  return false;
}

bool WantsSiteRun(const std::vector<std::string>& operands, bool jobsGiven) { return jobsGiven || HasFolder(operands); }

bool ReadSiteOptions(const ParsedArguments& parsed, SiteRequest& request, std::string& problem) {
  for (const std::string& operand : parsed.operands) {
    if (operand == "-") {
      problem = "standard input (-) cannot be translated together with folders or --jobs";
      return false;
    }
  }
  request.inputs = parsed.operands;
  request.sniff = parsed.Has("sniff");
  request.jobs = DefaultJobs();
  if (parsed.Has("jobs")) {
    std::string text = parsed.Value("jobs");
    char* end = nullptr;
    long jobs = std::strtol(text.c_str(), &end, 10);
    // The test of *end refuses trailing text such as "4x". A number too big for long comes back as
    // the largest or smallest long, which the range test refuses.
    if (text.empty() || *end != '\0' || jobs < 1 || jobs > 1024) {
      problem = "--jobs takes a number of pages from 1 to 1024, not \"" + text + "\"";
      return false;
    }
    request.jobs = static_cast<int>(jobs);
  }
  // A timeoutMs of 60000 gives 180 seconds; 30000 would give 90, so the floor of 120 holds.
  request.pageTimeoutSeconds = std::max(120.0, 3 * request.timeoutMs / 1000.0);
  if (parsed.Has("page-timeout")) {
    std::string text = parsed.Value("page-timeout");
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    // Written as !(seconds >= 0.1) so that "nan", which strtod accepts, is refused too: a
    // comparison with NaN is false.
    if (text.empty() || *end != '\0' || !(seconds >= 0.1) || seconds > 86400 * 7) {
      problem = "--page-timeout takes seconds (0.1 or more), not \"" + text + "\"";
      return false;
    }
    request.pageTimeoutSeconds = seconds;
  }
  return true;
}

}  // namespace host
