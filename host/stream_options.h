// How a run streams its engine's work (see host/prefetch.h): --prefetch, --no-prefetch and
// --engine-procs N.
#pragma once

#include <string>
#include <vector>

#include "host/command_line.h"

namespace host {

struct StreamOptions {
  enum class Prefetch { Default, On, Off };
  // Default: on for apertium; for a command engine only when --prefetch or --engine-procs asks,
  // since a program of the user's own may not expect its requests long before they are needed.
  Prefetch prefetch = Prefetch::Default;
  int copies = 1;  // --engine-procs N
};

// Reads --engine-procs, --prefetch and --no-prefetch; false with a usage message.
bool ReadStreamOptions(const ParsedArguments& parsed, StreamOptions& options, std::string& problem);

}  // namespace host
