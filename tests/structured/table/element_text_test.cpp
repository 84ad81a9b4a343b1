// Locating an element's visible text as a range of the body, without blanks at either end.
#include <gtest/gtest.h>

#include "structured/element_text.h"
#include "structured/structured_phases.h"
#include "tests/structured/table/structured_fixture.h"

namespace {

using structtest::FaultyBody;
using structtest::PageJob;
using structtest::RangeFaults;
using structtest::RangeText;

using LocateTest = structtest::FaultyPageTest;

struct LocateCase {
  const char* content;  // the inner HTML of <p id=p>
  const char* text;     // what is located; null when nothing is
};

// Blanks include the no-break space and are cut at both ends, even across inline elements, while
// runs inside the text read as one blank. Images and line breaks are not text. The word in another
// script has 3 UTF-16 units but 6 bytes, so a length counted in bytes would be noticed.
const LocateCase kLocateCases[] = {
    {" &nbsp; word&nbsp; ", "word"},
    {"&nbsp;&nbsp;<b> Bold </b> text&nbsp;", "Bold text"},
    {"\n  two\n   words  \n", "two words"},
    {"<span> </span>x<span>&nbsp;</span>", "x"},
    {"\xD0\x96\xD0\xB8\xD0\xB2", "\xD0\x96\xD0\xB8\xD0\xB2"},
    {" &nbsp; \t ", nullptr},
    {"<img src=a.png> <br>", nullptr},
    {"", nullptr},
};

// Row -1 with an element and a length pointer asks only for the length. The -7 is a marker: when
// nothing is located the caller's variable must keep it. The table must gain no row, and no row
// may be left with a range or text.
TEST_F(LocateTest, MeasuringFormWritesOnlyTheLength) {
  for (const LocateCase& c : kLocateCases) {
    SCOPED_TRACE(c.content);
    Open(std::string("<body><div>Body text</div><p id=p>") + c.content + "</p></body>");
    ComPtr<IHTMLElement> p = page->ById("p");
    const int32_t rowsBefore = page->table().elementCount;
    int32_t length = -7;
    const bool found = LocateElementText(page->job, -1, p.Get(), &length);
    EXPECT_EQ(found, c.text != nullptr);
    EXPECT_EQ(length, c.text ? int32_t(Utf8ToUtf16(c.text).size()) : -7);
    EXPECT_EQ(page->table().elementCount, rowsBefore);
    for (const ElementEntry& entry : page->table().elementRows) EXPECT_FALSE(entry.range || !entry.text.IsNull());
    // Closing here and not only in the next Open reports a range left behind under the trace of
    // the case that caused it.
    Close();
  }
}

// Runs each case with the search and again with it failing, so that the fallback has to give the
// same text, range and length.
TEST_F(LocateTest, RowFormKeepsTheRangeAndTextInTheRow) {
  for (bool searchFails : {false, true}) {
    for (const LocateCase& c : kLocateCases) {
      SCOPED_TRACE(std::string(c.content) + (searchFails ? " (search fails)" : ""));
      Open(std::string("<body><div>Body text</div><p id=p>") + c.content + "</p></body>");
      // Has to come after Open, which closes the previous page and so replaces the faults object.
      // A switch set earlier would be lost.
      faults->failFindText = searchFails;
      int32_t row = page->RowOf("p");
      if (row < 0) {
        // Not kept by phase 1 (nothing to locate): give it a row to locate into.
        ElementEntry entry;
        entry.element = page->ById("p");
        entry.contentText = ContentText::Tested;
        ElementTextInfo info;
        info.index = page->table().elementCount;
        info.length = 99;
        // The info's index must equal the row's own position, which is the element count before
        // the append.
        ASSERT_EQ(AppendRow(page->table(), info, entry), WalkResult::Kept);
        row = page->table().elementCount - 1;
      }
      // Replaces the length measured in phase 1 by a marker, so the checks can tell a length
      // written by the call from one that was there before. It must survive when nothing is
      // located.
      page->table().elementTextInfo[size_t(row)].length = 99;
      const bool found = LocateElementText(page->job, row, nullptr, nullptr);
      const ElementEntry& entry = page->table().elementRows[size_t(row)];
      ASSERT_EQ(found, c.text != nullptr);
      if (found) {
        EXPECT_EQ(entry.text.Utf8(), c.text);
        EXPECT_EQ(RangeText(entry.range.Get()), c.text);
        EXPECT_EQ(page->table().elementTextInfo[size_t(row)].length, int32_t(entry.text.Length()));
      } else {
        EXPECT_FALSE(entry.range);
        EXPECT_TRUE(entry.text.IsNull());
        EXPECT_EQ(page->table().elementTextInfo[size_t(row)].length, 99);
      }
      Close();
    }
  }
}

TEST_F(LocateTest, ElementTheRangeCannotMoveOntoIsNotLocated) {
  Open("<head><title id=title>T</title></head><body><p id=p>Text</p><!-- c --></body>");
  int32_t length = -1;
  // Content that is not rendered, and a refused move.
  EXPECT_FALSE(LocateElementText(page->job, -1, page->ById("title").Get(), &length));
  faults->failMoveToElementText = true;
  EXPECT_FALSE(LocateElementText(page->job, -1, page->ById("p").Get(), &length));
  EXPECT_FALSE(LocateElementText(page->job, page->RowOf("p"), nullptr, nullptr));
  EXPECT_EQ(length, -1);
  EXPECT_FALSE(page->table().elementRows[size_t(page->RowOf("p"))].range);
  // The table is still alive here, so a zero shows that the failed calls released their ranges
  // themselves.
  EXPECT_EQ(faults->liveRanges, 0);
}

TEST_F(LocateTest, WithoutTheSearchTheEdgesAreCutOneCharacterAtATime) {
  Open("<body><p id=p>Before</p><p id=q> &nbsp;two  words&nbsp; </p></body>");
  faults->failFindText = true;
  ComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(page->table().bodyElement->createTextRange(range.Out()), S_OK);
  ASSERT_EQ(range->moveToElementText(page->ById("q").Get()), S_OK);
  IHTMLTxtRange* original = range.Get();
  Bstr text;
  ASSERT_TRUE(NarrowRangeToText(page->job, range, text));
  EXPECT_EQ(range.Get(), original);  // the caller's own range, with its ends moved
  EXPECT_EQ(text.Utf8(), "two words");
  EXPECT_EQ(RangeText(range.Get()), "two words");

  // When the end cannot be moved back, the start's success does not count.
  faults->failMoveEnd = true;
  // The range was narrowed above, so it is first put back over the whole paragraph with its
  // blanks.
  ASSERT_EQ(range->moveToElementText(page->ById("q").Get()), S_OK);
  EXPECT_FALSE(NarrowRangeToText(page->job, range, text));
  EXPECT_TRUE(text.IsNull());
  // The start moved all the same; the end still has its blank.
  const std::string left = RangeText(range.Get());
  // rfind with position 0 can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(left.rfind("two words", 0), 0u) << left;
  EXPECT_GT(left.size(), std::string("two words").size());
  // Opening the next page closes this one, and Close expects no live ranges. The test's own range
  // counts too, so it must go first.
  range.Reset();

  // Nothing but blanks: the start runs into the end.
  Open("<body><p>Before</p><p id=blank> &nbsp; &nbsp; </p></body>");
  faults->failFindText = true;
  ASSERT_EQ(page->table().bodyElement->createTextRange(range.Out()), S_OK);
  ASSERT_EQ(range->moveToElementText(page->ById("blank").Get()), S_OK);
  EXPECT_FALSE(NarrowRangeToText(page->job, range, text));
  EXPECT_TRUE(text.IsNull());
  range.Reset();
}

TEST_F(LocateTest, SearchIgnoresCaseAndLandsOnTheFirstMatch) {
  Open("<body><p id=a>first</p><p id=b>Second SECOND second</p></body>");
  ComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(page->table().bodyElement->createTextRange(range.Out()), S_OK);
  ASSERT_EQ(range->moveToElementText(page->ById("a").Get()), S_OK);
  // The range reads as a text that lies further on, in another case: the search runs on past
  // the range's end and stops at the first match, whatever its case.
  faults->replacementText = u"  second ";
  // Only the next read of the text is replaced; later reads, such as RangeText below, give what
  // the range really covers.
  faults->replaceTextRead = faults->textReads + 1;
  Bstr text;
  ASSERT_TRUE(FindTrimmedText(page->job, range, text));
  // The text is the trimmed one that was searched for, in its own case, while the range reads as
  // the page has it.
  EXPECT_EQ(text.Utf8(), "second");
  EXPECT_EQ(RangeText(range.Get()), "Second");
  ComPtr<IHTMLTxtRange> b;
  ASSERT_EQ(page->table().bodyElement->createTextRange(b.Out()), S_OK);
  ASSERT_EQ(b->moveToElementText(page->ById("b").Get()), S_OK);
  LONG compared = 9;
  // An equal start with the second paragraph proves that the match is "Second" and not one of the
  // two words after it.
  ASSERT_EQ(range->compareEndPoints(Bstr(u"StartToStart").Get(), b.Get(), &compared), S_OK);
  EXPECT_EQ(compared, 0);
}

struct EdgeCase {
  const char16_t* text;
  TextEdge edge;
  bool nonBlank;
};

// Space, tab and no-break space are blank, but the ideographic space U+3000 is not. An empty text
// has no unit to look at and counts as blank at both edges, as does a null string.
TEST(EdgeIsNonBlankTest, LooksAtTheFirstOrLastUnit) {
  constexpr TextEdge kStart = TextEdge::Start;
  constexpr TextEdge kEnd = TextEdge::End;
  const EdgeCase cases[] = {
      {u"a", kStart, true},       {u"a", kEnd, true},          {u" a", kStart, false},    {u" a", kEnd, true},
      {u"a\t", kEnd, false},      {u"\u00a0a", kStart, false}, {u"a\u00a0", kEnd, false}, {u"!", kStart, true},
      {u"\u0416 ", kStart, true}, {u"\u3000x", kStart, true},  {u"", kStart, false},      {u"", kEnd, false},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text) + (c.edge == kEnd ? " end" : " start"));
    EXPECT_EQ(EdgeIsNonBlank(c.edge, Bstr(std::u16string_view(c.text))), c.nonBlank);
  }
  EXPECT_FALSE(EdgeIsNonBlank(kStart, Bstr()));
}

}  // namespace
