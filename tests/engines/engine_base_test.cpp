#include "engines/engine_base.h"

#include <gtest/gtest.h>

namespace {

using engines::FormattedText;
using engines::RunValues;

// An engine whose answers the test sets directly.
class FixedEngine final : public engines::EngineBase {
 public:
  HRESULT plainStatus = S_OK;
  std::u16string plainAnswer = u"translated";
  FormattedText formattedAnswer;
  FormattedText lastSource;

  HRESULT TranslatePlain(std::u16string_view, std::u16string& translation) override {
    if (FAILED(plainStatus)) return Fail(plainStatus, "the engine is down");
    translation = plainAnswer;
    return plainStatus;
  }
  HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override {
    lastSource = source;
    result = formattedAnswer;
    return S_OK;
  }
};

TEST(EngineBase, AFailedPlainCallKeepsTheSourceTextAndReportsTheFailure) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  std::vector<std::string> heard;
  engine->SetErrorListener([&](const std::string& message) { heard.push_back(message); });

  Bstr translation;
  EXPECT_EQ(engine->TranslateString(Bstr(u"Hello").Get(), translation.Out()), S_OK);
  EXPECT_EQ(translation.View(), u"translated");

  engine->plainStatus = E_ABORT;
  EXPECT_EQ(engine->TranslateString(Bstr(u"Hello").Get(), translation.Out()), E_ABORT);
  EXPECT_EQ(translation.View(), u"Hello");
  EXPECT_EQ(engine->FailedCalls(), 1);
  EXPECT_EQ(heard, std::vector<std::string>{"the engine is down"});

  EXPECT_EQ(engine->TranslateString(nullptr, translation.Out()), S_OK);
  EXPECT_TRUE(translation.IsNull());
}

TEST(EngineBase, HandsOutTheRunsSentAndAResultListThatFits) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  ComPtr<IFormatRunList> sent;
  ASSERT_EQ(engine->CreateRunList(sent.Out()), S_OK);
  sent->put_Text(Bstr(u"the red car").Get());
  sent->Add(engines::FormatRun::Make(RunValues{0, 11, 0, 0, -1, 1}).Get());
  sent->Add(engines::FormatRun::Make(RunValues{4, 3, 2, 1, 0, 0}).Get());
  engine->formattedAnswer = {u"el coche rojo", {{0, 13, 0, 0, -1, 1}, {9, 4, 2, 1, 0, 0}}};

  ComPtr<IFormatRunList> result;
  ASSERT_EQ(engine->TranslateRuns(sent.Get(), result.Out()), S_OK);
  EXPECT_EQ(engine->lastSource.text, u"the red car");
  EXPECT_EQ(engine->lastSource.runs, (std::vector<RunValues>{{0, 11, 0, 0, -1, 1}, {4, 3, 2, 1, 0, 0}}));
  FormattedText read;
  engines::ReadRunList(result.Get(), read.text, read.runs);
  EXPECT_EQ(read.text, engine->formattedAnswer.text);
  EXPECT_EQ(read.runs, engine->formattedAnswer.runs);
}

TEST(EngineBase, RefusesResultRunsThatDoNotFitTheTranslation) {
  struct Case {
    const char* what;
    std::vector<RunValues> runs;
  };
  const Case cases[] = {
      {"too few", {{0, 5}}},
      {"too many", {{0, 5}, {0, 1}, {1, 1}}},
      {"past the end", {{0, 5}, {3, 3}}},
      {"negative start", {{0, 5}, {-1, 1}}},
      {"negative length", {{0, 5}, {2, -1}}},
      {"overflowing end", {{0, 5}, {1, 0x7FFFFFFF}}},
  };
  for (const Case& c : cases) {
    ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
    engine->formattedAnswer = {u"abcde", c.runs};
    ComPtr<engines::RunList> sent = engines::RunList::Make(u"vwxyz", {{0, 5}, {1, 2}});
    ComPtr<IFormatRunList> result;
    EXPECT_EQ(engine->TranslateRuns(sent.Get(), result.Out()), E_FAIL) << c.what;
    EXPECT_FALSE(result) << c.what;
    EXPECT_FALSE(engine->LastError().empty()) << c.what;
  }
}

TEST(EngineBase, ReservedMethodsAreNotImplementedAndPageSetupIsAccepted) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  ComPtr<ITranslationEngine> contract(engine.Get());
  EXPECT_EQ(contract->PageSetupFirst(1), S_OK);
  EXPECT_EQ(contract->PageSetupSecond(0, 0), S_OK);
  EXPECT_EQ(contract->PageSetupThird(), S_OK);
  for (HRESULT status : {contract->Reserved2(), contract->Reserved6(), contract->Reserved10(), contract->Reserved13()}) {
    EXPECT_EQ(status, E_NOTIMPL);
  }
  ComPtr<IDispatch> dispatch;
  EXPECT_TRUE(contract.As(dispatch));
}

}  // namespace
