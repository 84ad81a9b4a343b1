// orvhtml: translates HTML pages in place through the OrvHTMLParser component.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/exit_status.h"
#include "host/option_table.h"
#include "host/page_worker.h"
#include "host/standard_streams.h"
#include "host/worker_messages.h"

namespace host {

// The message is passed as an argument, not as the format, so a percent sign in it is printed as
// it stands.
void PrintError(const std::string& message) { std::fprintf(stderr, "orvhtml: %s\n", Printable(message).c_str()); }

}  // namespace host

namespace {

std::string Help() {
  std::string text =
      "Usage: orvhtml COMMAND [options] [arguments]\n"
      "Translates HTML pages in place, with their frames, through the OrvHTMLParser component.\n"
      "\n"
      "Commands:\n";
  for (const host::CommandInfo& command : host::AllCommands()) {
    char line[256];
    // Names are padded to 12 columns so the summaries line up. A line longer than 255 characters
    // would be cut and lose its line break, so summaries must stay short.
    std::snprintf(line, sizeof line, "  %-12s %s\n", command.name, command.summary);
    text += line;
  }
  return text + "\n'orvhtml COMMAND --help' tells more about each; 'orvhtml --version' the version.\n";
}

// Picks the command by its first word and hands it the arguments after that word. Help that was
// asked for goes to standard output with a success status; a missing or unknown command sends it
// to standard error with the usage status.
int Dispatch(std::vector<std::string> arguments) {
  if (arguments.empty()) {
    std::fputs(Help().c_str(), stderr);
    return host::kExitUsage;
  }
  std::string command = arguments[0];
  arguments.erase(arguments.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(Help().c_str(), stdout);
    return host::kExitTranslated;
  }
  if (command == "--version" || command == "version") {
    std::printf("orvhtml %s\n", ORV_VERSION);
    return host::kExitTranslated;
  }
  if (command == "translate") return host::TranslateCommand(arguments);
  if (command == "text") return host::TextCommand(arguments);
  // Both commands share one function; the flag is true for unregister.
  if (command == "register") return host::RegisterCommand(arguments, false);
  if (command == "unregister") return host::RegisterCommand(arguments, true);
  if (command == "settings") return host::SettingsCommand(arguments);
  if (command == "memory") return host::MemoryCommand(arguments);
  if (command == "review") return host::ReviewCommand(arguments);
  if (command == "plan") return host::PlanCommand(arguments);
  if (command == host::kPageWorkerCommand) return host::PageWorkerCommand(arguments);
  host::PrintError("unknown command \"" + command + "\"\n" + Help());
  return host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, before anything is read or printed.
  host::GuardStandardStreams();
  // A closed pipe is a write error with its cause, as a full disk is: it never ends a run halfway
  // with nothing written and Busy left set.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = Dispatch(std::vector<std::string>(argv + 1, argv + argc));
  // Dispatch returns its status instead of exiting, so help, usage errors and finished commands
  // alike pass through this last step.
  return host::StandardStreamsStatus(status);
}
