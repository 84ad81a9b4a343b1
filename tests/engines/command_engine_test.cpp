// The command engine with a well-behaved program (the bundled example) and misbehaving ones.
#include "engines/command_engine.h"

#include <gtest/gtest.h>
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <fstream>

namespace {

using engines::CommandEngine;
using engines::FormattedText;
using engines::RunValues;
using namespace std::chrono_literals;

// The programs are scripts written into the test's folder and handed to the engine by path, so a
// test controls exactly what comes back on the pipes. The two static helpers hide the COM strings
// and run lists and return the status beside the result, since several tests check what a failed
// call leaves in it.
class CommandEngineTest : public orvtest::InTemporaryFolder {
 protected:
  // A program made of `script` (run by /bin/sh unless it starts with #!).
  std::string Program(const std::string& name, const std::string& script) {
    std::filesystem::path path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run; Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  static HRESULT Translate(CommandEngine* engine, const std::u16string& text, std::u16string& translation) {
    Bstr answer;
    HRESULT status = engine->TranslateString(Bstr(text).Get(), answer.Out());
    // Copied whatever the status, because a failed call is expected to hand the source text back.
    translation = answer.Str();
    return status;
  }
  static HRESULT TranslateRuns(CommandEngine* engine, const FormattedText& source, FormattedText& result) {
    ComPtr<engines::RunList> list = engines::RunList::Make(source.text, source.runs);
    ComPtr<IFormatRunList> answer;
    HRESULT status = engine->TranslateRuns(list.Get(), answer.Out());
    // When the engine gives no list, result keeps what the caller had in it, which matters to
    // tests that use one result for several calls.
    if (answer) engines::ReadRunList(answer.Get(), result.text, result.runs);
    return status;
  }
};

TEST_F(CommandEngineTest, TheExampleProgramTranslatesTextsAndRunsInCharacters) {
  ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(ORV_EXAMPLE_ENGINE, 10s);
  std::u16string translation;
  ASSERT_EQ(Translate(engine.Get(), u"caf\u00e9 au lait", translation), S_OK) << engine->LastError();
  EXPECT_EQ(translation, u"CAF\u00c9 AU LAIT");
  // A character outside the BMP: offsets go out in characters and come back in UTF-16 units.
  FormattedText result;
  // The emoji takes two UTF-16 units, so the text is 10 units but 9 characters long, and "red"
  // starts at unit 3 but character 2. An offset left unconverted in either direction would move
  // the second run by one.
  ASSERT_EQ(TranslateRuns(engine.Get(), {u"\U0001F600 red car", {{0, 10, 7, 0, -1, 1}, {3, 3, 8, 1, 0, 0}}}, result),
            S_OK)
      << engine->LastError();
  EXPECT_EQ(result.text, u"\U0001F600 RED CAR");
  // Style, index, parent and childCount must survive as well as the offsets, hence the distinct
  // styles 7 and 8.
  EXPECT_EQ(result.runs, (std::vector<RunValues>{{0, 10, 7, 0, -1, 1}, {3, 3, 8, 1, 0, 0}}));
  // One program serves both calls, the one for plain text and the one with runs.
  EXPECT_EQ(engine->ProgramsStarted(), 1);
}

TEST_F(CommandEngineTest, MisbehavingProgramsFailTheTextWithAMessageAndNothingHangs) {
  struct Case {
    // Also the script's file name, which the error message has to contain.
    const char* name;
    std::string script;
    bool withRuns;
    const char* message;
  };
  // The cases with runs send two, so one or three coming back are refused. In "out-of-range" the
  // second run would end at 2 + 5 = 7 in a text of 3 characters. "short-run-0" has the right count
  // and offsets that fit, but its run 0 covers 1 character of 3. "endless" writes 20,000,000
  // letters without a line end, so waiting for a complete line would not stop it.
  const Case cases[] = {
      {"exits", "#!/bin/sh\necho 'no more' >&2\nexit 3\n", false, "(exit status 3): no more"},
      {"garbage", "#!/bin/sh\nwhile read line; do echo 'this is not json'; done\n", false, "not a JSON object"},
      {"no-text", "#!/bin/sh\nwhile read line; do echo '{\"txt\": 1}'; done\n", false, "no \"text\" string"},
      {"slow", "#!/bin/sh\nsleep 30\n", false, "no answer within 300 ms"},
      // Its helper, in a session of its own, keeps the pipes open: the call ends with the program.
      {"leaves-a-helper", "#!/bin/sh\nsetsid sleep 10 &\necho 'no more' >&2\nexit 3\n", false,
       "(exit status 3): no more"},
      {"chatty", "#!/bin/sh\nwhile read line; do printf '{\"text\": \"a\"}\\n{\"text\": \"b\"}\\n'; done\n", false,
       "more than one line"},
      {"own-error", "#!/bin/sh\nwhile read line; do echo '{\"error\": \"quota used up\"}'; done\n", false,
       "quota used up"},
      {"no-runs", "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\"}'; done\n", true, "no \"runs\" list"},
      {"few-runs",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}]}'; done\n",
       true, "1 runs for 2 runs sent"},
      {"many-runs",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}, "
       "{\"start\": 0, \"length\": 1}, {\"start\": 1, \"length\": 1}]}'; done\n",
       true, "3 runs for 2 runs sent"},
      {"out-of-range",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}, "
       "{\"start\": 2, \"length\": 5}]}'; done\n",
       true, "does not fit a text of 3 characters"},
      {"negative",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}, "
       "{\"start\": -1, \"length\": 1}]}'; done\n",
       true, "does not fit"},
      {"short-run-0",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 1}, "
       "{\"start\": 0, \"length\": 1}]}'; done\n",
       true, "does not cover the whole translation"},
      {"endless",
       "#!/usr/bin/env python3\nimport sys\nfor line in sys.stdin:\n  sys.stdout.write('{\"text\": \"' + 'x' * "
       "20000000)\n  sys.stdout.flush()\n",
       false, "far longer than any translation"},
  };
  for (const Case& c : cases) {
    // The endless answer is cut short by its length, and the helper's program ends, whatever the
    // time allowed.
    const std::string name = c.name;
    // 20 s is well over the 5 s checked at the end of the loop, so these two cases pass only if
    // something other than the timeout ends the call.
    auto timeout = name == "endless" || name == "leaves-a-helper" ? 20s : std::chrono::milliseconds(300);
    ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(Program(c.name, c.script), timeout);
    auto started = std::chrono::steady_clock::now();
    HRESULT status;
    if (c.withRuns) {
      // The text keeps its source and runs, and the call succeeds, so that the page goes on.
      FormattedText result;
      status = TranslateRuns(engine.Get(), {u"the car", {{0, 7, 0, 0, -1, 1}, {4, 3, 0, 1, 0, 0}}}, result);
      EXPECT_EQ(status, S_OK) << c.name;
      EXPECT_EQ(result.text, u"the car") << c.name;
      EXPECT_EQ(result.runs, (std::vector<RunValues>{{0, 7, 0, 0, -1, 1}, {4, 3, 0, 1, 0, 0}})) << c.name;
    } else {
      std::u16string translation;
      status = Translate(engine.Get(), u"the car", translation);
      // Without runs the failure is in the status itself; with runs it shows only in the engine's
      // count and last error.
      EXPECT_TRUE(FAILED(status)) << c.name;
      EXPECT_EQ(translation, u"the car") << c.name;  // the text is kept
    }
    EXPECT_EQ(engine->FailedCalls(), 1) << c.name;
    // A single failure is not enough to give the engine up, even when the program has never
    // answered properly.
    EXPECT_FALSE(engine->GivenUp()) << c.name;
    EXPECT_NE(engine->LastError().find(c.message), std::string::npos) << c.name << ": " << engine->LastError();
    EXPECT_NE(engine->LastError().find(c.name), std::string::npos) << c.name << ": the message names the program";
    // The scripts' sleeps of 30 s and 10 s both exceed this limit, so waiting for the slow program
    // or for the helper's end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
  }
}

// After an answer outside the protocol the program's next lines cannot be trusted, so the next
// call starts it afresh; an error it reports for one text keeps it running.
TEST_F(CommandEngineTest, AProgramThatAnswersOutsideTheProtocolIsStartedAfresh) {
  struct Case {
    const char* name;
    // Pasted between single quotes in the shell script, so it must not contain one.
    const char* firstAnswer;
    bool withRuns;
    int programsStarted;  // after two calls
  };
  const Case cases[] = {
      {"garbage-once", "not json", false, 2},
      {"no-text-once", "{\"txt\": 1}", false, 2},
      {"no-runs-once", "{\"text\": \"abc\"}", true, 2},
      {"own-error-once", "{\"error\": \"quota used up\"}", false, 1},
  };
  for (const Case& c : cases) {
    // The counter n lives in the shell process, so a fresh program starts again from 0 and gives
    // the bad answer once more. A program that was kept reaches n = 2 and answers "ok".
    const std::string script =
        std::string("#!/bin/sh\nn=0\nwhile read line; do n=$((n+1)); if [ $n = 1 ]; then echo '") + c.firstAnswer +
        "'; else echo '{\"text\": \"ok\"}'; fi; done\n";
    ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(Program(c.name, script), 2s);
    // The second call is what reveals a restart: the count goes to 2 if the first answer got the
    // program stopped, and stays at 1 for an error the program reported itself.
    for (int call = 0; call < 2; ++call) {
      if (c.withRuns) {
        FormattedText result;
        TranslateRuns(engine.Get(), {u"the car", {{0, 7, 0, 0, -1, 1}, {4, 3, 0, 1, 0, 0}}}, result);
      } else {
        std::u16string translation;
        Translate(engine.Get(), u"the car", translation);
      }
    }
    EXPECT_EQ(engine->ProgramsStarted(), c.programsStarted) << c.name << ": " << engine->LastError();
  }
}

TEST_F(CommandEngineTest, AProgramThatDiedIsStartedAgainOnTheNextCall) {
  // Answers once, then exits: every other call restarts it.
  std::string program = Program("once", "#!/bin/sh\nread line\necho '{\"text\": \"fine\"}'\n");
  ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(program, 2s);
  std::u16string translation;
  EXPECT_EQ(Translate(engine.Get(), u"a", translation), S_OK);
  EXPECT_EQ(translation, u"fine");
  // The program has exited after its one answer, and the text that meets this fails instead of
  // being sent again to a new program.
  EXPECT_TRUE(FAILED(Translate(engine.Get(), u"b", translation)));
  EXPECT_EQ(Translate(engine.Get(), u"c", translation), S_OK);
  // "a" started the first program and "c" the second; "b" started none.
  EXPECT_EQ(engine->ProgramsStarted(), 2);

  // A timeout stops the program; the next text starts it afresh and is translated.
  std::string slowOnce =
      Program("slow-once",
              "#!/bin/sh\nif [ ! -e slept ]; then touch slept; sleep 30; fi\n"
              "while read line; do echo '{\"text\": \"ok\", \"runs\": [{\"start\": 0, \"length\": 2}]}'; done\n");
  // The cd puts the file "slept" into the test's folder, where it outlives the program. The first
  // start creates it and sleeps past the 300 ms; the second finds it and answers at once.
  ComPtr<CommandEngine> slow = engines::MakeEngine<CommandEngine>("cd " + folder_.string() + " && " + slowOnce, 300ms);
  FormattedText result;
  // With runs, a timeout still returns S_OK and the source text, so the failure is checked through
  // FailedCalls below.
  EXPECT_EQ(TranslateRuns(slow.Get(), {u"one", {{0, 3}}}, result), S_OK);
  EXPECT_EQ(result.text, u"one");
  EXPECT_EQ(TranslateRuns(slow.Get(), {u"two", {{0, 3}}}, result), S_OK);
  EXPECT_EQ(result.text, u"ok");
  EXPECT_EQ(slow->ProgramsStarted(), 2);
  EXPECT_EQ(slow->FailedCalls(), 1);
}

TEST_F(CommandEngineTest, AProgramThatCannotStartFailsTheCallAndIsGivenUp) {
  struct Case {
    const char* name;
    std::string program;
    // In effect the number of the call that gives the engine up, counted from 1: with 1 the loop
    // below makes no call, with 2 it makes one that still succeeds with its source text.
    int textsKept;  // before the engine is given up
    const char* reason;
  };
  const Case cases[] = {
      {"missing", (folder_ / "missing").string(), 1, "not found"},
      {"not executable",
       [&] {
         // Program() makes the file executable, so the execute bits are taken away afterwards.
         // Without any of them even root cannot run it, and a POSIX shell reports 126 for a
         // command it finds but cannot execute.
         std::string path = Program("plain-file", "not a program\n");
         std::filesystem::permissions(path, std::filesystem::perms::owner_read);
         return path;
       }(),
       1, "exit status 126"},
      // Never answers: the first end may be that text's fault, the second is not.
      {"broken", Program("broken", "#!/bin/sh\necho 'ImportError: no module named engine' >&2\nexit 1\n"), 2,
       "ImportError"},
  };
  for (const Case& c : cases) {
    ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(c.program, 2s);
    FormattedText result;
    for (int text = 1; text < c.textsKept; ++text) {
      EXPECT_EQ(TranslateRuns(engine.Get(), {u"one", {{0, 3}}}, result), S_OK) << c.name;
      EXPECT_EQ(result.text, u"one") << c.name;
    }
    // A call with runs fails outright here, where a failure before giving up returns S_OK and the
    // source.
    EXPECT_TRUE(FAILED(TranslateRuns(engine.Get(), {u"two", {{0, 3}}}, result))) << c.name;
    EXPECT_TRUE(engine->GivenUp()) << c.name;
    const std::string& why = engine->Tally().StoppedReason();
    EXPECT_NE(why.find("cannot be started"), std::string::npos) << c.name << ": " << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    // Given up: nothing more is started.
    std::u16string translation;
    EXPECT_TRUE(FAILED(Translate(engine.Get(), u"three", translation)));
    EXPECT_EQ(translation, u"three");
    // Checked after the call for "three", so a start made by that call would raise the count above
    // textsKept.
    EXPECT_EQ(engine->ProgramsStarted(), c.textsKept) << c.name;
  }
}

TEST_F(CommandEngineTest, PassesTheProgramsStandardErrorOnLineByLine) {
  std::string program =
      Program("talker",
              "#!/bin/sh\necho 'loading the model' >&2\nwhile read line; do printf 'one\\r\\ntwo' >&2; "
              "echo ' and a half' >&2; echo '{\"text\": \"x\"}'; done\n");
  // Each text makes the program write "one", CR, LF and "two" in one go and " and a half" with its
  // line end in another. The listener must get "one" without the CR, and "two and a half" as one
  // line although it was written in two parts.
  ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(program, 2s);
  std::vector<std::string> lines;
  // Set before the first call, so that the line written while the program loads is not missed.
  engine->SetErrorLineListener([&](const std::string& line) { lines.push_back(line); });
  std::u16string translation;
  EXPECT_EQ(Translate(engine.Get(), u"a", translation), S_OK);
  EXPECT_EQ(Translate(engine.Get(), u"b", translation), S_OK);
  // The listener refers to lines, which is declared after engine and so destroyed before it.
  // Stopping the program here keeps late output from reaching a vector that is gone.
  engine.Reset();  // what is still in the pipe comes out when the program is stopped
  // "loading the model" comes once, as one program answers both calls, followed by two lines for
  // each text.
  EXPECT_EQ(lines, (std::vector<std::string>{"loading the model", "one", "two and a half", "one", "two and a half"}));
}

}  // namespace
