// Every way a run of orvhtml ends, run as a user runs it: signals, a run killed outright, two
// runs at once, odd standard streams, unusual inputs, and registry files that are not right.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <thread>

#include "tests/host/orvhtml_fixture.h"

namespace {

namespace fs = std::filesystem;
using orvtest::Orvhtml;
using orvtest::ProgramResult;
using orvtest::ProgramRun;
using orvtest::ReadFile;
using orvtest::WriteFile;

// An engine that marks when it is inside a call and then takes long, so that a test can act
// while a run is surely under way. Its answer comes from a helper in a session of its own, which
// the first stop signal (ending the engine's process group) does not reach: the call still
// returns only when the helper answers, so a second signal finds the run going.
constexpr char kSlowEngine[] =
    "#!/bin/sh\nwhile read line; do setsid sh -c 'touch in-call; sleep 1; echo \"{\\\"text\\\": \\\"x\\\"}\"'; "
    "done\n";

// True while `pid` runs (a zombie left for init to reap has ended).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z' && line[name + 2] != 'X';
}

// An engine that writes its pid and its helper's to engine.pids, marks that it is in a call and
// hangs there.
constexpr char kHungEngine[] =
    "#!/bin/sh\necho $$ >> engine.pids\nsleep 60 &\necho $! >> engine.pids\n"
    "while read line; do touch in-call; sleep 60; done\n";

class RunEnds : public Orvhtml {
 protected:
  void SetUp() override {
    Orvhtml::SetUp();
    WriteFile(Path("page.html"), "<html><body><p title='T'>Text</p></body></html>");
    WriteFile(Path("slow-engine"), kSlowEngine);
    fs::permissions(Path("slow-engine"), fs::perms::owner_all);
  }
  // Runs a translation with the slow engine and calls `act` with its pid once it is in a call.
  ProgramResult RunSlow(const std::function<void(pid_t)>& act, const std::vector<std::string>& pages = {"page.html"}) {
    ProgramRun run;
    run.arguments = {ORVHTML_PROGRAM, "translate"};
    run.arguments.insert(run.arguments.end(), pages.begin(), pages.end());
    // Without the prefetch, the marker says that the run's own call is under way.
    for (const char* argument : {"--out-dir", "out", "--no-prefetch", "--engine", "command:./slow-engine"}) {
      run.arguments.push_back(argument);
    }
    run.environment = {"ORV_REGISTRY_FILE=" + Registry()};
    run.folder = folder_.string();
    std::thread actor;
    fs::path marker = Path("in-call");
    fs::remove(marker);
    run.onStart = [&](pid_t pid) {
      actor = std::thread([pid, marker, act] {
        for (int i = 0; i < 1000 && !fs::exists(marker); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        act(pid);
      });
    };
    ProgramResult result = orvtest::RunProgram(run);
    actor.join();
    return result;
  }
  std::string Busy() { return Run({"settings", "get", "Busy"}).out; }
};

// Status 4 shows that the program handled the signal and left by itself: a run killed by SIGHUP
// would come back from RunProgram as 128 + 1 = 129.
TEST_F(RunEnds, HangUpQuitAndTerminateStopARunAsCtrlCDoes) {
  for (int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
    ProgramResult result = RunSlow([signal](pid_t pid) { kill(pid, signal); });
    EXPECT_EQ(result.status, 4) << strsignal(signal) << "\n" << result.err;
    EXPECT_EQ(Busy(), "0\n") << strsignal(signal);
    EXPECT_FALSE(fs::exists(Path("out"))) << strsignal(signal);
  }
}

// A stop ends the engine's programs at once: a call to a hung engine fails now, not at its
// timeout, and nothing the engine started lives on.
TEST_F(RunEnds, AStopDoesNotWaitForAHungEngineCall) {
  WriteFile(Path("hung-engine"), kHungEngine);
  fs::permissions(Path("hung-engine"), fs::perms::owner_all);
  WriteFile(Path("site/a.html"), "<p>A page</p>");
  for (const char* input : {"page.html", "site"}) {
    for (int signal : {SIGINT, SIGTERM}) {
      fs::remove(Path("in-call"));
      ProgramRun run = orvtest::OrvhtmlRun(folder_.string(), {"translate", input, "--out-dir", "out", "--engine",
                                                              "command:./hung-engine", "--timeout", "60"});
      std::thread actor;
      std::chrono::steady_clock::time_point stopped;
      run.onStart = [&](pid_t pid) {
        actor = std::thread([&, pid] {
          for (int i = 0; i < 1000 && !fs::exists(Path("in-call")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          stopped = std::chrono::steady_clock::now();
          kill(pid, signal);
        });
      };
      ProgramResult result = orvtest::RunProgram(run);
      actor.join();
      EXPECT_EQ(result.status, 4) << input << " " << strsignal(signal) << "\n" << result.err;
      EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(20)) << input;
      // The call the stop cut short is not counted as the engine's failure.
      EXPECT_EQ(result.err.find("stayed untranslated"), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(Path("out/page.html")) || fs::exists(Path("out/a.html"))) << input;
    }
  }
  std::ifstream pids(Path("engine.pids"));
  int engines = 0;
  for (pid_t pid; pids >> pid; ++engines) EXPECT_FALSE(Runs(pid)) << "engine process " << pid << " still runs";
  EXPECT_GE(engines, 8);
}

// A run killed outright can end nothing itself: its engines, and what they started, go with it.
TEST_F(RunEnds, AnEngineDoesNotOutliveARunKilledOutright) {
  WriteFile(Path("hung-engine"), kHungEngine);
  fs::permissions(Path("hung-engine"), fs::perms::owner_all);
  ProgramRun run = orvtest::OrvhtmlRun(folder_.string(), {"translate", "page.html", "--out-dir", "out", "--engine",
                                                          "command:./hung-engine", "--timeout", "60"});
  std::thread actor;
  run.onStart = [&](pid_t pid) {
    actor = std::thread([&, pid] {
      for (int i = 0; i < 1000 && !fs::exists(Path("in-call")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid, SIGKILL);
    });
  };
  ProgramResult result = orvtest::RunProgram(run);
  actor.join();
  ASSERT_EQ(result.status, 128 + SIGKILL) << result.err;
  std::vector<pid_t> engines;
  std::ifstream pids(Path("engine.pids"));
  for (pid_t pid; pids >> pid;) engines.push_back(pid);
  ASSERT_GE(engines.size(), 2u);
  for (pid_t pid : engines) {
    for (int i = 0; i < 500 && Runs(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Runs(pid)) << "engine process " << pid << " outlived the run";
  }
}

TEST_F(RunEnds, ASecondCtrlCResetsBusyBeforeLeaving) {
  ProgramResult result = RunSlow([](pid_t pid) {
    // The second signal right behind the first, and of another kind: two of one kind sent
    // while the first is still pending are one, and the first stop now ends the engines at
    // once, so a later second signal may find the run already over.
    kill(pid, SIGINT);
    kill(pid, SIGTERM);
  });
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_EQ(Busy(), "0\n");
}

// The immediate exit says what was written: the page under way was not, the one before it was.
TEST_F(RunEnds, ASecondCtrlCSaysWhichPagesWereWritten) {
  WriteFile(Path("a.html"), "<p>A</p>");
  ProgramResult result = RunSlow(
      [&](pid_t pid) {
        for (int i = 0; i < 1000 && !fs::exists(Path("out/a.html")); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The second signal right behind the first, and of another kind: two of one kind sent
        // while the first is still pending are one, and the first stop now ends the engines at
        // once, so a later second signal may find the run already over.
        kill(pid, SIGINT);
        kill(pid, SIGTERM);
      },
      {"a.html", "page.html"});
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_NE(result.err.find("interrupted; no output written for page.html (1 page before it was written)"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(fs::exists(Path("out/a.html")));
  EXPECT_FALSE(fs::exists(Path("out/page.html")));
}

TEST_F(RunEnds, BusyLeftByAKilledRunIsClearedButBusySetByAnotherProgramRefuses) {
  // Cleared the same way whether the next run is of pages or of a folder, naming the process.
  for (const char* next : {"page.html", "site"}) {
    WriteFile(Path("site/page.html"), "<p>Text</p>");
    pid_t killedPid = 0;
    ProgramResult killed = RunSlow([&](pid_t pid) {
      killedPid = pid;
      kill(pid, SIGKILL);
    });
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    ASSERT_EQ(Busy(), "1\n");
    ProgramResult after = Run({"translate", next, "--out-dir", "next"});
    EXPECT_EQ(after.status, 0) << next << "\n" << after.err;
    EXPECT_NE(after.err.find("Busy was left at 1 by an earlier run (process " + std::to_string(killedPid) + ")"),
              std::string::npos)
        << after.err;
    EXPECT_EQ(Busy(), "0\n");
  }

  // Set by something else: the component's rule holds, and the advice names this registry file.
  ASSERT_EQ(Run({"settings", "set", "Busy", "1"}).status, 0);
  ProgramResult refused = Run({"translate", "page.html", "--out-dir", "again"});
  EXPECT_EQ(refused.status, 5) << refused.err;
  EXPECT_NE(refused.err.find("orvhtml settings set Busy 0 --registry " + Registry()), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("again")));
}

TEST_F(RunEnds, ARunStartedDuringAnotherIsRefusedAsBusy) {
  WriteFile(Path("site/page.html"), "<p>Text</p>");
  for (const char* page : {"page.html", "site"}) {
    ProgramResult second;
    pid_t firstPid = 0;
    ProgramResult first = RunSlow([&](pid_t pid) {
      firstPid = pid;
      second = Run({"translate", page, "--out-dir", "second"});
      kill(pid, SIGINT);
    });
    EXPECT_EQ(first.status, 4) << first.err;
    EXPECT_EQ(second.status, 5) << page << "\n" << second.err;
    EXPECT_NE(second.err.find("the host setting Busy: another run (process " + std::to_string(firstPid) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_FALSE(fs::exists(Path("second/page.html")));
  }
}

// The lock file beside the registry is written: a link planted at its place (or a FIFO) is never
// written through, and no run goes on without its lock.
TEST_F(RunEnds, ALockFileThatIsNotAFileIsLeftAloneAndRefusesTheRun) {
  WriteFile(Path("site/a.html"), "<p>A page</p>");
  WriteFile(Path("victim.txt"), "keep\n");
  const fs::path lock = Registry() + ".lock";
  for (const char* kind : {"link", "fifo"}) {
    fs::remove(lock);
    if (kind == std::string("link"))
      fs::create_symlink(Path("victim.txt"), lock);
    else
      ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    for (const char* input : {"page.html", "site"}) {
      ProgramResult result = Run({"translate", input, "--out-dir", "out"});
      EXPECT_EQ(result.status, 3) << kind << " " << input << "\n" << result.err;
      EXPECT_NE(result.err.find("lock file " + lock.string()), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(Path("out/page.html")) || fs::exists(Path("out/a.html"))) << kind << " " << input;
    }
  }
  EXPECT_EQ(ReadFile(Path("victim.txt")), "keep\n");
}

TEST_F(RunEnds, AStopIsSaidOnceHoweverThePagesWereGiven) {
  WriteFile(Path("site/page.html"), "<p>Text</p>");
  for (const std::vector<std::string>& pages : {std::vector<std::string>{"page.html"}, {"site"}}) {
    ProgramResult result = RunSlow([](pid_t pid) { kill(pid, SIGINT); }, pages);
    EXPECT_EQ(result.status, 4) << result.err;
    size_t first = result.err.find("press Ctrl-C again");
    ASSERT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("press Ctrl-C again", first + 1), std::string::npos) << result.err;
  }
}

// A log reader that goes away: the run goes on without its messages, writes its pages, leaves
// Busy as it found it and ends as any stream error ends it; the next run of a folder translates.
TEST_F(RunEnds, AClosedPipeOnStandardErrorIsAnOutputErrorThatLeavesNoBusy) {
  WriteFile(Path("other.html"), "<p>Other</p>");
  ProgramResult result = RunShell(
      "(sleep 0.3; \"$ORVHTML\" translate page.html other.html --out-dir out --progress plain) 2>&1 | true; "
      "echo ${PIPESTATUS[0]}");
  EXPECT_EQ(result.out, "3\n") << result.err;
  EXPECT_TRUE(fs::exists(Path("out/page.html")));
  EXPECT_TRUE(fs::exists(Path("out/other.html")));
  EXPECT_EQ(Busy(), "0\n");
  WriteFile(Path("site/a.html"), "<p>A</p>");
  ProgramResult next = Run({"translate", "site", "--out-dir", "site-out"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(fs::exists(Path("site-out/a.html")));
}

TEST_F(Orvhtml, StandardStreamErrorsAreErrorsWithTheirCause) {
  WriteFile(Path("page.html"), "<p>Hello</p>");
  ASSERT_EQ(Run({"register"}).status, 0);
  struct Case {
    const char* commandLine;
    const char* message;
  };
  // RunProgram by itself gives a child three working pipes, so shell redirections make the odd
  // streams: <&- and >&- close a descriptor, < . opens the working folder, and every write to
  // /dev/full fails for lack of space.
  const Case cases[] = {
      {"\"$ORVHTML\" translate - -o - <&-", "standard input is closed"},
      {"\"$ORVHTML\" translate - -o - < .", "standard input is a folder"},
      {"\"$ORVHTML\" translate page.html -o - >&-", "standard output is closed"},
      {"\"$ORVHTML\" translate page.html -o - > /dev/full", "No space left on device"},
      {"\"$ORVHTML\" text hello > /dev/full", "No space left on device"},
      {"\"$ORVHTML\" text hello >&-", "standard output is closed"},
      {"\"$ORVHTML\" text < .", "standard input is a folder"},
      {"\"$ORVHTML\" text <&-", "standard input is closed"},
  };
  for (const Case& c : cases) {
    ProgramResult result = RunShell(c.commandLine);
    EXPECT_EQ(result.status, 3) << c.commandLine << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.commandLine << "\n" << result.err;
  }
}

TEST_F(Orvhtml, TextKeepsWhatFollowsANulByte) {
  ProgramResult result = RunShell("printf 'one\\0two\\n' | \"$ORVHTML\" text");
  ASSERT_EQ(result.status, 0) << result.err;
  // The length is passed because a string built from the literal alone would end at the NUL.
  // sizeof counts the embedded NUL and the closing one; the - 1 drops the latter.
  EXPECT_EQ(result.out, std::string("[öñë]\0[ţŵö]\n", sizeof "[öñë]\0[ţŵö]\n" - 1));
}

TEST_F(Orvhtml, ReadsPagesThatGiveNoSizeToTheirEnd) {
  // A process substitution, a FIFO and a /proc file: none has a size before it is read.
  ASSERT_EQ(Run({"register"}).status, 0);
  const char* commandLines[] = {
      "\"$ORVHTML\" translate <(printf '<p>Hello</p>') -o out.html -q",
      "mkfifo fifo && { printf '<p>Hello</p>' > fifo & } && \"$ORVHTML\" translate fifo -o out.html -q",
      // The command line is all paths and options, which are kept unless told otherwise.
      "\"$ORVHTML\" translate /proc/self/cmdline -o out.html -q --translate-identifiers",
  };
  for (const char* commandLine : commandLines) {
    fs::remove(Path("out.html"));
    ProgramResult result = RunShell(commandLine);
    ASSERT_EQ(result.status, 0) << commandLine << "\n" << result.err;
    EXPECT_NE(ReadFile(Path("out.html")).find("["), std::string::npos) << commandLine;
  }
}

TEST_F(Orvhtml, RefusesAnEmptyPageNameAndTimeoutsOutsideTheirLimits) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"translate", "", "-o", "x.html"}, "an empty page name"},
      {{"translate", "p.html", "-o", "x.html", "--timeout", "0.0004"}, "--timeout takes seconds from 0.001 to 86400"},
      {{"translate", "p.html", "-o", "x.html", "--timeout", "90000"}, "--timeout takes seconds from 0.001 to 86400"},
      {{"text", "--timeout", "0", "x"}, "--timeout takes seconds from 0.001 to 86400"},
      // Options a single page's run has no use for are still held to their limits.
      {{"translate", "p.html", "-o", "x.html", "--jobs", "0"}, "--jobs takes a number of pages from 1"},
      {{"translate", "p.html", "-o", "x.html", "--page-timeout", "-5"}, "--page-timeout takes seconds from 0.1"},
      // An Apertium pair translates between its own two languages only (the engine is never started).
      {{"translate", "p.html", "-o", "x.html", "--engine", "apertium:eng-spa", "--to", "fr"},
       "--to fr is not a language of the Apertium pair eng-spa (en to es)"},
      {{"translate", "p.html", "-o", "x.html", "--engine", "apertium:eng-spa", "--from", "de"},
       "--from de is not a language of the Apertium pair"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(Orvhtml, ExplainsARegistryFileThatIsNotOneAndHowToMendIt) {
  WriteFile(Path("registry.db"), "this is not a database at all, but it is long enough to be looked at by SQLite....");
  WriteFile(Path("page.html"), "<p>x</p>");
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"settings", "list"}, {"translate", "page.html", "-o", "out.html"}}) {
    ProgramResult result = Run(arguments);
    EXPECT_NE(result.status, 0) << arguments[0];
    EXPECT_NE(result.err.find("is not a registry of this program"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("move it away to start afresh"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("0x8007"), std::string::npos) << result.err;
  }
}

TEST_F(Orvhtml, ARegistryThatMayNotBeWrittenServesRunsThatNeedNoWrite) {
  WriteFile(Path("page.html"), "<p>Hello</p>");
  ASSERT_EQ(Run({"translate", "page.html", "-o", "first.html", "-q"}).status, 0);
  // Immutable even for root; undone however the test ends.
  auto immutable = [&](bool on) {
    return std::system(("chattr " + std::string(on ? "+i " : "-i ") + folder_.string() + "/registry.db* " +
                        folder_.string() + " 2>/dev/null")
                           .c_str()) == 0;
  };
  struct Undo {
    std::function<void()> undo;
    ~Undo() { undo(); }
  } undo{[&] { immutable(false); }};
  // As the runs leave it, with its WAL files, and as a read-only medium holds it: without them,
  // which SQLite cannot make there.
  for (bool walFiles : {true, false}) {
    SCOPED_TRACE(walFiles ? "with its WAL files" : "without WAL files");
    if (!walFiles) {
      ASSERT_EQ(std::system(("python3 -c \"import sqlite3; sqlite3.connect('" + Registry() +
                             "').execute('PRAGMA wal_checkpoint(TRUNCATE)')\"")
                                .c_str()),
                0);
      ASSERT_FALSE(fs::exists(Registry() + "-shm"));
    }
    if (!immutable(true)) GTEST_SKIP() << "chattr +i is not available here";
    fs::path outside = fs::temp_directory_path() / ("orvhtml-ro-" + std::to_string(getpid()) + ".html");
    ProgramResult list = Run({"settings", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("QuickMode  0"), std::string::npos) << list.out;
    ProgramResult run = Run({"translate", "page.html", "-o", outside.string(), "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadFile(outside).find("[Ĥëļļö]"), std::string::npos);
    // The component's box for its failed Busy write is explained by the write's status.
    EXPECT_NE(run.err.find("(that is: a host setting could not be written;"), std::string::npos) << run.err;
    fs::remove(outside);
    ProgramResult set = Run({"settings", "set", "Busy", "0"});
    EXPECT_EQ(set.status, 3);
    EXPECT_NE(set.err.find("cannot be written"), std::string::npos) << set.err;
    ProgramResult otherMode = Run({"translate", "page.html", "-o", outside.string(), "--mode", "quick"});
    EXPECT_EQ(otherMode.status, 3);
    EXPECT_NE(otherMode.err.find("QuickMode 1 for --mode quick"), std::string::npos) << otherMode.err;
    immutable(false);
  }
}

}  // namespace

namespace {

TEST_F(Orvhtml, RefusesPagesThatWouldNeedMoreMemoryThanTheRunMayTake) {
  std::string body;
  while (body.size() < 200000) body += "<p>Some paragraph text.</p>";
  WriteFile(Path("big.html"), "<html><body>" + body + "</body></html>");
  WriteFile(Path("framed.html"), "<p>Small</p><iframe src='big.html'></iframe>");
  WriteFile(Path("small.html"), "<p>Small</p>");

  ProgramResult refused = Run({"translate", "big.html", "small.html", "--out-dir", "out", "--max-memory", "10M", "-q"});
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_NE(refused.err.find("big.html: 195.4 KB: translating it in structured mode would take about"),
            std::string::npos)
      << refused.err;
  // A document and, while it is saved, the second tree of the check: 116 bytes a byte.
  EXPECT_NE(refused.err.find("--max-memory allows 10.0 MB; pages up to 88.3 KB fit"), std::string::npos) << refused.err;
  EXPECT_EQ(orvtest::FilesUnder(Path("out")), std::vector<std::string>{"small.html"})
      << "the page that fits is translated";

  // A frame is known only when it is opened: it is left out, and the page says why.
  ProgramResult frame = Run({"translate", "framed.html", "-o", "framed-out.html", "--max-memory", "10M"});
  EXPECT_EQ(frame.status, 0) << frame.err;
  EXPECT_NE(frame.err.find("larger than the limit of 88.3 KB; not opened; --max-memory SIZE sets"), std::string::npos)
      << frame.err;

  // A site run shares the limit among its workers.
  WriteFile(Path("site/big.html"), ReadFile(Path("big.html")));
  WriteFile(Path("site/small.html"), "<p>Small</p>");
  ProgramResult site = Run({"translate", "site", "--out-dir", "site-out", "--max-memory", "20M", "--jobs", "2"});
  EXPECT_EQ(site.status, 3) << site.err;
  EXPECT_NE(site.err.find("its share of what the run may take with --jobs 2"), std::string::npos) << site.err;
  EXPECT_TRUE(fs::exists(Path("site-out/small.html")));
  EXPECT_FALSE(fs::exists(Path("site-out/big.html")));

  EXPECT_EQ(Run({"translate", "big.html", "-o", "big-out.html", "--max-memory", "100M", "-q"}).status, 0);
  ProgramResult usage = Run({"translate", "big.html", "-o", "x.html", "--max-memory", "lots"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("--max-memory takes a size"), std::string::npos) << usage.err;
}

}  // namespace

namespace {

TEST_F(Orvhtml, RunsStartedTogetherOnAFreshRegistryEachTranslateOrSayBusy) {
  // First use registers the component in every one of them at once, and all pass the Busy test
  // together; each must end translated, or refused as Busy, never with a registry failure.
  WriteFile(Path("page.html"), "<p>Hello</p>");
  // Each run keeps its errors in a file of its own, printed only after all six have ended, so that
  // messages of different runs do not mix.
  ProgramResult result = RunShell(
      "for i in 1 2 3 4 5 6; do ( \"$ORVHTML\" translate page.html -o out$i.html -q 2>err$i; echo \"status $?\" ) & "
      "done; wait; cat err*");
  int translated = 0;
  for (size_t at = result.out.find("status "); at != std::string::npos; at = result.out.find("status ", at + 1)) {
    // "status " is 7 characters long, so this is the first digit of the exit status.
    char status = result.out[at + 7];
    EXPECT_TRUE(status == '0' || status == '5') << result.out;
    translated += status == '0';
  }
  // Without this, six refusals would pass the test.
  EXPECT_GE(translated, 1) << result.out;
  EXPECT_EQ(result.out.find("0x8007"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("the component did not run"), std::string::npos) << result.out;
  for (size_t at = result.out.find("refused"); at != std::string::npos; at = result.out.find("refused", at + 1)) {
    // 36 is the length of the expected text, which stops inside "another run"; the two must be
    // changed together.
    EXPECT_EQ(result.out.compare(at, 36, "refused: the host setting Busy: anot"), 0) << result.out;
  }
}

TEST_F(Orvhtml, ARunThatTakesMoreMemoryThanItMayIsEndedWithoutOutput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "skipped: under the address sanitizer the program's memory is mostly the sanitizer's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "skipped: under the address sanitizer the program's memory is mostly the sanitizer's";
#endif
#endif
  // Many small elements: a page of 250 KB that the estimate lets in under 30 MB, and that takes
  // about twice that.
  std::string page = "<html><body><p>";
  for (int i = 0; i < 18000; ++i) page += "<b>w" + std::to_string(i) + "</b> ";
  WriteFile(Path("formatted.html"), page + "</p></body></html>");
  ProgramResult ended = Run({"translate", "formatted.html", "-o", "out.html", "--max-memory", "30M", "-q"});
  EXPECT_EQ(ended.status, 3) << ended.err;
  EXPECT_NE(ended.err.find("more than the 30.0 MB it may take: ended; no output written"), std::string::npos)
      << ended.err;
  EXPECT_FALSE(fs::exists(Path("out.html")));
}

}  // namespace
