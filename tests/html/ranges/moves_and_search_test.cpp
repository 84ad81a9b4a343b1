// Moving range ends by characters, and searching forward with case, word and count rules.
#include "range_fixture.h"

using namespace range_test;

namespace {

// Drives text ranges through their public calls, first moving their ends by characters, then
// searching for text. Positions count rendered characters, with a break as one, so each expected
// distance can be followed by hand from the page's text. The move tests carry one range through a
// chain of calls, where each result depends on the ends the earlier calls left. The search tests
// read where a match lies through a second range, which runs from the body's start to the match.
TEST(Moves, ReportHowFarTheyWentAndStopAtTheOwnersBounds) {
  ComPtr<IHTMLDocument2> page =
      orvtest::ParseHtml("<body><p>ab</p><p>c<br>d</p></body>");  // "ab", break, "c", break, "d"
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  ASSERT_EQ(range->collapse(VARIANT_TRUE), S_OK);
  // The start is already at 0, so nothing is moved and the distance is 0, without an error.
  EXPECT_EQ(MoveStart(range.Get(), -3), 0);
  EXPECT_EQ(MoveEnd(range.Get(), 2), 2);
  EXPECT_EQ(Text(range.Get()), "ab");
  // A block boundary counts as one character, but a range's text has none at its end.
  EXPECT_EQ(MoveEnd(range.Get(), 1), 1);
  EXPECT_EQ(Text(range.Get()), "ab");
  EXPECT_EQ(MoveEnd(range.Get(), 2), 2);
  EXPECT_EQ(Text(range.Get()), "ab\r\nc\r\n");  // a BR's break is read where it ends the range
  // The end goes from 5 to 6, the end of the text, and only that one step is reported.
  EXPECT_EQ(MoveEnd(range.Get(), 100), 1);
  EXPECT_EQ(MoveEnd(range.Get(), 1), 0);
  // The start passes "ab", the block break and "c" to stand before the BR's break, which is read
  // at the front of a range too.
  EXPECT_EQ(MoveStart(range.Get(), 4), 4);
  EXPECT_EQ(Text(range.Get()), "\r\nd");
  EXPECT_EQ(MoveEnd(range.Get(), -1), -1);
  // The start goes back from 4 to 0, so the distance is -4. The end stays at 5, where the move
  // before put it.
  EXPECT_EQ(MoveStart(range.Get(), -100), -4);
  EXPECT_EQ(Text(range.Get()), "ab\r\nc\r\n");
}

TEST(Moves, CollapsedBlanksAreOneCharacter) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body>a  <b> b</b></body>");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  range->collapse(VARIANT_TRUE);
  // The blanks on both sides of the b tag fold into one, so the whole text is "a b" and two steps
  // end after the blank.
  EXPECT_EQ(MoveEnd(range.Get(), 2), 2);
  EXPECT_EQ(Text(range.Get()), "a ");
  EXPECT_EQ(MoveEnd(range.Get(), 1), 1);
  EXPECT_EQ(Text(range.Get()), "a b");
  EXPECT_EQ(MoveStart(range.Get(), 1), 1);
  EXPECT_EQ(Text(range.Get()), " b");
}

TEST(Moves, OneEndPassingTheOtherDragsIt) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body>abcdef</body>");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  EXPECT_EQ(MoveEnd(range.Get(), -4), -4);  // "ab"
  // The end stands at 2 and the start goes to 3, so the end is taken along to 3 and the range is
  // empty.
  EXPECT_EQ(MoveStart(range.Get(), 3), 3);
  EXPECT_EQ(Text(range.Get()), "");
  EXPECT_EQ(Compare(range.Get(), "StartToEnd", range.Get()), 0);
  EXPECT_EQ(MoveEnd(range.Get(), 1), 1);
  EXPECT_EQ(Text(range.Get()), "d");
  // The end goes from 4 to 1, before the start at 3, and drags it to 1. The next move then covers
  // "bc" from 1 to 3.
  EXPECT_EQ(MoveEnd(range.Get(), -3), -3);
  EXPECT_EQ(MoveEnd(range.Get(), 2), 2);
  EXPECT_EQ(Text(range.Get()), "bc");
}

TEST(Moves, OnlyTheCharacterUnitInAnyCase) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body>abc</body>");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  LONG moved = 7;
  EXPECT_EQ(range->moveStart(Bstr("CHARACTER").Get(), 1, &moved), S_OK);
  EXPECT_EQ(moved, 1);
  for (const char* unit : {"word", "sentence", "textedit", ""}) {
    // Filled again before each call, so the check for 0 shows that a refused move writes its
    // result.
    moved = 7;
    EXPECT_EQ(range->moveEnd(Bstr(unit).Get(), 1, &moved), E_INVALIDARG) << unit;
    EXPECT_EQ(moved, 0);
  }
  EXPECT_EQ(range->moveEnd(nullptr, 1, &moved), E_INVALIDARG);
  // Only the first move, the accepted one, has changed the range.
  EXPECT_EQ(Text(range.Get()), "bc");
}

struct SearchCase {
  const char* name;
  const char* body;
  const char* pattern;
  // How many characters from the range's start the search may cover; the match must end within
  // them.
  LONG count;
  LONG flags;
  bool found;
  // Read only for cases that are found, so the others leave it empty.
  const char* textBefore;  // the body text before the match, read through a second range
};

class Search : public ::testing::TestWithParam<SearchCase> {};

// Checks the place of a match and not just that there is one, since the same word may stand in the
// body more than once.
TEST_P(Search, FindsTheFirstMatchFromTheStart) {
  const SearchCase& c = GetParam();
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + c.body + "</body>");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  // Kept to show that a failed search leaves the range where it was.
  std::string wholeText = Text(range.Get());
  EXPECT_EQ(Find(range.Get(), c.pattern, c.count, c.flags), c.found);
  if (!c.found) {
    EXPECT_EQ(Text(range.Get()), wholeText);  // unchanged
    return;
  }
  ComPtr<IHTMLTxtRange> before = BodyRange(page.Get());
  SetEndPoint(before.Get(), "EndToStart", range.Get());
  EXPECT_EQ(Text(before.Get()), c.textBefore);
}

// In "abc def" the word "def" covers 4 to 7, so a count of 6 ends inside it and fails, while 7
// just reaches its end. With WholeWord, the "cat" that opens "cathedral" is passed over for the
// one at 10.
const SearchCase kSearches[] = {
    {"IgnoresCase", "Say hello, HELLO", "HELLO", 1048575, 0, true, "Say "},
    {"MatchCase", "Say hello, HELLO", "HELLO", 1048575, FINDTEXT_MATCHCASE, true, "Say hello, "},
    {"PartialWordsAllowed", "cathedral cat", "cat", 1048575, 0, true, ""},
    {"WholeWord", "cathedral cat", "cat", 1048575, FINDTEXT_WHOLEWORD, true, "cathedral "},
    {"WholeWordNotInsideAWord", "concatenate", "cat", 1048575, FINDTEXT_WHOLEWORD, false, ""},
    {"GreekFinalSigmaFolds", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xBF\xCE\xB4\xCF\x8C\xCF\x82",
     "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", 1048575, 0, true, ""},
    {"AcrossTags", "one <b>tw</b>o three", "two th", 1048575, 0, true, "one "},
    {"LineBreakInPattern", "<p>one</p><p>two</p>", "one\r\ntwo", 1048575, 0, true, ""},
    {"BrInPattern", "x<br>y", "x\r\ny", 1048575, 0, true, ""},
    {"CountBoundsTheSearch", "abc def", "def", 6, 0, false, ""},
    {"CountJustEnough", "abc def", "def", 7, 0, true, "abc "},
    {"HiddenTextIsNotSearched", "a<script>needle</script>b", "needle", 1048575, 0, false, ""},
    {"NotFound", "abc", "abd", 1048575, 0, false, ""},
    {"EmptyPattern", "abc", "", 1048575, 0, false, ""},
    {"RepeatedPrefix", "aab aaab", "aaab", 1048575, 0, true, "aab "},
};

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(kSearches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, GoesPastTheRangesEndAndCoversTheMatch) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=a>first word</p><p>second word</p></body>");
  ComPtr<IHTMLTxtRange> range = ElementRange(page.Get(), "a");
  ASSERT_TRUE(Find(range.Get(), "word"));
  EXPECT_EQ(Text(range.Get()), "word");
  // Without this the search would start at the match's own start and find the same word again.
  range->collapse(VARIANT_FALSE);
  ASSERT_TRUE(Find(range.Get(), "WORD"));
  EXPECT_EQ(Text(range.Get()), "word");
  ComPtr<IHTMLTxtRange> before = BodyRange(page.Get());
  SetEndPoint(before.Get(), "EndToStart", range.Get());
  EXPECT_EQ(Text(before.Get()), "first word\r\nsecond ");
  range->collapse(VARIANT_FALSE);
  EXPECT_FALSE(Find(range.Get(), "word"));
}

}  // namespace

namespace {

// The text is "one two", a break, then "two three two". The words "two" stand at 4, 8 and 18, and
// the text ends at 21.
TEST(Search, ZeroCountStaysInsideTheRangeAndNegativeCountSearchesBackward) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=a>one two</p><p>two three two</p></body>");
  ComPtr<IHTMLTxtRange> first = ElementRange(page.Get(), "a");
  // A large count would reach "three" in the next paragraph; with 0 the search ends at the range's
  // own end.
  EXPECT_FALSE(Find(first.Get(), "three", 0));
  EXPECT_EQ(Text(first.Get()), "one two");
  EXPECT_TRUE(Find(first.Get(), "TWO", 0));
  ComPtr<IHTMLTxtRange> before = BodyRange(page.Get());
  SetEndPoint(before.Get(), "EndToStart", first.Get());
  EXPECT_EQ(Text(before.Get()), "one ");

  // Backward from the end: the last match comes first; the count limits how far back.
  ComPtr<IHTMLTxtRange> body = BodyRange(page.Get());
  ASSERT_TRUE(Find(body.Get(), "two", -1048575));
  ComPtr<IHTMLTxtRange> after = BodyRange(page.Get());
  // Nothing is left after the match, so it is the last "two" and not one of the earlier ones.
  SetEndPoint(after.Get(), "StartToEnd", body.Get());
  EXPECT_EQ(Text(after.Get()), "");
  before = BodyRange(page.Get());
  SetEndPoint(before.Get(), "EndToStart", body.Get());
  EXPECT_EQ(Text(before.Get()), "one two\r\ntwo three ");
  // A fresh range, since the search above left the old one on its match.
  body = BodyRange(page.Get());
  // Twelve characters back from 21 reach only to 9, well short of "one" at 0 to 3.
  EXPECT_FALSE(Find(body.Get(), "one", -12));
  // The match covers 12 to 21, so nine characters back are just enough.
  EXPECT_TRUE(Find(body.Get(), "three two", -9, FINDTEXT_WHOLEWORD));
}

}  // namespace
