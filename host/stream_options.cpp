/*
 * Turns the streaming flags into StreamOptions, starting from the defaults and stopping with a
 * message at the first problem.
 */
#include "host/stream_options.h"

#include "host/option_table.h"

namespace host {

bool ReadStreamOptions(const ParsedArguments& parsed, StreamOptions& options, std::string& problem) {
  options = {};
  if (parsed.Has("prefetch") && parsed.Has("no-prefetch")) {
    problem = "give only one of --prefetch and --no-prefetch";
    return false;
  }
  if (parsed.Has("prefetch") || parsed.Has("engine-procs")) options.prefetch = StreamOptions::Prefetch::On;
  // Comes after the line that sets On, so --engine-procs 4 with --no-prefetch gives Off and 4
  // copies.
  if (parsed.Has("no-prefetch")) options.prefetch = StreamOptions::Prefetch::Off;
  if (parsed.Has("engine-procs")) {
    double copies = 1;
    if (!ReadNumber(parsed, "engine-procs", copies, problem)) return false;
    options.copies = static_cast<int>(copies);
  }
  return true;
}

}  // namespace host
