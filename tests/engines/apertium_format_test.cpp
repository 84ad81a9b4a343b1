// Apertium's stream format without a pipeline: escaping, reading answers, and whole calls whose
// answers come from a table instead of Apertium (the real pair's output: apertium_engine_test).
#include "engines/apertium_format.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using engines::FormattedText;
using engines::RunValues;

// A run under `parent` (run 0 when not given).
RunValues MakeRun(int32_t start, int32_t length, int32_t style = 0, int32_t parent = 0) {
  // index and childCount keep the defaults of RunValues, so runs built here state their nesting
  // through the parent number alone.
  RunValues run;
  run.start = start;
  run.length = length;
  run.style = style;
  run.parent = parent;
  return run;
}

// Whether a list is passed decides what happens to carets and tildes. With one, each is replaced
// by a numbered placeholder and its text is appended to the list, so "x^~y ^" goes out as
// "x[k0][k1]y [k2]" with three entries; the repeated caret gets a number of its own. Without one,
// the caret is escaped with a backslash and the tilde goes out as it is.
TEST(ApertiumFormat, EscapingReservesTheFormatsCharactersAndCarriesWhatThePipelineLoses) {
  struct Case {
    std::u16string_view text;
    bool carrying;
    const char* sent;
    std::vector<std::u16string> carried;
  };
  // A view made from a bare pointer would end at the NUL, so the array is kept and its length
  // given, less the terminator. The expected text has a single space between "d" and the entity:
  // the NUL itself leaves nothing behind.
  static constexpr char16_t kWithNul[] = u"a<b>[c]^$/@{}\\d\u0000 &amp; x";
  const std::vector<Case> cases = {
      {std::u16string_view(kWithNul, std::size(kWithNul) - 1),
       false,
       "a\\<b\\>\\[c\\]\\^\\$\\/\\@\\{\\}\\\\d [&amp;] x",
       {}},
      {u"x^~y ^", true, "x[k0][k1]y [k2]", {u"^", u"~", u"^"}},
      {u"x^~y", false, "x\\^~y", {}},
      {u"a *star* b", true, "a [k0]star[k1] b", {u"*", u"*"}},
      {u"Tom &amp; Jerry &#233;t&eacute;", true, "Tom [&amp;] Jerry [&#233;]t[&eacute;]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    std::vector<std::u16string> carried;
    EXPECT_EQ(engines::EscapeForApertium(c.text, c.carrying ? &carried : nullptr), c.sent);
    EXPECT_EQ(carried, c.carried);
  }
}

// Pieces are half-open ranges in the text as it reads once marks, escapes and stars are gone. In
// the first case "Las mesas " takes 10 characters, so "verdes" lies at 10 to 16 and "nuevas" at 17
// to 23. "[[1; 2]]" opens two marks at once, which gives mark 1 two pieces and mark 2 one.
TEST(ApertiumFormat, MarksAreTakenOutOfAnAnswerAndTheirPiecesRecorded) {
  using Pieces = std::vector<std::pair<size_t, size_t>>;
  struct Case {
    const char* answer;
    // Marks with an ID from this number up are dropped but their words stay: with 2, "[[7]]x[[/]]"
    // gives a plain "x".
    size_t idCount;
    std::vector<std::u16string> carried;
    std::u16string text;
    std::vector<Pieces> pieces;  // of mark IDs 0, 1, ...
    // One place for each carried text, in the order of the list and not of the answer: in "a [k1]
    // b[k0]" the caret, entry 0, lands at 5 and the tilde, entry 1, at 2. An entry whose
    // placeholder is missing from the answer gets a pair of SIZE_MAX.
    Pieces carriedPlaces;
    std::vector<std::u16string> unknown;
  };
  const std::vector<Case> cases = {
      {"Las mesas [[1; 2]]verdes[[/]] [[1]]nuevas[[/]] \\/ [&amp;]",
       3,
       {},
       u"Las mesas verdes nuevas / &amp;",
       {{}, {{10, 16}, {17, 23}}, {{10, 16}}},
       {},
       {}},
      // Placeholders give back their carried text; unknown ones keep their content.
      {"a [k1] b[k0] [k7] [k]", 0, {u"^", u"~"}, u"a ~ b^ k7 k", {}, {{5, 6}, {2, 3}}, {}},
      {"a [k1] b", 0, {u"^", u"~"}, u"a ~ b", {}, {{SIZE_MAX, SIZE_MAX}, {2, 3}}, {}},
      // IDs that were never sent, and marks that never close, do no harm.
      {"[[7]]x[[/]] [[1]]y", 2, {}, u"x y", {{}, {{2, 3}}}, {}, {}},
      {"la *fiabilidad y *casa", 0, {}, u"la fiabilidad y casa", {}, {}, {u"fiabilidad", u"casa"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const engines::MarkedAnswer read = engines::ParseApertiumAnswer(c.answer, c.idCount, c.carried);
    EXPECT_EQ(read.text, c.text);
    // Compares just the marks a case lists, so a case without marks need not say how many entries
    // the parser returns.
    for (size_t d = 0; d < c.pieces.size(); ++d) EXPECT_EQ(read.pieces[d], c.pieces[d]) << "mark " << d;
    EXPECT_EQ(read.carried, c.carriedPlaces);
    EXPECT_EQ(read.unknown, c.unknown);
  }
}

// A whole call: the segments sent, the answers given for them (an echo where none is given),
// and the translation with its runs.
struct CallCase {
  const char* name;
  std::u16string text;
  std::vector<RunValues> runs;
  // Keyed by the segment exactly as sent, marks and placeholders included. A key that is off by
  // one character gives an echo, so the case then fails on its translation.
  std::map<std::string, std::string> answers;
  std::vector<std::string> sent;
  std::u16string translation;
  std::vector<std::pair<int32_t, int32_t>> placed;  // start and length of each run
  std::vector<std::u16string> unknown;
};

TEST(ApertiumFormat, ACallSendsLinesWithMarkedRunsAndPlacesTheRunsOnTheAnswers) {
  // Run 0 gets no mark and is expected over the whole translation. In the nested case mark 1 comes
  // back at 2 to 5 and again at 6 to 9, so run 1 is placed from its first piece to its last, at 2
  // with length 7, the space between included.
  const std::vector<CallCase> cases = {
      {"an echo gives the source back",
       u"Read the guide first",
       {MakeRun(0, 20), MakeRun(9, 5)},
       {},
       {"Read the [[1]]guide[[/]] first"},
       u"Read the guide first",
       {{0, 20}, {9, 5}},
       {}},
      {"each line on its own, blank lines not sent",
       u"one\r\n\n  \ntwo",
       {MakeRun(0, 12)},
       {{"one", "uno"}, {"two", "dos"}},
       {"one", "two"},
       u"uno\r\n\n  \ndos",
       {{0, 12}},
       {}},
      {"a run follows its words",
       u"the red car",
       {MakeRun(0, 11), MakeRun(4, 3)},
       {{"the [[1]]red[[/]] car", "el coche [[1]]rojo[[/]]"}},
       {"the [[1]]red[[/]] car"},
       u"el coche rojo",
       {{0, 13}, {9, 4}},
       {}},
      {"nested runs are sent nested, and come back as the pipeline writes them",
       u"a big red car",
       {MakeRun(0, 13, 0, -1), MakeRun(2, 7), MakeRun(6, 3, 0, 1)},
       {{"a [[1]]big [[2]]red[[/]][[/]] car", "a [[1]]big[[/]] [[1; 2]]red[[/]] car"}},
       {"a [[1]]big [[2]]red[[/]][[/]] car"},
       u"a big red car",
       {{0, 13}, {2, 7}, {6, 3}},
       {}},
      {"a lost mark gets an empty slice where its neighbour ends",
       u"a b c",
       {MakeRun(0, 5), MakeRun(0, 1), MakeRun(2, 1)},
       {{"[[1]]a[[/]] [[2]]b[[/]] c", "[[1]]A[[/]] B C"}},
       {"[[1]]a[[/]] [[2]]b[[/]] c"},
       u"A B C",
       {{0, 5}, {0, 1}, {1, 0}},
       {}},
      {"the source's blanks at the ends stay, the answer's go",
       u" hello ",
       {MakeRun(0, 7)},
       {{" hello ", "  hola"}},
       {" hello "},
       u" hola ",
       {{0, 6}},
       {}},
      {"carets and tildes travel carried",
       u"x ^ y~",
       {MakeRun(0, 6)},
       {{"x [k0] y[k1]", "X [k0] Y[k1]"}},
       {"x [k0] y[k1]"},
       u"X ^ Y~",
       {{0, 6}},
       {}},
      {"a kept run travels whole",
       u"run ls -l now",
       {MakeRun(0, 13), MakeRun(4, 5, int32_t(kRunStyleKeep))},
       {{"run [[1]][k0][[/]] now", "ejecuta [[1]][k0][[/]] ahora"}},
       {"run [[1]][k0][[/]] now"},
       u"ejecuta ls -l ahora",
       {{0, 19}, {8, 5}},
       {}},
      {"unknown words are given apart",
       u"the house",
       {MakeRun(0, 9)},
       {{"the house", "la *casa"}},
       {"the house"},
       u"la casa",
       {{0, 7}},
       {u"casa"}},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> sent;
    auto exchange = [&](const std::string& segment, std::string& answer) {
      sent.push_back(segment);
      auto given = c.answers.find(segment);
      answer = given == c.answers.end() ? segment : given->second;
      return S_OK;
    };
    FormattedText result;
    std::vector<std::u16string> unknown;
    ASSERT_EQ(engines::TranslateThroughStream({c.text, c.runs}, exchange, result, unknown), S_OK);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(result.text, c.translation);
    std::vector<std::pair<int32_t, int32_t>> placed;
    // The cases check where runs land; style and parent are not compared.
    for (const RunValues& run : result.runs) placed.emplace_back(run.start, run.length);
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(unknown, c.unknown);
  }
}

TEST(ApertiumFormat, AFailedExchangeEndsTheCallWithItsStatus) {
  int calls = 0;
  // The answer is filled in even for the failing call, so the status alone must end the
  // translation.
  auto exchange = [&](const std::string& segment, std::string& answer) {
    answer = segment;
    return ++calls == 2 ? E_FAIL : S_OK;
  };
  FormattedText result;
  std::vector<std::u16string> unknown;
  EXPECT_EQ(engines::TranslateThroughStream({u"one\ntwo\nthree", {MakeRun(0, 13)}}, exchange, result, unknown), E_FAIL);
  // Two exchanges for three lines: "three" is not sent once "two" has failed.
  EXPECT_EQ(calls, 2);
}

}  // namespace
