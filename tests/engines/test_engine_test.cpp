// The shared scriptable engine: other areas' tests rely on its defaults and scripts.
#include "tests/support/test_engine.h"

#include <gtest/gtest.h>

namespace {

using orvtest::EngineMethod;
using orvtest::TestEngine;

// Gives a null translation as "<null>", which keeps it apart from an empty one. The HRESULT is
// dropped unless the caller passes status.
std::u16string Translate(TestEngine* engine, const char16_t* text, HRESULT* status = nullptr) {
  Bstr translation;
  HRESULT result = engine->TranslateString(Bstr(text).Get(), translation.Out());
  if (status) *status = result;
  return translation.IsNull() ? u"<null>" : translation.Str();
}

TEST(TestEngine, CallScriptsWinOverTextScriptsAndDefaultsKeepLengths) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  engine->ScriptText(u"Hello", {.translation = u"Bonjour"});
  // Calls count from one, so this hits the third call, whose text also has a script of its own;
  // the null answer there shows which script wins.
  engine->ScriptCall(EngineMethod::TranslateString, 3, {.status = E_FAIL, .giveNull = true});

  HRESULT status = S_OK;
  EXPECT_EQ(Translate(engine.Get(), u"Hello"), u"Bonjour");
  EXPECT_EQ(Translate(engine.Get(), u"caf\u00e9 42"), u"CAF\u00e9 42");
  EXPECT_EQ(Translate(engine.Get(), u"Hello", &status), u"<null>");
  EXPECT_EQ(status, E_FAIL);
  // The log holds the failed third call too, in the order of the calls.
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"Hello", "caf\u00e9 42", "Hello"}));
}

TEST(TestEngine, MirrorsRunsAndCanAnswerWithTooFewOrTooMany) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // Two runs are sent each time: call 1 mirrors both, call 2 gives 2 - 1 = 1, and call 3 gives 2 +
  // 2 = 4.
  engine->ScriptCall(EngineMethod::TranslateRuns, 2, {.dropRuns = 1});
  engine->ScriptCall(EngineMethod::TranslateRuns, 3, {.extraRuns = 2});
  std::vector<orvtest::RunValues> sent = {{0, 7, 0, 0, -1, 1}, {4, 3, 1, 1, 0, 0}};
  std::vector<size_t> counts;
  for (int call = 0; call < 3; ++call) {
    ComPtr<IFormatRunList> list;
    ASSERT_EQ(engine->CreateRunList(list.Out()), S_OK);
    list->put_Text(Bstr(u"the car").Get());
    for (const auto& run : sent) list->Add(engines::FormatRun::Make(run).Get());
    ComPtr<IFormatRunList> result;
    ASSERT_EQ(engine->TranslateRuns(list.Get(), result.Out()), S_OK);
    std::u16string text;
    std::vector<orvtest::RunValues> runs;
    engines::ReadRunList(result.Get(), text, runs);
    EXPECT_EQ(text, u"THE CAR");
    if (call == 0) {
      EXPECT_EQ(runs, sent);
    }
    counts.push_back(runs.size());
  }
  EXPECT_EQ(counts, (std::vector<size_t>{2, 1, 4}));
  ASSERT_EQ(engine->CallsOf(EngineMethod::TranslateRuns).size(), 3u);
  // The engine's record is of the runs it received, before any dropping or adding.
  EXPECT_EQ(engine->CallsOf(EngineMethod::TranslateRuns)[0].runs, sent);
}

}  // namespace
