// Comparing and setting range ends: positions count rendered text only.
#include "range_fixture.h"

using namespace range_test;

namespace {

// A collapsed range at the start (or end) of an element's text.
ComPtr<IHTMLTxtRange> Edge(IHTMLDocument2* page, const char* id, bool start) {
  ComPtr<IHTMLTxtRange> range = ElementRange(page, id);
  // VARIANT_TRUE collapses to the start, VARIANT_FALSE to the end. Either way both ends then stand
  // on one position.
  range->collapse(start ? VARIANT_TRUE : VARIANT_FALSE);
  return range;
}

// One page and the expected order of two positions in it: the end of the first element's text
// against the start of the second's.
struct EdgeCase {
  const char* name;
  const char* body;
  const char* first;   // id, end of its text
  const char* second;  // id, start of its text
  // -1, 0 or 1, as compareEndPoints gives it for first against second; 0 means that no rendered
  // character lies between them.
  LONG order;
};

class CompareAcrossTags : public ::testing::TestWithParam<EdgeCase> {};

// Compares the two positions in both directions. Swapping the ranges must turn the sign round, and
// isEqual must hold just when the order is 0.
TEST_P(CompareAcrossTags, OnlyRenderedCharactersSeparatePositions) {
  const EdgeCase& c = GetParam();
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + c.body + "</body>");
  ComPtr<IHTMLTxtRange> first = Edge(page.Get(), c.first, false);
  ComPtr<IHTMLTxtRange> second = Edge(page.Get(), c.second, true);
  // Both ranges are collapsed, so StartToStart here and EndToEnd below read the same two
  // positions.
  EXPECT_EQ(Compare(first.Get(), "StartToStart", second.Get()), c.order);
  EXPECT_EQ(Compare(second.Get(), "EndToEnd", first.Get()), -c.order);
  VARIANT_BOOL equal = VARIANT_TRUE;
  ASSERT_EQ(first->isEqual(second.Get(), &equal), S_OK);
  EXPECT_EQ(equal == VARIANT_TRUE, c.order == 0);
}

// In BlankBetween the text is "x y": the first element ends at 1, the second starts at 2, hence
// -1. In ImageBetween both stand at 1, as an image gives no character. In SecondBeforeFirst the
// text is "yzx", so the end of "x" at 3 is compared with the start of "y" at 0, hence 1.
const EdgeCase kEdges[] = {
    {"AdjacentInlines", "<span id=a>x</span><b><i id=b>y</i></b>", "a", "b", 0},
    {"EmptyElementsBetween", "<span id=a>x</span><b></b><!-- c --><script>s</script><span id=b>y</span>", "a", "b", 0},
    {"ImageBetween", "<span id=a>x</span><img src=i.png><span id=b>y</span>", "a", "b", 0},
    {"BlankBetween", "<span id=a>x</span> <span id=b>y</span>", "a", "b", -1},
    {"BlockBoundaryBetween", "<p id=a>x</p><p id=b>y</p>", "a", "b", -1},
    {"BrBetween", "<span id=a>x</span><br><span id=b>y</span>", "a", "b", -1},
    {"CollapsedBlankNextToBlock", "<p id=a>x </p> <p id=b>y</p>", "a", "b", -1},
    {"SecondBeforeFirst", "<span id=b>y</span>z<span id=a>x</span>", "a", "b", 1},
};

// The case name becomes part of the test's name, so GoogleTest needs it to be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CompareAcrossTags, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string(info.param.name); });

// The body covers positions 0 to 6 and the bold element 2 to 4. The first word of the name picks
// the end of the range the call is made on, the last word the end of the argument.
TEST(EndPoints, CompareEveryPairOfEnds) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body>ab<b id=x>cd</b>ef</body>");
  ComPtr<IHTMLTxtRange> body = BodyRange(page.Get());
  ComPtr<IHTMLTxtRange> bold = ElementRange(page.Get(), "x");
  EXPECT_EQ(Compare(body.Get(), "StartToStart", bold.Get()), -1);
  EXPECT_EQ(Compare(body.Get(), "EndToEnd", bold.Get()), 1);
  // The bold start at 2 against the body's end at 6. Read the other way round, as the bold end
  // against the body's start, it would give 1.
  EXPECT_EQ(Compare(bold.Get(), "StartToEnd", body.Get()), -1);
  EXPECT_EQ(Compare(bold.Get(), "EndToStart", body.Get()), 1);
  LONG result = 5;
  // An unknown pair of ends and a null range are both refused with E_INVALIDARG.
  EXPECT_EQ(body->compareEndPoints(Bstr("StartToMiddle").Get(), bold.Get(), &result), E_INVALIDARG);
  EXPECT_EQ(body->compareEndPoints(Bstr("StartToStart").Get(), nullptr, &result), E_INVALIDARG);
}

// The text is "Hello world", a break, then "next": the paragraph covers 0 to 11, the bold element
// 6 to 11 and the second paragraph 12 to 16.
TEST(EndPoints, InRangeHoldsForNestedAndTouchingRanges) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=p>Hello <b id=b>world</b></p><p id=q>next</p></body>");
  auto inRange = [](IHTMLTxtRange* outer, IHTMLTxtRange* inner) {
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(outer->inRange(inner, &result), S_OK);
    return result == VARIANT_TRUE;
  };
  ComPtr<IHTMLTxtRange> body = BodyRange(page.Get());
  ComPtr<IHTMLTxtRange> paragraph = ElementRange(page.Get(), "p");
  ComPtr<IHTMLTxtRange> bold = ElementRange(page.Get(), "b");
  ComPtr<IHTMLTxtRange> next = ElementRange(page.Get(), "q");
  EXPECT_TRUE(inRange(body.Get(), paragraph.Get()));
  EXPECT_TRUE(inRange(paragraph.Get(), bold.Get()));  // they share their end
  EXPECT_TRUE(inRange(bold.Get(), bold.Get()));
  EXPECT_FALSE(inRange(bold.Get(), paragraph.Get()));
  // The break between the paragraphs keeps them apart: the first ends at 11, the next starts at
  // 12.
  EXPECT_FALSE(inRange(paragraph.Get(), next.Get()));
  // The bold element's text found by search is the same position as its element range.
  ComPtr<IHTMLTxtRange> found = BodyRange(page.Get());
  // A successful search moves the range onto its match. Holding each other both ways, as checked
  // below, means that both ends are equal.
  ASSERT_TRUE(Find(found.Get(), "world"));
  EXPECT_TRUE(inRange(bold.Get(), found.Get()));
  EXPECT_TRUE(inRange(found.Get(), bold.Get()));
}

TEST(EndPoints, SetEndPointCutsAParagraphAtItsBreakAndImage) {
  ComPtr<IHTMLDocument2> page =
      orvtest::ParseHtml("<body><p id=p> one <br id=br> two <img id=img src=i.png> three </p></body>");
  ComPtr<IHTMLTxtRange> br = ElementRange(page.Get(), "br");
  ComPtr<IHTMLTxtRange> img = ElementRange(page.Get(), "img");
  // A br's range covers its break, while the image's range is empty but still marks a place that
  // other ranges can be cut at.
  EXPECT_EQ(Text(br.Get()), "\r\n");
  EXPECT_EQ(Text(img.Get()), "");

  ComPtr<IHTMLTxtRange> first = ElementRange(page.Get(), "p");
  // Moves this range's end to the start of the br. The blank before the break is not rendered, so
  // the text is "one" and not "one ".
  SetEndPoint(first.Get(), "EndToStart", br.Get());
  EXPECT_EQ(Text(first.Get()), "one");
  ComPtr<IHTMLTxtRange> second = ElementRange(page.Get(), "p");
  // Starting after the br leaves its break out, and ending at the image's start keeps the blank
  // that stands before the image.
  SetEndPoint(second.Get(), "StartToEnd", br.Get());
  SetEndPoint(second.Get(), "EndToStart", img.Get());
  EXPECT_EQ(Text(second.Get()), "two ");
  ComPtr<IHTMLTxtRange> third = ElementRange(page.Get(), "p");
  SetEndPoint(third.Get(), "StartToEnd", img.Get());
  EXPECT_EQ(Text(third.Get()), "three");  // the blank around the image is the one before it
}

// The first paragraph covers 0 to 3 and the second 4 to 7, with the break between them.
TEST(EndPoints, AnEndSetPastTheOtherDragsIt) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=a>one</p><p id=b>two</p></body>");
  ComPtr<IHTMLTxtRange> range = ElementRange(page.Get(), "a");
  ComPtr<IHTMLTxtRange> later = ElementRange(page.Get(), "b");
  // The start goes to 7, past the range's own end at 3, so the end follows and the range is empty
  // at 7.
  SetEndPoint(range.Get(), "StartToEnd", later.Get());
  EXPECT_EQ(Text(range.Get()), "");
  EXPECT_EQ(Compare(range.Get(), "EndToEnd", later.Get()), 0);
  ComPtr<IHTMLTxtRange> earlier = ElementRange(page.Get(), "a");
  // The mirror case: the end goes to 0, before the start at 4, and takes the start along.
  SetEndPoint(later.Get(), "EndToStart", earlier.Get());
  EXPECT_EQ(Compare(later.Get(), "StartToStart", earlier.Get()), 0);
  EXPECT_EQ(Text(later.Get()), "");
  EXPECT_EQ(range->setEndPoint(Bstr("EndToMiddle").Get(), later.Get()), E_INVALIDARG);
}

TEST(EndPoints, RangesOfAnotherOwnerOrDocumentAreRefused) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body>a<button id=b>press</button></body>");
  ComPtr<IHTMLDocument2> other = orvtest::ParseHtml("<body>a</body>");
  ComPtr<IHTMLButtonElement> button;
  ASSERT_TRUE(Element(page.Get(), "b").As(button));
  ComPtr<IHTMLTxtRange> buttonRange;
  // This range is made by the button itself, so its owner is the button and not the body.
  ASSERT_EQ(button->createTextRange(buttonRange.Out()), S_OK);
  ComPtr<IHTMLTxtRange> body = BodyRange(page.Get());
  ComPtr<IHTMLTxtRange> foreign = BodyRange(other.Get());
  // Refused both ways round, though the button stands inside the body.
  EXPECT_EQ(buttonRange->setEndPoint(Bstr("StartToStart").Get(), body.Get()), E_INVALIDARG);
  EXPECT_EQ(body->setEndPoint(Bstr("StartToStart").Get(), buttonRange.Get()), E_INVALIDARG);
  // Set to VARIANT_TRUE so that the check for VARIANT_FALSE proves that the refused call still
  // wrote its result.
  VARIANT_BOOL inside = VARIANT_TRUE;
  EXPECT_EQ(body->inRange(buttonRange.Get(), &inside), E_INVALIDARG);
  EXPECT_EQ(inside, VARIANT_FALSE);
  EXPECT_EQ(body->setEndPoint(Bstr("StartToStart").Get(), foreign.Get()), E_INVALIDARG);
  LONG result = 0;
  EXPECT_EQ(body->compareEndPoints(Bstr("StartToStart").Get(), foreign.Get(), &result), E_INVALIDARG);
  // The refused call left the button's range as it was.
  EXPECT_EQ(Text(buttonRange.Get()), "press");
}

}  // namespace
