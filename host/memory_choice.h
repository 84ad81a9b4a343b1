// Which translation memory a run uses, from its options and the environment:
//   --memory FILE          that file
//   --memory postgresql://USER:PASSWORD@HOST:PORT/DATABASE
//                          that PostgreSQL database (postgres:// too), shared by every machine of a run
//   --no-memory            none (answers are still shared within the run when it streams)
//   $ORV_MEMORY_URL        a postgresql:// address (kept out of the command line, with its password)
//   $ORV_MEMORY_FILE       a file, or "none" for no memory
//   otherwise              $XDG_CACHE_HOME/orvhtmlparser/memory.db, else ~/.cache/orvhtmlparser/memory.db
#pragma once

#include <string>
#include <vector>

#include "host/command_line.h"

namespace host {

struct MemoryChoice {
  bool use = true;
  std::string path;    // when use: a file or a database's address (engines::IsDatabaseAddress)
  bool given = false;  // named by --memory or the environment rather than the default
  // A site run's worker: the run opened the memory, so one the worker cannot open is warned
  // about even in a quiet run (the page goes on without it, and its answers are not kept).
  bool chosenByRun = false;
};

// Reads --memory and --no-memory (when the command has them). False with a usage message when the options contradict
// each other or no file can be found.
bool ChooseMemory(const ParsedArguments& parsed, MemoryChoice& choice, std::string& problem);

}  // namespace host
