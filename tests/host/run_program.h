// Runs orvhtml (or any program) as a user would, for end-to-end tests: arguments, standard
// input, extra environment; gives the exit status and both outputs.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvtest {

struct ProgramResult {
  int status = -1;  // exit status; 128 + signal when killed by one
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ProgramRun {
  std::vector<std::string> arguments;    // arguments[0] is the program
  std::string input;                     // written to standard input, which is then closed
  std::vector<std::string> environment;  // "NAME=value", added to the test's own
  std::string folder;                    // working folder (empty: the test's)
  // Called once with the child's pid when standard error first holds `watchFor` (for example
  // to send SIGINT while a run is under way); empty: never.
  std::string watchFor;
  std::function<void(pid_t)> onSeen;
  // Called with the child's pid as soon as it runs.
  std::function<void(pid_t)> onStart;
  std::chrono::seconds limit{120};  // killed after this, so that no test hangs
};

ProgramResult RunProgram(const ProgramRun& run);

// orvhtml with `arguments`, run in `folder` with the registry file of its own there
// (folder/registry.db), so that no test meets another's settings.
ProgramRun OrvhtmlRun(const std::string& folder, const std::vector<std::string>& arguments);

}  // namespace orvtest
