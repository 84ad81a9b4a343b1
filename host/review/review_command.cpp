// orvhtml review: a local web page where a person corrects the translation of a site on the
// translated page itself (host/review/review_server.h).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engines/engine_choice.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/job_options.h"
#include "host/memory_choice.h"
#include "host/option_table.h"
#include "host/review/review_server.h"
#include "host/stop_watcher.h"

// POSIX leaves this declaration to the program. The browser opener is started with this
// environment, so that it finds the user's desktop session.
extern char** environ;

namespace host {
namespace {

constexpr char kHelp[] =
    "Usage: orvhtml review OUT --source SRC [--memory FILE] [--port N] [--open] [--write]\n"
    "                      [--engine ENGINE] [--mode structured|quick] [--from LANG] [--to LANG] ...\n"
    "Serves a local web page where a person corrects the translation OUT of the site (or page) SRC on the\n"
    "translated page itself: click a text, correct it, save. A correction is kept in the translation memory\n"
    "as reviewed for the languages, the page is shown again with it at once (no engine is asked), and every\n"
    "later translate writes it. Give --engine, --mode, --charset, --from, --to and the options that keep\n"
    "elements as the translate run was given them, so that its texts and answers are found.\n"
    "Only this computer can reach the page, and only with the address's token. Ctrl-C ends the review.\n"
    "\n";

const std::vector<OptionSpec> kOptions = OptionsOf(kReview);

// Gives the exit status back, so that a failed check in ReviewCommand can report and return in one
// statement.
int Usage(const std::string& message) {
  PrintError(message + "\n(orvhtml review --help tells more)");
  return kExitUsage;
}

// Searches PATH for xdg-open and passes the address as one argument, with no shell between. Only a
// failure to start is reported here. The cast fits the C signature, which takes non-const strings
// but does not change them.
void OpenInBrowser(const std::string& url) {
  const char* arguments[] = {"xdg-open", url.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
    PrintError("cannot start xdg-open to open the address; open it by hand");
  }
}

}  // namespace

// Checks the arguments first, each failure ending with the usage status, then starts the server
// and stays in Wait until the review ends.
int ReviewCommand(const std::vector<std::string>& arguments) {
  // A new thread inherits the signal mask of its creator, so this comes before ReviewServer is
  // made, whose constructor already starts a thread. A thread with the signals unblocked could
  // take Ctrl-C by its default action, and sigtimedwait below would never see it.
  BlockStopSignals();
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(OptionsHelp(kReview).c_str(), stdout);
    return kExitTranslated;
  }
  if (!parsed.error.empty()) return Usage(parsed.error);
  if (parsed.operands.size() != 1) return Usage("give one OUT: the translated site or page to review");
  if (!parsed.Has("source")) return Usage("give --source SRC: the pages OUT was translated from");
  review::ReviewOptions options;
  options.out = parsed.operands[0];
  options.source = parsed.Value("source");
  options.write = parsed.Has("write");
  std::string problem;
  if (!ReadJobOptions(parsed, options.job, problem)) return Usage(problem);
  MemoryChoice memory;
  if (!ChooseMemory(parsed, memory, problem)) return Usage(problem);
  // Both the answers shown and the corrections saved live in the memory, so a run without one has
  // nothing to work on.
  if (!memory.use) return Usage("the review needs a memory file (--memory FILE): the one translate used");
  options.memory = memory.path;
  // Zero asks Start for any free port.
  int port = 0;
  if (parsed.Has("port")) {
    double value = 0;
    if (!ReadNumber(parsed, "port", value, problem)) return Usage(problem);
    port = static_cast<int>(value);
  }

  review::ReviewServer server;
  std::string error;
  std::fprintf(stderr, "orvhtml: rendering the pages of %s from the memory...\n", options.source.c_str());
  if (!server.Start(options, port, error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  // The address alone goes to stdout, the messages to stderr, so a calling program can read it.
  // The flush is needed because a piped stdout is buffered and Wait blocks for the whole review.
  std::printf("%s\n", server.Url().c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "orvhtml: reviewing %s; open the address above (Ctrl-C ends the review)\n", options.out.c_str());
  if (parsed.Has("open")) OpenInBrowser(server.Url());
  // The stop signals stay blocked in every thread; this one waits for them until the server ends.
  std::atomic<bool> ended{false};
  // The thread borrows `server` and `ended`, so it must be joined before either goes out of scope.
  std::thread stopper([&server, &ended] {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, s);
    // 200,000,000 ns is 0.2 s: the longest the thread sleeps before it looks at `ended` again.
    const timespec wait{0, 200'000'000};
    while (!ended) {
      if (sigtimedwait(&signals, nullptr, &wait) > 0) {
        server.Stop();
        return;
      }
    }
  });
  const bool served = server.Wait();
  // The flag goes first, so that the thread leaves its loop when the server ended without a
  // signal. The join must follow on this path, since destroying a joinable std::thread terminates
  // the program.
  ended = true;
  server.Stop();
  stopper.join();
  return served ? kExitTranslated : kExitInputOutput;
}

}  // namespace host
