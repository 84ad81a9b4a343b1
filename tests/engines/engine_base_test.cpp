/*
 * Checks what the shared base does around an engine's answer: it asks the engine, judges what
 * comes back, and either hands the answer on or keeps the source and tallies the reason. A stub
 * engine supplies answers and failures, and two helpers wrap its strings and runs in the COM types
 * that the public calls take. A refused or failed plain text returns an error together with its
 * source, while a formatted one returns S_OK with the source runs, until the engine is given up.
 * Giving up is state kept in the engine object, so the order of calls inside a test matters and
 * tests start from a new engine.
 */
#include "engines/engine_base.h"

#include <gtest/gtest.h>

namespace {

using engines::EngineBase;
using engines::FormattedText;
using engines::RunValues;

// An engine whose answers the test sets directly.
class FixedEngine final : public EngineBase {
 public:
  // How the next calls fail: S_OK answers, anything else fails with `failure` of `kind`.
  HRESULT status = S_OK;
  // Decides how far a failure reaches: ThisText costs one text, TimedOut gives the engine up only
  // after several in a row, and WholeEngine gives it up at once.
  Failure kind = Failure::ThisText;
  std::string failure = "the engine is down";
  std::u16string plainAnswer = u"translated";
  FormattedText formattedAnswer;
  FormattedText lastSource;
  // Counts plain and formatted requests together, failed ones included, so a count that stays put
  // proves that the base answered without asking the engine.
  int calls = 0;
  int halts = 0;

  HRESULT TranslatePlain(std::u16string_view, std::u16string& translation) override {
    ++calls;
    // Going through Fail, not a bare return, is what gives the base the reason and the kind that
    // the tally and the giving up are based on.
    if (FAILED(status)) return Fail(status, failure, kind);
    translation = plainAnswer;
    return status;
  }
  HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override {
    ++calls;
    // Recorded before the failure check, so it holds the last source even when the call then
    // fails.
    lastSource = source;
    if (FAILED(status)) return Fail(status, failure, kind);
    result = formattedAnswer;
    return S_OK;
  }

 private:
  // Reached only through the base, which calls it when it gives the engine up; the tests expect
  // one call however many texts follow.
  void Halt() override { ++halts; }
};

// Sends `source` as the component does and reads what comes back.
HRESULT TranslateRuns(EngineBase* engine, const FormattedText& source, FormattedText& result) {
  // The source takes the real route through a run list, so the base's reading of that list is
  // tested along with its checks.
  ComPtr<engines::RunList> list = engines::RunList::Make(source.text, source.runs);
  ComPtr<IFormatRunList> answer;
  HRESULT status = engine->TranslateRuns(list.Get(), answer.Out());
  // Cleared first because callers reuse one result for several calls: a call that hands out no
  // list must leave it empty, not holding the previous answer.
  result = {};
  if (answer) engines::ReadRunList(answer.Get(), result.text, result.runs);
  return status;
}

HRESULT TranslateString(EngineBase* engine, const std::u16string& text, std::u16string& translation) {
  Bstr answer;
  // The temporary Bstr lives until the end of the full expression, so the pointer taken from it
  // stays valid during the call.
  HRESULT status = engine->TranslateString(Bstr(text).Get(), answer.Out());
  translation = answer.Str();
  return status;
}

// A plain failure passes the engine's own code on, E_ABORT here, and still fills the output with
// the source exactly as it was sent, double space and line break included.
TEST(EngineBase, AFailedPlainCallKeepsTheSourceTextAndIsCountedWithItsReason) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  std::u16string translation;
  EXPECT_EQ(TranslateString(engine.Get(), u"Hello", translation), S_OK);
  EXPECT_EQ(translation, u"translated");

  engine->status = E_ABORT;
  EXPECT_EQ(TranslateString(engine.Get(), u"Hello  there\nfriend", translation), E_ABORT);
  EXPECT_EQ(translation, u"Hello  there\nfriend");
  EXPECT_EQ(engine->FailedCalls(), 1);
  EXPECT_EQ(engine->Tally().TextsGiven(), 2);
  // The quoted text in a reason has its white space collapsed: two spaces and a newline become
  // single spaces, which keeps the reason on one line. The text that is handed back is not altered
  // this way.
  EXPECT_EQ(engine->Tally().FirstReasons(), std::vector<std::string>{"\"Hello there friend\": the engine is down"});

  Bstr none;
  // The stub is still set to fail with E_ABORT, so S_OK shows that a null text is answered without
  // the engine, and that it comes back as null and not as an empty string.
  EXPECT_EQ(engine->TranslateString(nullptr, none.Out()), S_OK);
  EXPECT_TRUE(none.IsNull());
}

TEST(EngineBase, HandsOutTheRunsSentAndAResultListThatFits) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  ComPtr<IFormatRunList> sent;
  ASSERT_EQ(engine->CreateRunList(sent.Out()), S_OK);
  sent->put_Text(Bstr(u"the red car").Get());
  sent->Add(engines::FormatRun::Make(RunValues{0, 11, 0, 0, -1, 1}).Get());
  sent->Add(engines::FormatRun::Make(RunValues{4, 3, 2, 1, 0, 0}).Get());
  // The translation moves the inner run: "red" is at 4 with length 3 in the source, "rojo" at 9
  // with length 4 in the 13 characters of the answer. Run 0 grows from 11 to 13 to go on covering
  // the whole text.
  engine->formattedAnswer = {u"el coche rojo", {{0, 13, 0, 0, -1, 1}, {9, 4, 2, 1, 0, 0}}};

  ComPtr<IFormatRunList> result;
  ASSERT_EQ(engine->TranslateRuns(sent.Get(), result.Out()), S_OK);
  EXPECT_EQ(engine->lastSource.text, u"the red car");
  // The fields other than start and length must also survive the trip through the list, so whole
  // RunValues are compared.
  EXPECT_EQ(engine->lastSource.runs, (std::vector<RunValues>{{0, 11, 0, 0, -1, 1}, {4, 3, 2, 1, 0, 0}}));
  FormattedText read;
  engines::ReadRunList(result.Get(), read.text, read.runs);
  EXPECT_EQ(read.text, engine->formattedAnswer.text);
  EXPECT_EQ(read.runs, engine->formattedAnswer.runs);
  EXPECT_EQ(engine->FailedCalls(), 0);
}

// The tree sent: "ab cd" with "cd" inside it, "ef" beside it, and a loose run over "e" (its
// parent is not in the block).
const FormattedText kTreeSource = {
    u"ab cd ef",
    {{0, 8, 0, 0, -1, 2}, {0, 5, 0, 1, 0, 1}, {3, 2, 0, 2, 1, 0}, {6, 2, 0, 3, 0, 0}, {6, 1, 0, 4, -1, 0}}};
// A translation of 10 characters that fits it.
const std::vector<RunValues> kFitting = {
    {0, 10, 0, 0, -1, 2}, {0, 6, 0, 1, 0, 1}, {2, 3, 0, 2, 1, 0}, {7, 3, 0, 3, 0, 0}, {7, 2, 0, 4, -1, 0}};

// Changes the place of run d and nothing else, so a case built with it departs from a fitting
// answer in one run. The index must be below 5, the number of runs in kFitting.
std::vector<RunValues> With(size_t d, LONG start, LONG length) {
  std::vector<RunValues> runs = kFitting;
  runs[d].start = start;
  runs[d].length = length;
  return runs;
}

TEST(EngineBase, AnAnswerThatDoesNotFitTheRunsSentKeepsItsSourceAndThePageGoesOn) {
  struct Case {
    const char* what;
    std::vector<RunValues> runs;
    // A part of the expected reason, looked up with find, so that a case cannot pass by being
    // refused under a different rule.
    const char* reason;
  };
  // These runs all lie inside the text and inside their parents, so only the sibling rule can
  // refuse them: runs 1 and 3 both have run 0 as parent and both claim 0 to 10.
  std::vector<RunValues> everyRunWhole(5, RunValues{0, 10});
  // The bounds are judged against the 10 characters of the answer: start 7 with length 4 ends at
  // 11. A length of 0x7FFFFFFF added to 7 does not fit a 32-bit LONG, so the end must be checked
  // without wrapping round to a small number. In the overlapping case run 3 starts at 5 while its
  // sibling, run 1, ends at 6.
  const Case cases[] = {
      {"too few", std::vector<RunValues>(kFitting.begin(), kFitting.end() - 1), "4 result runs for 5 runs sent"},
      {"too many",
       [] {
         auto runs = kFitting;
         runs.push_back({0, 1});
         return runs;
       }(),
       "6 result runs for 5"},
      {"past the end", With(3, 7, 4), "does not fit a translation of 10"},
      {"negative start", With(3, -1, 2), "does not fit"},
      {"negative length", With(3, 7, -1), "does not fit"},
      {"overflowing end", With(3, 7, 0x7FFFFFFF), "does not fit"},
      {"run 0 one character long", With(0, 0, 1), "does not cover the whole translation"},
      {"run 0 not at the start", With(0, 1, 9), "does not cover the whole translation"},
      {"a run outside its parent", With(2, 5, 3), "result run 2 (start 5, length 3) is not inside its parent"},
      {"siblings overlapping", With(3, 5, 5), "overlap"},
      {"every run the whole text", everyRunWhole, "overlap"},
  };
  for (const Case& c : cases) {
    ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
    engine->formattedAnswer = {u"ABCDEFGHIJ", c.runs};
    FormattedText result;
    // An answer that does not fit is still S_OK for the caller, who gets the source text and runs
    // back and can carry on; only the tally shows the failure.
    EXPECT_EQ(TranslateRuns(engine.Get(), kTreeSource, result), S_OK) << c.what;
    EXPECT_EQ(result.text, kTreeSource.text) << c.what;
    EXPECT_EQ(result.runs, kTreeSource.runs) << c.what;
    EXPECT_EQ(engine->FailedCalls(), 1) << c.what;
    // An ASSERT, because the next check reads element 0, which must exist.
    ASSERT_EQ(engine->Tally().FirstReasons().size(), 1u) << c.what;
    EXPECT_NE(engine->Tally().FirstReasons()[0].find(c.reason), std::string::npos)
        << c.what << ": " << engine->Tally().FirstReasons()[0];
    EXPECT_FALSE(engine->GivenUp()) << c.what;
  }
}

TEST(EngineBase, AcceptsAnswersThatKeepTheTree) {
  const std::vector<RunValues> accepted[] = {
      kFitting, With(3, 3, 0),  // an empty run inside its sibling overlaps nothing
      With(4, 0, 10),           // a loose run only needs to lie inside run 0
      With(2, 0, 6),            // a run as long as its parent
  };
  for (const std::vector<RunValues>& runs : accepted) {
    ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
    engine->formattedAnswer = {u"ABCDEFGHIJ", runs};
    FormattedText result;
    EXPECT_EQ(TranslateRuns(engine.Get(), kTreeSource, result), S_OK);
    // Comparing the runs tells acceptance from fallback: a refused answer would also return S_OK,
    // but with the source runs.
    EXPECT_EQ(result.runs, runs) << engine->LastError();
  }
}

TEST(EngineBase, RefusesAnAnswerFarLongerThanItsText) {
  struct Case {
    size_t sourceLength;
    size_t answerLength;
    bool refused;
  };
  // Sizes are derived from the base's own limit, so the cases stay on its edges if the limit is
  // changed.
  const size_t mega = EngineBase::kLongAnswerUnits;
  // Both conditions must hold for a refusal: more than the limit, and at least 64 times the
  // source. With a source of mega / 32 the 64-fold length is twice mega, so mega + 1 passes; with
  // mega / 64 it is about mega, so mega + 1 is refused.
  const Case cases[] = {
      {5, mega + 1, true},           // a huge answer for a short text
      {5, mega, false},              // not over 1 MB
      {mega / 32, mega + 1, false},  // over 1 MB, but less than 64 times the text
      {mega / 64, mega + 1, true},
  };
  for (const Case& c : cases) {
    ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
    std::u16string source(c.sourceLength, u'a');
    engine->plainAnswer.assign(c.answerLength, u'x');
    std::u16string translation;
    HRESULT plain = TranslateString(engine.Get(), source, translation);
    EXPECT_EQ(FAILED(plain), c.refused) << c.sourceLength << " -> " << c.answerLength;
    EXPECT_EQ(translation.size(), c.refused ? c.sourceLength : c.answerLength);

    // Run 0 covers the whole answer, so the length rule is the only one that can refuse it.
    engine->formattedAnswer = {engine->plainAnswer, {{0, static_cast<LONG>(c.answerLength)}}};
    FormattedText result;
    EXPECT_EQ(TranslateRuns(engine.Get(), {source, {{0, static_cast<LONG>(c.sourceLength)}}}, result), S_OK);
    EXPECT_EQ(result.text.size(), c.refused ? c.sourceLength : c.answerLength);
    // The same engine got a plain and a formatted call, and each refusal counts by itself, which
    // makes 2.
    EXPECT_EQ(engine->FailedCalls(), c.refused ? 2 : 0);
  }
}

// An answer that would put a NUL into the page, or keep a text silently by saying nothing, is a
// failed call with its reason, as a call of either kind.
TEST(EngineBase, RefusesAnAnswerThatIsEmptyOrHoldsANul) {
  struct Case {
    std::u16string source;
    std::u16string answer;
    const char* reason;  // null: accepted
  };
  // The length 5 is given because a string built from the bare literal would end at the NUL and
  // the case would test "Ho" instead.
  const Case cases[] = {
      {u"Hello", u"", "the answer is empty"},
      {u"Hello", std::u16string(u"Ho\0la", 5), "the answer holds a NUL character"},
      {u" \n", u"", nullptr},  // nothing to say for a blank text
      {u"Hello", u"Hola", nullptr},
  };
  for (const Case& c : cases) {
    ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
    engine->plainAnswer = c.answer;
    std::u16string translation;
    EXPECT_EQ(FAILED(TranslateString(engine.Get(), c.source, translation)), c.reason != nullptr);
    EXPECT_EQ(translation, c.reason ? c.source : c.answer);
    // For an empty answer this is a run of length 0, which does cover the whole text, so the
    // refusal has to come from the emptiness and not from the runs.
    engine->formattedAnswer = {c.answer, {{0, static_cast<LONG>(c.answer.size())}}};
    FormattedText result;
    EXPECT_EQ(TranslateRuns(engine.Get(), {c.source, {{0, static_cast<LONG>(c.source.size())}}}, result), S_OK);
    EXPECT_EQ(result.text, c.reason ? c.source : c.answer);
    EXPECT_EQ(engine->FailedCalls(), c.reason ? 2 : 0);
    if (c.reason) {
      ASSERT_FALSE(engine->Tally().FirstReasons().empty());
      EXPECT_NE(engine->Tally().FirstReasons()[0].find(c.reason), std::string::npos)
          << engine->Tally().FirstReasons()[0];
    }
  }
}

TEST(EngineBase, AnEngineThatCannotWorkFailsTheCallAndIsGivenUpForTheRun) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  engine->status = E_FAIL;
  engine->kind = EngineBase::Failure::WholeEngine;
  engine->failure = "cannot run ./gone";
  FormattedText result;
  // Unlike a failure of one text, this one reaches the caller of a formatted call as an error and
  // no result list is handed out, hence the empty text.
  EXPECT_EQ(TranslateRuns(engine.Get(), {u"one", {{0, 3}}}, result), E_FAIL);
  EXPECT_TRUE(result.text.empty());
  EXPECT_TRUE(engine->GivenUp());
  EXPECT_EQ(engine->halts, 1);

  // Later calls are not passed on: a plain text keeps its source, a formatted one fails.
  engine->status = S_OK;
  std::u16string translation;
  EXPECT_TRUE(FAILED(TranslateString(engine.Get(), u"two", translation)));
  EXPECT_EQ(translation, u"two");
  EXPECT_EQ(TranslateRuns(engine.Get(), {u"three", {{0, 5}}}, result), E_FAIL);
  // The stub would answer again by now, so 1 proves that giving up lasts. The two texts that were
  // not passed on still count as given and kept, which makes 3 of each below.
  EXPECT_EQ(engine->calls, 1);
  EXPECT_EQ(engine->halts, 1);
  EXPECT_EQ(engine->Tally().TextsGiven(), 3);
  EXPECT_EQ(engine->Tally().TextsKept(), 3);
  EXPECT_EQ(engine->Tally().StoppedReason(), "cannot run ./gone");
}

TEST(EngineBase, GivesUpAfterAFewTimeoutsInARowButNotAfterScatteredOnes) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  engine->kind = EngineBase::Failure::TimedOut;
  engine->failure = "no answer within 10 ms";
  engine->formattedAnswer = {u"fine", {{0, 4}}};
  const FormattedText source = {u"text", {{0, 4}}};
  FormattedText result;
  // Timeouts, an answer, timeouts: each timed-out text keeps its source, the page goes on.
  for (HRESULT status : {E_FAIL, E_FAIL, S_OK, E_FAIL, E_FAIL}) {
    engine->status = status;
    EXPECT_EQ(TranslateRuns(engine.Get(), source, result), S_OK);
    EXPECT_EQ(result.text, SUCCEEDED(status) ? u"fine" : u"text");
  }
  EXPECT_FALSE(engine->GivenUp());
  // The third in a row gives the engine up: that call fails, and nothing more is asked.
  EXPECT_EQ(TranslateRuns(engine.Get(), source, result), E_FAIL);
  EXPECT_TRUE(engine->GivenUp());
  EXPECT_EQ(engine->halts, 1);
  engine->status = S_OK;
  EXPECT_EQ(TranslateRuns(engine.Get(), source, result), E_FAIL);
  // Five calls in the loop and the sixth that gave up; the seventh was never passed on. Of the
  // seven texts only the one answered "fine" was translated, so 6 were kept.
  EXPECT_EQ(engine->calls, 6);
  EXPECT_EQ(engine->Tally().TextsKept(), 6);
  EXPECT_NE(engine->Tally().StoppedReason().find("given up after 3 calls in a row"), std::string::npos);

  std::vector<std::string> summary = engine->Tally().Summary();
  // One heading, three reasons, one line for the rest and one for the stop. With 6 texts kept and
  // 3 reasons listed, the rest is 3.
  ASSERT_EQ(summary.size(), 6u);
  EXPECT_EQ(summary[0], "6 of 7 texts given to the engine stayed untranslated (kept as they were):");
  EXPECT_EQ(summary[1], "  \"text\": no answer within 10 ms");
  EXPECT_EQ(summary[4], "  ... and 3 more");
  EXPECT_NE(summary[5].find("the engine stopped working: it was given up"), std::string::npos) << summary[5];
}

TEST(EngineBase, ReservedMethodsAreNotImplementedAndPageSetupIsAccepted) {
  ComPtr<FixedEngine> engine = engines::MakeEngine<FixedEngine>();
  // The calls go through the interface, as a client of the contract would make them, not through
  // the class.
  ComPtr<ITranslationEngine> contract(engine.Get());
  EXPECT_EQ(contract->PageSetupFirst(1), S_OK);
  EXPECT_EQ(contract->PageSetupSecond(0, 0), S_OK);
  EXPECT_EQ(contract->PageSetupThird(), S_OK);
  for (HRESULT status :
       {contract->Reserved2(), contract->Reserved6(), contract->Reserved10(), contract->Reserved13()}) {
    EXPECT_EQ(status, E_NOTIMPL);
  }
  ComPtr<IDispatch> dispatch;
  EXPECT_TRUE(contract.As(dispatch));
  // None of these calls gives the engine a text, so there is nothing to report.
  EXPECT_TRUE(engine->Tally().Summary().empty());
}

}  // namespace
