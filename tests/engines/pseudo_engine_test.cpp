/*
 * Checks the engine that fakes a translation by accenting letters, putting brackets around the
 * text and, on request, reversing the words of each sentence. The first tests compare the bare
 * text function with exact strings. The later ones send texts with runs through the engine and cut
 * the result by its runs, to see that each still holds its own words after they moved. One test
 * goes through TranslateRuns, where the base class also judges whether the runs fit. Another
 * checks which engine specs are understood.
 */
#include "engines/pseudo_engine.h"

#include <gtest/gtest.h>

#include "engines/engine_choice.h"
#include "engines/run_tree.h"

namespace {

using engines::FormattedText;
using engines::PseudoEngine;
using engines::PseudoOptions;
using engines::RunValues;

std::u16string Plain(const std::u16string& text, bool reverse = false) {
  return engines::PseudoTranslate(text, reverse).text;
}

std::u16string Slice(const FormattedText& result, size_t d) {
  return result.text.substr(result.runs[d].start, result.runs[d].length);
}

TEST(PseudoEngine, AccentsLettersAndKeepsEverythingElse) {
  struct Case {
    std::u16string source, expected;
  };
  // The brackets go inside the blanks at both ends, and a text without letters gets none. Complete
  // entities are copied as they are, but "&broken" has no semicolon and is accented like other
  // words. Letters that already carry a mark, such as the ü in "Grüße", stay.
  const Case cases[] = {
      {u"Hello", u"[Ĥëļļö]"},
      {u"  Price: 42.50 EUR!\r\n", u"  [Þŕîçë: 42.50 ËÛŔ!]\r\n"},
      {u"Tom &amp; Jerry &#233; &#xE9;", u"[Ţöɱ &amp; Ĵëŕŕý &#233; &#xE9;]"},
      {u"&broken & x", u"[&ƀŕöķëñ & ẋ]"},
      {u"12 + 3 = 15", u"12 + 3 = 15"},  // nothing to translate, nothing marked
      {u" \t ", u" \t "},
      {u"", u""},
      {u"Grüße", u"[Ĝŕüßë]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(c.source), c.expected) << Utf16ToUtf8(c.source);
}

TEST(PseudoEngine, ReverseReordersWordsWithinEachSentence) {
  EXPECT_EQ(Plain(u"the red car.", true), u"[çáŕ ŕëð ţĥë.]");
  EXPECT_EQ(Plain(u"One two. Three four five!", true), u"[ţŵö Öñë. ƒîṽë ƒöûŕ Ţĥŕëë!]");
  // The point in "3.5" does not end a sentence, so the number moves as one word. The question mark
  // keeps its place at the end, with the blank before it.
  EXPECT_EQ(Plain(u"Is it 3.5 kg ?", true), u"[ķĝ 3.5 îţ Îš ?]");
  EXPECT_EQ(Plain(u"  a  b ", true), u"  [ƀ  á] ");
}

TEST(PseudoEngine, ResultRunsCoverTheirTranslationAndNestInsideTheirParents) {
  // "the <b>new <i>green</i></b> tables": run 0 the block, run 1 the b, run 2 the i inside it.
  FormattedText source{u"the new green tables", {{0, 20, 0, 0, -1, 2}, {4, 9, 1, 1, 0, 1}, {8, 5, 2, 2, 1, 0}}};
  for (bool reverse : {false, true}) {
    ComPtr<PseudoEngine> engine = engines::MakeEngine<PseudoEngine>(PseudoOptions{reverse});
    FormattedText result;
    ASSERT_EQ(engine->TranslateFormatted(source, result), S_OK);
    ASSERT_EQ(result.runs.size(), 3u);
    EXPECT_EQ(result.runs[0].start, 0);
    // Run 0 covers the brackets too, since it has to span the whole translation.
    EXPECT_EQ(static_cast<size_t>(result.runs[0].length), result.text.size());
    EXPECT_EQ(Slice(result, 2), u"ĝŕëëñ");
    const RunValues& parent = result.runs[1];
    const RunValues& child = result.runs[2];
    EXPECT_LE(parent.start, child.start);
    EXPECT_GE(parent.End(), child.End());
    EXPECT_EQ(child.style, 2);  // the other properties come back as they went
    EXPECT_EQ(child.parent, 1);
    if (reverse) {
      // Reversing turns "new green" into "green new", and run 1 follows both words to their new
      // place with run 2 now at its start.
      EXPECT_EQ(result.text, u"[ţáƀļëš ĝŕëëñ ñëŵ ţĥë]");
      EXPECT_EQ(Slice(result, 1), u"ĝŕëëñ ñëŵ");
    } else {
      EXPECT_EQ(Slice(result, 1), u"ñëŵ ĝŕëëñ");
    }
  }
}

TEST(PseudoEngine, RunsAtTheEdgesTakeTheMarksIn) {
  ComPtr<PseudoEngine> engine = engines::MakeEngine<PseudoEngine>();
  FormattedText result;
  // The runs "red" and "car" touch the ends of the text, so each takes in the bracket on its side.
  // The empty run at 3 must stay empty and not grow over the blank.
  ASSERT_EQ(engine->TranslateFormatted({u"red car", {{0, 7}, {0, 3}, {4, 3}, {3, 0}}}, result), S_OK);
  EXPECT_EQ(Slice(result, 1), u"[ŕëð");
  EXPECT_EQ(Slice(result, 2), u"çáŕ]");
  EXPECT_EQ(result.runs[3].length, 0);
}

TEST(EngineSpec, UnderstandsTheEnginesAndListsThemOnAnError) {
  for (const char* good :
       {"pseudo", "pseudo:reverse", "pseudo:slow=5", "pseudo:reverse,slow=0", "apertium:eng-spa", "command:cat"}) {
    engines::CreatedEngine created = engines::CreateEngine(good);
    EXPECT_TRUE(created.engine) << good << ": " << created.error;
  }
  // Each of these must yield no engine and an error that lists the known specs. A delay has to be
  // a whole number from 0 up: "-1", "1x" and an empty value are refused, while 0 passes above.
  for (const char* bad : {"", "google", "pseudo:", "pseudo:fast", "pseudo:slow=", "pseudo:slow=-1", "pseudo:slow=1x",
                          "apertium", "apertium:", "command:"}) {
    engines::CreatedEngine created = engines::CreateEngine(bad);
    EXPECT_FALSE(created.engine) << bad;
    EXPECT_NE(created.error.find("apertium:PAIR"), std::string::npos) << bad << ": " << created.error;
  }
}

TEST(PseudoEngine, ReversedRunsWithBlanksAtTheirEdgesGetSlicesThatDoNotOverlap) {
  // "See the <a>old boats</a>, and <b>red <i>steam</i> ship</b>." with the blanks in the
  // segments between the parts: every part's slice holds its own words only.
  ComPtr<PseudoEngine> engine = engines::MakeEngine<PseudoEngine>(PseudoOptions{true});
  FormattedText source{u"See the old boats, and red steam ship.",
                       {{0, 38}, {8, 9}, {23, 14}, {27, 5, 0, 3, 2, 0}, {0, 8}, {17, 6}}};
  FormattedText result;
  ASSERT_EQ(engine->TranslateFormatted(source, result), S_OK);
  EXPECT_EQ(result.text, u"[šĥîþ šţëáɱ ŕëð áñð ƀöáţš, öļð ţĥë Šëë.]");
  // Run 1 was "old boats" without the comma, which belongs to run 5. The comma sticks to "boats"
  // when the words are reversed, so it ends up between the two words and inside this slice.
  EXPECT_EQ(Slice(result, 1), u"ƀöáţš, öļð");
  EXPECT_EQ(Slice(result, 2), u"[šĥîþ šţëáɱ ŕëð");
  EXPECT_EQ(Slice(result, 3), u"šţëáɱ");
  // Run 4 was "See the " with a blank at its end; the slice starts and ends at its words, so it
  // does not reach into a neighbour.
  EXPECT_EQ(Slice(result, 4), u"ţĥë Šëë");
  EXPECT_LE(result.runs[2].End(), result.runs[1].start);
}

TEST(PseudoEngine, ARunAcrossReversedSentencesIsMendedToFitBesideItsSiblings) {
  // "b. C" spans two sentences; reversed, its words land on both sides of "A" and "d".
  ComPtr<PseudoEngine> engine = engines::MakeEngine<PseudoEngine>(PseudoOptions{true});
  // The reversed words stand in the order b, A, d, C. A run stretched from "b" to "C" would cover
  // its siblings "A" and "d", and the base class refuses siblings that overlap, so the engine has
  // to shrink it first.
  FormattedText source{u"A b. C d.", {{0, 9, 0, 0, -1, 3}, {2, 4, 0, 1, 0, 0}, {0, 1, 0, 2, 0, 0}, {7, 1, 0, 3, 0, 0}}};
  ComPtr<engines::RunList> list = engines::RunList::Make(source.text, source.runs);
  ComPtr<IFormatRunList> answer;
  ASSERT_EQ(engine->TranslateRuns(list.Get(), answer.Out()), S_OK);
  FormattedText result;
  engines::ReadRunList(answer.Get(), result.text, result.runs);
  // Tells a mended answer from a refused one, which would also return S_OK but with the source and
  // a count of 1.
  EXPECT_EQ(engine->FailedCalls(), 0) << engine->LastError();
  // An empty string means that the runs fit the tree; otherwise it holds the reason.
  EXPECT_EQ(engines::CheckRunTree(source.runs, result.text.size(), result.runs), "");
  EXPECT_EQ(Slice(result, 2), u"Á");
  EXPECT_EQ(Slice(result, 3), u"ð");
}

}  // namespace
