// orvhtml plan: the parts that --shard K/N makes of a site, one JSON line each, so that a batch
// runner's job can be sized before it is started.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/exit_status.h"
#include "host/option_table.h"
#include "host/site_shards.h"
#include "host/site_walk.h"

namespace host {
namespace {

// Used as a printf format: the closing %s takes the option list, so a literal percent sign added
// to this text must be doubled.
constexpr char kHelp[] =
    "Usage: orvhtml plan FOLDER... --shards N [options]\n"
    "Shows the N parts that 'orvhtml translate FOLDER... --shard K/N' translates, one JSON line each:\n"
    "{\"shard\":K,\"of\":N,\"pages\":..,\"bytes\":..,\"words\":..,\"frames\":..,\"files\":..,\"names\":[..]}, with\n"
    "the pages' paths relative to the site and the words estimated from the pages and their frames.\n"
    "\n"
    "%s";

int Usage(const std::string& message) {
  PrintError(message + "\nTry 'orvhtml plan --help'.");
  return kExitUsage;
}

}  // namespace

// Checks run from cheap to costly: help first, so that it is shown even when other arguments
// failed to parse, then usage errors, and only then the walk of the folders.
int PlanCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseArguments(arguments, OptionsOf(kPlan));
  if (parsed.Has("help")) {
    std::printf(kHelp, OptionsHelp(kPlan).c_str());
    return kExitTranslated;
  }
  if (!parsed.error.empty()) return Usage(parsed.error);
  if (parsed.operands.empty()) return Usage("no folder to plan");
  if (!parsed.Has("shards")) return Usage("--shards N says how many parts to plan");
  double shards = 1;
  std::string problem;
  if (!ReadNumber(parsed, "shards", shards, problem)) return Usage(problem);
  int base = 1;
  if (!ReadShardBase(parsed.Value("shard-base", "1"), base, problem)) return Usage(problem);
  WalkOptions walk;
  walk.sniff = parsed.Has("sniff");
  SiteContents site;
  if (std::string error; !WalkSite(parsed.operands, walk, site, error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  for (const std::string& note : site.notes) PrintError(note);
  const std::vector<SitePart> parts = PartitionSite(site, static_cast<int>(shards));
  for (size_t p = 0; p < parts.size(); ++p) {
    const SitePart& part = parts[p];
    // ordered_json keeps the keys in the order they are assigned below, which is the order the
    // help text shows.
    nlohmann::ordered_json line;
    std::uintmax_t words = 0;
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    // Pages are indices into site.pages, while the part's frames are passed to EstimateWords as
    // they stand; both add to the same word total.
    for (size_t page : part.pages) {
      words += EstimateWords(site.pages[page].source);
      names.push_back(site.pages[page].relative);
    }
    for (const std::string& frame : part.frames) words += EstimateWords(frame);
    // Parts are counted from 0 here: with the default base of 1, the first of three parts prints
    // as shard 1 and the last as shard 3.
    line["shard"] = static_cast<int>(p) + base;
    line["of"] = parts.size();
    line["pages"] = part.pages.size();
    line["bytes"] = part.bytes;
    line["words"] = words;
    line["frames"] = part.frames.size();
    line["files"] = part.assets.size();
    line["names"] = std::move(names);
    // An indent of -1 keeps each object on one line. File names need not be valid UTF-8, and dump
    // would throw on such bytes by default; the replace handler writes U+FFFD instead, so a name
    // printed this way may differ from the one on disk.
    std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }
  // Output may still sit in the stdio buffer, so the flush comes before the status is chosen: if
  // it fails, the caller gets kExitInputOutput rather than success with lines lost.
  return std::fflush(stdout) == 0 ? kExitTranslated : kExitInputOutput;
}

}  // namespace host
