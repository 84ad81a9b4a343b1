/*
 * Turns the streaming flags into a checked StreamOptions and back into flags that read to the same
 * values, the default state giving none.
 */
#include "host/stream_options.h"

#include <cstdlib>

namespace host {

bool ReadStreamOptions(const ParsedArguments& parsed, StreamOptions& options, std::string& problem) {
  options = {};
  if (parsed.Has("prefetch") && parsed.Has("no-prefetch")) {
    problem = "give only one of --prefetch and --no-prefetch";
    return false;
  }
  if (parsed.Has("prefetch") || parsed.Has("engine-procs")) options.prefetch = StreamOptions::Prefetch::On;
  // Must follow the line above: --no-prefetch overrides the On that --engine-procs implies, so
  // both together give Off.
  if (parsed.Has("no-prefetch")) options.prefetch = StreamOptions::Prefetch::Off;
  if (parsed.Has("engine-procs")) {
    std::string text = parsed.Value("engine-procs");
    char* end = nullptr;
    long copies = std::strtol(text.c_str(), &end, 10);
    // "4x" stops at the x and fails; an overflowing number is clamped to a long's limit and fails
    // the range.
    if (text.empty() || *end != '\0' || copies < 1 || copies > 64) {
      problem = "--engine-procs takes a number of engine processes from 1 to 64, not \"" + text + "\"";
      return false;
    }
    options.copies = static_cast<int>(copies);
  }
  return true;
}

std::vector<std::string> StreamArguments(const StreamOptions& options) {
  std::vector<std::string> arguments;
  if (options.prefetch == StreamOptions::Prefetch::On) arguments.push_back("--prefetch");
  if (options.prefetch == StreamOptions::Prefetch::Off) arguments.push_back("--no-prefetch");
  // A count of 1 needs no flag: --engine-procs 1 comes back as --prefetch alone.
  if (options.copies != 1) arguments.push_back("--engine-procs=" + std::to_string(options.copies));
  return arguments;
}

}  // namespace host
