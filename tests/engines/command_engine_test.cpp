// The command engine with a well-behaved program (the bundled example) and misbehaving ones.
#include "engines/command_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using engines::CommandEngine;
using engines::FormattedText;
using engines::RunValues;
using namespace std::chrono_literals;

class CommandEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-command-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A program made of `script` (run by /bin/sh unless it starts with #!).
  std::string Program(const std::string& name, const std::string& script) {
    std::filesystem::path path = folder_ / name;
    std::ofstream(path) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  static HRESULT Translate(CommandEngine* engine, const std::u16string& text, std::u16string& translation) {
    Bstr answer;
    HRESULT status = engine->TranslateString(Bstr(text).Get(), answer.Out());
    translation = answer.Str();
    return status;
  }
  static HRESULT TranslateRuns(CommandEngine* engine, const FormattedText& source, FormattedText& result) {
    ComPtr<engines::RunList> list = engines::RunList::Make(source.text, source.runs);
    ComPtr<IFormatRunList> answer;
    HRESULT status = engine->TranslateRuns(list.Get(), answer.Out());
    if (answer) engines::ReadRunList(answer.Get(), result.text, result.runs);
    return status;
  }

  std::filesystem::path folder_;
};

TEST_F(CommandEngineTest, TheExampleProgramTranslatesTextsAndRunsInCharacters) {
  ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(ORV_EXAMPLE_ENGINE, 10s);
  std::u16string translation;
  ASSERT_EQ(Translate(engine.Get(), u"caf\u00e9 au lait", translation), S_OK) << engine->LastError();
  EXPECT_EQ(translation, u"CAF\u00c9 AU LAIT");
  // A character outside the BMP: offsets go out in characters and come back in UTF-16 units.
  FormattedText result;
  ASSERT_EQ(TranslateRuns(engine.Get(), {u"\U0001F600 red car", {{0, 10, 7, 0, -1, 1}, {3, 3, 8, 1, 0, 0}}}, result), S_OK)
      << engine->LastError();
  EXPECT_EQ(result.text, u"\U0001F600 RED CAR");
  EXPECT_EQ(result.runs, (std::vector<RunValues>{{0, 10, 7, 0, -1, 1}, {3, 3, 8, 1, 0, 0}}));
  EXPECT_EQ(engine->ProgramsStarted(), 1);
}

TEST_F(CommandEngineTest, MisbehavingProgramsFailTheCallWithAMessageAndNothingHangs) {
  struct Case {
    const char* name;
    std::string script;
    bool withRuns;
    const char* message;
  };
  const Case cases[] = {
      {"exits", "#!/bin/sh\necho 'no more' >&2\nexit 3\n", false, "stopped (exit status 3): no more"},
      {"garbage", "#!/bin/sh\nwhile read line; do echo 'this is not json'; done\n", false, "not a JSON object"},
      {"no-text", "#!/bin/sh\nwhile read line; do echo '{\"txt\": 1}'; done\n", false, "no \"text\" string"},
      {"slow", "#!/bin/sh\nsleep 30\n", false, "no answer within 300 ms"},
      {"chatty", "#!/bin/sh\nwhile read line; do printf '{\"text\": \"a\"}\\n{\"text\": \"b\"}\\n'; done\n", false,
       "more than one line"},
      {"own-error", "#!/bin/sh\nwhile read line; do echo '{\"error\": \"quota used up\"}'; done\n", false,
       "quota used up"},
      {"no-runs", "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\"}'; done\n", true, "no \"runs\" list"},
      {"few-runs", "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}]}'; done\n",
       true, "1 runs for 2 runs sent"},
      {"out-of-range",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}, "
       "{\"start\": 2, \"length\": 5}]}'; done\n",
       true, "does not fit a text of 3 characters"},
      {"negative",
       "#!/bin/sh\nwhile read line; do echo '{\"text\": \"abc\", \"runs\": [{\"start\": 0, \"length\": 3}, "
       "{\"start\": -1, \"length\": 1}]}'; done\n",
       true, "does not fit"},
  };
  for (const Case& c : cases) {
    ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(Program(c.name, c.script), 300ms);
    auto started = std::chrono::steady_clock::now();
    HRESULT status;
    if (c.withRuns) {
      FormattedText result;
      status = TranslateRuns(engine.Get(), {u"the car", {{0, 7}, {4, 3}}}, result);
    } else {
      std::u16string translation;
      status = Translate(engine.Get(), u"the car", translation);
      EXPECT_EQ(translation, u"the car") << c.name;  // the text is kept
    }
    EXPECT_TRUE(FAILED(status)) << c.name;
    EXPECT_NE(engine->LastError().find(c.message), std::string::npos) << c.name << ": " << engine->LastError();
    EXPECT_NE(engine->LastError().find(c.name), std::string::npos) << c.name << ": the message names the program";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
  }
}

TEST_F(CommandEngineTest, AProgramThatDiedIsStartedAgainOnTheNextCall) {
  // Answers once, then exits: every other call restarts it.
  std::string program = Program("once", "#!/bin/sh\nread line\necho '{\"text\": \"fine\"}'\n");
  ComPtr<CommandEngine> engine = engines::MakeEngine<CommandEngine>(program, 2s);
  std::u16string translation;
  EXPECT_EQ(Translate(engine.Get(), u"a", translation), S_OK);
  EXPECT_EQ(translation, u"fine");
  EXPECT_TRUE(FAILED(Translate(engine.Get(), u"b", translation)));
  EXPECT_EQ(Translate(engine.Get(), u"c", translation), S_OK);
  EXPECT_EQ(engine->ProgramsStarted(), 2);

  ComPtr<CommandEngine> missing = engines::MakeEngine<CommandEngine>((folder_ / "absent").string(), 2s);
  EXPECT_TRUE(FAILED(Translate(missing.Get(), u"x", translation)));
  EXPECT_NE(missing->LastError().find("absent"), std::string::npos) << missing->LastError();
}

}  // namespace
