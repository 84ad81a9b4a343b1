// orvhtml: translates HTML pages in place through the OrvHTMLParser component.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/exit_status.h"
#include "host/page_worker.h"
#include "host/standard_streams.h"
#include "host/worker_messages.h"

namespace host {

void PrintError(const std::string& message) { std::fprintf(stderr, "orvhtml: %s\n", Printable(message).c_str()); }

}  // namespace host

namespace {

constexpr char kHelp[] =
    "Usage: orvhtml COMMAND [options] [arguments]\n"
    "Translates HTML pages in place, with their frames, through the OrvHTMLParser component.\n"
    "\n"
    "Commands:\n"
    "  translate PAGE|FOLDER...  translate pages and whole sites (-o OUT, --out-dir DIR or --in-place)\n"
    "  text TEXT...        translate plain texts\n"
    "  register            register the component file in the registry\n"
    "  unregister          remove its registration\n"
    "  settings            list, get or set the host settings (Context, PopUpWnd, Busy, QuickMode)\n"
    "  memory              the translation memory: stats, clear, export FILE, import FILE\n"
    "  review OUT          correct a translated site on its pages, in the browser (a local web page)\n"
    "\n"
    "'orvhtml COMMAND --help' tells more about each.\n";

int Dispatch(std::vector<std::string> arguments) {
  if (arguments.empty()) {
    std::fputs(kHelp, stderr);
    return host::kExitUsage;
  }
  std::string command = arguments[0];
  arguments.erase(arguments.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return host::kExitTranslated;
  }
  if (command == "translate") return host::TranslateCommand(arguments);
  if (command == "text") return host::TextCommand(arguments);
  if (command == "register") return host::RegisterCommand(arguments, false);
  if (command == "unregister") return host::RegisterCommand(arguments, true);
  if (command == "settings") return host::SettingsCommand(arguments);
  if (command == "memory") return host::MemoryCommand(arguments);
  if (command == "review") return host::ReviewCommand(arguments);
  if (command == host::kPageWorkerCommand) return host::PageWorkerCommand(arguments);
  host::PrintError("unknown command \"" + command + "\"\n" + kHelp);
  return host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  host::GuardStandardStreams();
  // A closed pipe is a write error with its cause, as a full disk is: it never ends a run halfway
  // with nothing written and Busy left set.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = Dispatch(std::vector<std::string>(argv + 1, argv + argc));
  return host::StandardStreamsStatus(status);
}
