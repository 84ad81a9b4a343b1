// What a body range reads: white space, blocks, line breaks, kept white space, hidden content.
#include "range_fixture.h"

using namespace range_test;

namespace {

// Each row becomes one test: its markup is parsed into a page, a range is made over the body, or
// over one element in the second suite, and the text read from it must equal the expected UTF-8
// exactly, blanks and CR LF pairs included.
struct TextCase {
  // Becomes the test's name suffix, so it must be unique in the table and hold only letters and
  // digits.
  const char* name;
  const char* body;
  const char* text;
};

class BodyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(BodyText, ReadsTheRenderedText) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(
      std::string("<!DOCTYPE html><html><head><title>T</title></head><body>") + GetParam().body + "</body></html>");
  EXPECT_EQ(Text(BodyRange(page.Get()).Get()), GetParam().text);
}

// Block boundaries merge but BR breaks add up: in NestedBlockBoundariesMerge two closing tags, a
// blank run and two opening tags give one CR LF, while two BRs in EveryBrCounts give two. A BR
// directly before a block's end shares that block's break. Line feeds kept in PRE are read as CR
// LF, and the last one before its end tag merges with the boundary.
const TextCase kBodyTexts[] = {
    {"BlankRunsCollapse", "a \t\n b", "a b"},
    {"NoBlankAtStartOrEnd", "  a b  ", "a b"},
    {"NoBlankDoubledAcrossTags", "a <b> b</b><i> </i> c", "a b c"},
    {"BlankInsideEmptyInline", "a<span> </span>b", "a b"},
    {"NonBreakingSpaceIsKept", "a&nbsp; &nbsp;b", "a\u00A0 \u00A0b"},
    {"BlocksBreakLines", "<p>one</p><p>two</p>", "one\r\ntwo"},
    {"NestedBlockBoundariesMerge", "<div><p>one</p></div>\n  <div><div>two</div></div>", "one\r\ntwo"},
    {"EmptyBlocksMergeToOneBreak", "a<div></div><p> </p><div> </div>b", "a\r\nb"},
    {"BlankNextToBlockBoundary", "a <div> b </div> c", "a\r\nb\r\nc"},
    {"BrBreaksALine", "a<br>b", "a\r\nb"},
    {"EveryBrCounts", "a<br><br>b", "a\r\n\r\nb"},
    {"BrAtBlockEndMergesWithIt", "<p>a<br></p><p>b</p>", "a\r\nb"},
    {"BrAtStartAndEndIsRead", "<br>a<br>", "\r\na\r\n"},
    {"BlanksAroundBrVanish", "a <br> b", "a\r\nb"},
    {"ListItems", "<ul><li>one<li>two</ul>after", "one\r\ntwo\r\nafter"},
    {"TableCellsAndRows", "<table><tr><td>a</td><td> b </td></tr><tr><td>c</td></tr></table>", "a\r\nb\r\nc"},
    {"PreKeepsWhiteSpace", "x<pre>a  b\n  c\n</pre>y", "x\r\na  b\r\n  c\r\ny"},
    {"PreKeepsEmptyLines", "<pre>a\n\nb</pre>", "a\r\n\r\nb"},
    {"XmpKeepsMarkupAsText", "<xmp>a  <b></xmp>", "a  <b>"},
    {"HiddenContent", "a<script>s()</script><style>p{}</style><template>t</template><!-- c -->b", "ab"},
    {"ImagesGiveNothing", "a <img src=x.png alt=picture> b", "a b"},
    {"ControlsGiveNothing",
     "a<button>press</button>b<textarea>area</textarea>c<select><option>opt</select>d<input value=v>e", "abcde"},
    {"HeadingsAndQuotes", "<h1>Title</h1><blockquote>quote</blockquote>text", "Title\r\nquote\r\ntext"},
    {"OnlyBlanks", " <p> </p> ", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, BodyText, ::testing::ValuesIn(kBodyTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows have no name, so the suite numbers them by position.
struct ElementCase {
  const char* body;
  const char* id;
  const char* text;
};

class ElementText : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ElementText, ReadsTheElementsOwnText) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + GetParam().body + "</body>");
  // The markup is streamed because the numbered test name alone doesn't tell which row failed.
  EXPECT_EQ(Text(ElementRange(page.Get(), GetParam().id).Get()), GetParam().text) << GetParam().body;
}

// What lies outside the element still counts: in "a <b id=x> b </b> c" the blank after "a" absorbs
// the one before "b", leaving "b ". The P ending in a BR keeps its break here, since the boundary
// that would merge with it is outside the range.
const ElementCase kElementTexts[] = {
    // A block's own boundaries give no break to its text.
    {"<p id=x> hello <b>world</b> </p><p>next</p>", "x", "hello world"},
    {"<div>before<p id=x>inner</p>after</div>", "x", "inner"},
    // The blank before an inline element belongs to the text before it; the one it ends with is its own.
    {"a <b id=x> b </b> c", "x", "b "},
    {"<p>one<br id=x>two</p>", "x", "\r\n"},
    {"<p id=x>one<br></p><p>two</p>", "x", "one\r\n"},
    {"<div id=x><p>one</p><p>two</p></div>", "x", "one\r\ntwo"},
    {"<p>a<img id=x src=i.png>b</p>", "x", ""},
    {"<p>a<span id=x></span>b</p>", "x", ""},
    {"<p>a<button id=x>press</button>b</p>", "x", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ElementText, ::testing::ValuesIn(kElementTexts));

TEST(OwnerRanges, ButtonAndTextAreaReadTheirOwnContent) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(
      "<body>x<button id=b> Press <b>here</b> <img src=i.png> now </button><textarea id=t>a  b\nc</textarea></body>");
  ComPtr<IHTMLButtonElement> button;
  ASSERT_TRUE(Element(page.Get(), "b").As(button));
  ComPtr<IHTMLTxtRange> buttonRange;
  ASSERT_EQ(button->createTextRange(buttonRange.Out()), S_OK);
  // The image gives no text, so the blanks on both sides of it collapse into one.
  EXPECT_EQ(Text(buttonRange.Get()), "Press here now");

  ComPtr<IHTMLTextAreaElement> area;
  ASSERT_TRUE(Element(page.Get(), "t").As(area));
  ComPtr<IHTMLTxtRange> areaRange;
  ASSERT_EQ(area->createTextRange(areaRange.Out()), S_OK);
  // The TEXTAREA keeps both blanks, and its line feed is read as CR LF.
  EXPECT_EQ(Text(areaRange.Get()), "a  b\r\nc");

  // A button range never leaves the button.
  EXPECT_EQ(MoveEnd(buttonRange.Get(), 100), 0);
  // There is text to reach, "x" before the button and the TEXTAREA after it, so a zero count shows
  // the button's edges stopped the move.
  EXPECT_EQ(MoveStart(buttonRange.Get(), -100), 0);
  // An element of the same page is still refused when it lies outside the button.
  EXPECT_EQ(buttonRange->moveToElementText(Element(page.Get(), "t").Get()), E_INVALIDARG);
}

}  // namespace
