// orvhtml with engine programs that fail, run as a user would: a text that fails alone keeps
// its source and the page goes on; an engine that cannot work, or stops answering, is given up;
// the closing message counts what stayed untranslated; the engine's own voice is heard.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/host/run_program.h"
#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using orvtest::ProgramResult;
using orvtest::ProgramRun;

// Upper-cases every text, logs each request's text to requests.log, and misbehaves on texts
// holding "reject" in the way its first argument names.
constexpr char kEngine[] = R"(#!/usr/bin/env python3
import json, os, sys, time
how = sys.argv[1] if len(sys.argv) > 1 else ""
print("engine ready", file=sys.stderr, flush=True)
for line in sys.stdin:
    request = json.loads(line)
    text = request["text"]
    with open("requests.log", "a") as log:
        log.write(text + "\n")
    answer = {"text": text.upper()}
    if "runs" in request:
        answer["runs"] = [{"start": r["start"], "length": r["length"]} for r in request["runs"]]
    if "reject" in text:
        if how == "error":
            answer = {"error": "this text is refused"}
        elif how == "runs" and "runs" in answer:
            answer["runs"][0]["length"] = 1
        elif how == "slow" and not os.path.exists("slept"):
            open("slept", "w").close()
            time.sleep(30)
    print(json.dumps(answer), flush=True)
)";

// Five texts: the first and fourth plain, the others with formatted parts.
constexpr char kPage[] =
    "<html><body><p>First text</p><p>Second <b>bold</b> text</p><p>Please <b>reject</b> this</p>"
    "<p>Fourth text</p><p>Fifth <i>one</i></p></body></html>";

// Every test gets a folder holding page.html and an executable engine.py. The engine writes
// requests.log and slept by relative name and the tests look for them in folder_, so runs have to
// start with that folder as their working folder.
class EngineFailures : public orvtest::InTemporaryFolder {
 protected:
  void SetUp() override {
    Write("engine.py", kEngine);
    // A file made by ofstream has no execute permission, and the tests start the engine directly
    // as ./engine.py, through its #! line.
    fs::permissions(folder_ / "engine.py", fs::perms::owner_all);
    Write("page.html", kPage);
  }

  // The stream is a temporary, so the file is flushed and closed when the statement ends, and a
  // script written here can be run by the next line. An existing file is replaced. Folders are not
  // created, so a caller that writes into one has to make it first.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // A file that is missing or empty comes back as an empty string, with no error raised.
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Kept apart from Run so that a test can still change the run before it starts, as the Ctrl-C
  // test does by setting onStart.
  ProgramRun Command(const std::vector<std::string>& arguments) const {
    return orvtest::OrvhtmlRun(folder_.string(), arguments);
  }
  ProgramResult Run(std::vector<std::string> arguments) { return orvtest::RunProgram(Command(std::move(arguments))); }
};

// The third of the five texts holds "reject", so in each case one text fails with two before it
// and two after it. The later two must still come back upper-cased, and the run ends with status 6
// although the page is written.
TEST_F(EngineFailures, ATextThatFailsAloneKeepsItsSourceAndThePageGoesOn) {
  struct Case {
    const char* how;
    const char* reason;
  };
  // The reasons follow from what kEngine does. With "runs", the first run of "PLEASE REJECT THIS"
  // should have length 7 ("PLEASE ") and is cut to 1, so the runs no longer add up to the 18
  // characters. With "slow", the engine sleeps 30 s against a limit of 3 s, which the message
  // gives as 3000 ms.
  const Case cases[] = {
      {"error", "this text is refused"},
      {"runs", "result run 0 (start 0, length 1) does not cover the whole translation"},
      {"slow", "no answer within 3000 ms"},  // the program is started afresh for the next text
  };
  for (const Case& c : cases) {
    // The engine sleeps only while this marker is absent, so the slow case has to start without
    // it. Removing a file that is not there is no error.
    fs::remove(folder_ / "slept");
    // What follows the program's name in the engine option reaches the script as its first
    // argument and picks the misbehaviour.
    ProgramResult result = Run({"translate", "page.html", "-o", "out.html", "-q", "--timeout", "3", "--engine",
                                std::string("command:./engine.py ") + c.how});
    EXPECT_EQ(result.status, 6) << c.how << "\n" << result.err;
    std::string out = Read("out.html");
    for (const char* translated : {"<p>FIRST TEXT</p>", "<p>SECOND <b>BOLD</b>", "<p>Please <b>reject</b>",
                                   "<p>FOURTH TEXT</p>", "<p>FIFTH <i>ONE</i></p>"}) {
      EXPECT_NE(out.find(translated), std::string::npos) << c.how << ": " << translated << "\n" << out;
    }
    // In the slow case the engine would answer a second request for this text at once, because
    // slept then exists. The upper-case word would show that such an answer had been used.
    EXPECT_EQ(out.find("REJECT"), std::string::npos) << c.how << "\n" << out;
    EXPECT_NE(result.err.find("1 of 5 texts given to the engine stayed untranslated"), std::string::npos)
        << c.how << "\n"
        << result.err;
    // The whole line is expected in one piece: the source text without its formatting, the command
    // with its argument, then the reason. For "error" it reads: "Please reject this": engine
    // program "./engine.py error": this text is refused.
    EXPECT_NE(result.err.find("\"Please reject this\": engine program \"./engine.py " + std::string(c.how) +
                              "\": " + c.reason),
              std::string::npos)
        << c.how << "\n"
        << result.err;
  }
}

TEST_F(EngineFailures, ASiteRunCountsTheTextsEachPageKeptAndSaysWhy) {
  fs::create_directories(folder_ / "site");
  fs::rename(folder_ / "page.html", folder_ / "site/a.html");
  // The second page differs in one word of the same length, so its five texts all succeed and the
  // failure belongs to a.html alone.
  std::string other = kPage;
  other.replace(other.find("reject"), 6, "accept");
  Write("site/b.html", other);
  ProgramResult result = Run(
      {"translate", "site", "--out-dir", "out", "--engine", "command:" + (folder_ / "engine.py").string() + " error"});
  EXPECT_EQ(result.status, 6) << result.err;
  EXPECT_NE(result.err.find("a.html: 1 of 5 texts given to the engine stayed untranslated"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("a.html:   \"Please reject this\""), std::string::npos) << result.err;
  // Four of the five texts are the same on both pages, and the count is still 5 + 5 = 10.
  EXPECT_NE(result.err.find("10 texts sent to the engine, 1 failed"), std::string::npos) << result.err;
  EXPECT_NE(Read("out/a.html").find("<p>FOURTH TEXT</p>"), std::string::npos);
}

// Without an argument the engine translates the "reject" text too, so the run succeeds. Comparing
// the whole of standard error shows that --quiet silences the program's own messages but not the
// engine's line.
TEST_F(EngineFailures, TheEnginesStandardErrorIsPassedOnWithItsNameEvenWhenQuiet) {
  ProgramResult result =
      Run({"translate", "page.html", "-o", "out.html", "--quiet", "--engine", "command:./engine.py"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "command:./engine.py: engine ready\n");
}

// Streamed or not, every line the engine writes is shown, whole, and a control character in it
// reaches the terminal only as its code.
TEST_F(EngineFailures, TheEnginesStandardErrorIsShownWholeAndInertWhenStreaming) {
  // The shell's printf turns \033 and \007 into the real ESC and BEL bytes. exec then puts the
  // Python engine in the script's place, on the same pipes, so both voices come from one engine
  // command.
  Write("noisy", "#!/bin/sh\nprintf 'ready \\033]0;retitled\\007\\n  second line\\n' >&2\nexec ./engine.py\n");
  fs::permissions(folder_ / "noisy", fs::perms::owner_all);
  // A set, because two engine processes may each write these lines, in an order that is not fixed.
  // The second line keeps its own two leading spaces after the one that follows the name.
  const std::set<std::string> expected = {"command:./noisy: ready \\x1B]0;retitled\\x07",
                                          "command:./noisy:   second line", "command:./noisy: engine ready"};
  for (const char* stream : {"--no-prefetch", "--prefetch", "--engine-procs=2"}) {
    ProgramResult result =
        Run({"translate", "page.html", "-o", "out.html", "-q", "--no-memory", stream, "--engine", "command:./noisy"});
    EXPECT_EQ(result.status, 0) << stream << "\n" << result.err;
    std::set<std::string> lines;
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);) lines.insert(line);
    EXPECT_EQ(lines, expected) << stream << "\n" << result.err;
  }
}

// The script reads a request and sleeps without answering, so each call runs into the timeout.
// Three calls of 0.2 s take about 0.6 s. The 8 s bound leaves room for starting and stopping, yet
// fails if the run waits out even one 60 s sleep.
TEST_F(EngineFailures, AnEngineThatStopsAnsweringIsGivenUpAndThePageIsKept) {
  Write("mute", "#!/bin/sh\nwhile read line; do sleep 60; done\n");
  fs::permissions(folder_ / "mute", fs::perms::owner_all);
  for (const char* mode : {"structured", "quick"}) {
    auto started = std::chrono::steady_clock::now();
    ProgramResult result = Run({"translate", "page.html", "-o", "out.html", "-q", "--mode", mode, "--timeout", "0.2",
                                "--engine", "command:./mute"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8)) << mode;
    EXPECT_EQ(result.status, 6) << mode << "\n" << result.err;
    EXPECT_NE(result.err.find("given up after 3 calls in a row got no answer in time"), std::string::npos)
        << mode << "\n"
        << result.err;
    std::string out = Read("out.html");
    EXPECT_NE(out.find("<p>First text</p>"), std::string::npos) << mode << "\n" << out;
    EXPECT_NE(out.find("<p>Fourth text</p>"), std::string::npos) << mode << "\n" << out;
  }
}

TEST_F(EngineFailures, AnEngineProgramThatCannotStartFailsAtOnce) {
  ProgramResult result = Run({"translate", "page.html", "-o", "out.html", "-q", "--engine", "command:./missing"});
  EXPECT_EQ(result.status, 6) << result.err;
  EXPECT_NE(result.err.find("engine program \"./missing\": it cannot be started"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("not found"), std::string::npos) << result.err;
  // Given up after the first text; the first formatted text then ends the page's walk.
  EXPECT_NE(result.err.find("2 of 2 texts given"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the engine stopped working"), std::string::npos) << result.err;
  EXPECT_EQ(Read("out.html").find("FIRST"), std::string::npos);
}

// The attribute is sent decoded in both modes; the body text differs. In quick mode the engine
// gets "A &amp; B" and returns "A &AMP; B", and the page must still hold the lower-case reference.
// The log also fixes the order: quick mode sends the attribute first, structured mode the body
// text.
TEST_F(EngineFailures, QuickModeSendsBodyTextsWithTheirEntityReferencesAndStructuredModeDecodedText) {
  Write("amp.html", "<html><body><p title='X &amp; Y'>A &amp; B</p></body></html>");
  ASSERT_EQ(
      Run({"translate", "amp.html", "-o", "quick.html", "-q", "--mode", "quick", "--engine", "command:./engine.py"})
          .status,
      0);
  EXPECT_EQ(Read("requests.log"), "X & Y\nA &amp; B\n");
  EXPECT_NE(Read("quick.html").find("<p title=\"X &amp; Y\">A &amp; B</p>"), std::string::npos) << Read("quick.html");
  // The engine appends to its log, so the first run's lines would otherwise stand before the
  // second's.
  fs::remove(folder_ / "requests.log");
  ASSERT_EQ(Run({"translate", "amp.html", "-o", "structured.html", "-q", "--engine", "command:./engine.py"}).status, 0);
  EXPECT_EQ(Read("requests.log"), "A & B\nX & Y\n");
}

TEST_F(EngineFailures, TheEnginesHelpersDoNotOutliveAnInterruptedRun) {
  // The engine starts a helper that keeps its pipes open, and writes the helper's pid; it then
  // takes long over every text, so that Ctrl-C comes in the middle of a call.
  Write("holder", "#!/bin/sh\nsleep 300 &\necho $! > helper.pid\nwhile read line; do touch in-call; sleep 30; done\n");
  fs::permissions(folder_ / "holder", fs::perms::owner_all);
  ProgramRun run = Command({"translate", "page.html", "-o", "out.html", "-q", "--engine", "command:./holder"});
  std::thread interrupter;
  fs::path marker = folder_ / "in-call";
  // The inner thread copies pid and marker because it goes on after this callback has returned. It
  // waits up to 1000 × 10 ms = 10 s for the engine to be inside a call, then sends SIGINT in
  // either case.
  run.onStart = [&](pid_t pid) {
    interrupter = std::thread([pid, marker] {
      for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid, SIGINT);
    });
  };
  ProgramResult result = orvtest::RunProgram(run);
  // A thread that is still joinable when destroyed ends the whole test program, so the join comes
  // before the checks.
  interrupter.join();
  EXPECT_EQ(result.status, 4) << result.err;
  // The script writes helper.pid before it reads its first request, so once in-call exists the pid
  // is there to read. stoi stops at the line end that echo adds.
  pid_t helper = std::stoi(Read("helper.pid"));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    // Signal 0 delivers nothing and only asks whether the process exists. The helper gets up to
    // 200 × 10 ms = 2 s to go, since its end may come shortly after the run's.
    gone = kill(helper, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the helper " << helper << " is still running";
  // Keeps a failed check from leaving the 300 s sleep behind on the machine.
  if (!gone) kill(helper, SIGKILL);
}

}  // namespace
