// Writing through ranges, their markup, moving onto elements, and ranges across edits.
#include "range_fixture.h"

using namespace range_test;

namespace {

// One row: the text is written over the first match of the pattern, and the body is compared
// afterwards. A line break between paragraphs is written as \r\n in the pattern.
struct PutCase {
  const char* name;
  const char* body;
  const char* pattern;  // the range written is the first match of this
  const char* text;
  const char* result;  // the body's inner HTML afterwards
};

// Adds nothing of its own; it only hands a row to the test below.
class Writing : public ::testing::TestWithParam<PutCase> {};

// Narrows a range over the body to the match, writes, then checks both the markup and the range,
// which must cover exactly the new text afterwards.
TEST_P(Writing, ReplacesTheContentKeepingTheMarkupAround) {
  const PutCase& c = GetParam();
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + c.body + "</body>");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  ASSERT_TRUE(Find(range.Get(), c.pattern));
  PutText(range.Get(), c.text);
  EXPECT_EQ(orvtest::BodyInnerHtml(page.Get()), c.result);
  EXPECT_EQ(Text(range.Get()), c.text[0] ? c.text : "");
}

// The new text goes where the range starts, inside the element that holds that point: "ldaf"
// starts in the B, so "_" lands there. An element whose characters are all covered goes, like the
// B in "e two th", but a paragraph only partly covered stays, so "st\r\nsec" leaves "ond" in its
// own P. The pattern WORD finds "word", as matching ignores case.
const PutCase kPuts[] = {
    {"InsideOneText", "<p>Hello <b>world</b></p>", "world", "Welt", "<p>Hello <b>Welt</b></p>"},
    {"BlanksAroundTheTextStay", "<p>&nbsp; word &nbsp;</p>", "WORD", "mot", "<p>&nbsp; mot &nbsp;</p>"},
    {"OverSeveralElements", "<p>one <b>two</b> th<i>r</i>ee</p>", "e two th", "X", "<p>onX<i>r</i>ee</p>"},
    {"FromInsideAnElementToAfterIt", "<p>a<b>bold</b>after</p>", "ldaf", "_", "<p>a<b>bo_</b>ter</p>"},
    {"AcrossParagraphs", "<p>first</p><p>second</p>", "st\r\nsec", "+", "<p>fir+</p><p>ond</p>"},
    {"EmptyTextDeletes", "<p>keep this</p>", " this", "", "<p>keep</p>"},
    {"PlainTextIsEscaped", "<p>x</p>", "x", "<a>&", "<p>&lt;a&gt;&amp;</p>"},
    // What renders no character stays, also inside an element whose characters go; a blank
    // element whose space renders stays emptied, as the text written holds that space.
    {"AnchorInsideAnElementWrittenOver", "<p>one <b>word <a name=\"x\"></a></b> two</p>", "one word two", "X",
     "<p>X<b><a name=\"x\"></a></b></p>"},
    {"BlankSpansInPreformattedText", "<pre>a<span> </span>&gt;<span> </span>b</pre>", "a > b", "x > y",
     "<pre>x &gt; y<span></span><span></span></pre>"},
    {"BlankSpanBetweenWords", "<p>one<span> </span>two</p>", "one two", "x y", "<p>x y<span></span></p>"},
    {"BlankSpanBesideABlank", "<p>one <span> </span>two</p>", "one two", "x y", "<p>x y<span> </span></p>"},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Writing, ::testing::ValuesIn(kPuts),
                         [](const auto& info) { return std::string(info.param.name); });

// The tree holds a line break as a single \n, while a range reads it back as \r\n.
TEST(Writing, StoresLineBreaksAsLineFeedsInOneTextNode) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><pre id=p>old</pre></body>");
  ComPtr<IHTMLTxtRange> range = ElementRange(page.Get(), "p");
  PutText(range.Get(), "a\r\nb");
  html::Node* pre = html::NodeOfElement(Element(page.Get(), "p").Get());
  ASSERT_TRUE(pre->firstChild);
  // First and last child being the same node shows that the break did not split the text or add a
  // BR.
  EXPECT_EQ(pre->firstChild, pre->lastChild);
  EXPECT_EQ(pre->firstChild->data, u"a\nb");
  EXPECT_EQ(Text(range.Get()), "a\r\nb");
}

// These elements create their own ranges, which cover their content, so a write replaces all of
// it, including the B in the button.
TEST(Writing, ButtonAndTextAreaRangesWriteTheirContent) {
  ComPtr<IHTMLDocument2> page =
      orvtest::ParseHtml("<body><button id=b>Press <b>me</b></button><textarea id=t>old</textarea></body>");
  ComPtr<IHTMLButtonElement> button;
  ASSERT_TRUE(Element(page.Get(), "b").As(button));
  ComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(button->createTextRange(range.Out()), S_OK);
  PutText(range.Get(), "Go");
  ComPtr<IHTMLTextAreaElement> area;
  ASSERT_TRUE(Element(page.Get(), "t").As(area));
  ASSERT_EQ(area->createTextRange(range.Out()), S_OK);
  PutText(range.Get(), "new");
  EXPECT_EQ(orvtest::BodyInnerHtml(page.Get()), "<button id=\"b\">Go</button><textarea id=\"t\">new</textarea>");
}

// Content inside a void element (HR, WBR) would be read by ranges, yet no markup holds it: a
// range over it gave text without markup, and the page lost it on saving. Such an element gets
// none: put_innerHTML is refused, and text written where a range stands in one goes after it.
TEST(Edits, AVoidElementHoldsNoContent) {
  // Tries both settings: the HR stands between paragraphs, the WBR inside one between two texts.
  for (const char* id : {"h", "w"}) {
    SCOPED_TRACE(id);
    ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p>a</p><hr id=h><p>b<wbr id=w>c</p></body>");
    EXPECT_EQ(Element(page.Get(), id)->put_innerHTML(Bstr(u"<b>bold</b> text").Get()), E_FAIL);
    ComPtr<IHTMLTxtRange> range = ElementRange(page.Get(), id);
    PutText(range.Get(), "new");
    EXPECT_EQ(Text(range.Get()), "new");
    EXPECT_EQ(Markup(range.Get()), "new");
    // Checks only that the text reaches the saved body, not where it stands.
    EXPECT_NE(orvtest::BodyInnerHtml(page.Get()).find("new"), std::string::npos) << orvtest::BodyInnerHtml(page.Get());
  }
}

// Makes all three ranges before the first write, then writes from front to back. "Bonjour le" has
// 10 characters against 5 for "Hello", so the later ranges would read the wrong text if they kept
// fixed offsets from the start of the body.
TEST(Edits, OtherRangesStayValidAcrossWrites) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=p>Hello <b id=b>world</b>, bye</p></body>");
  ComPtr<IHTMLTxtRange> hello = BodyRange(page.Get());
  ASSERT_TRUE(Find(hello.Get(), "Hello"));
  ComPtr<IHTMLTxtRange> bold = ElementRange(page.Get(), "b");
  ComPtr<IHTMLTxtRange> bye = BodyRange(page.Get());
  ASSERT_TRUE(Find(bye.Get(), "bye"));
  PutText(hello.Get(), "Bonjour le");
  EXPECT_EQ(Text(bold.Get()), "world");
  PutText(bold.Get(), "monde");
  EXPECT_EQ(Text(bye.Get()), "bye");
  PutText(bye.Get(), "salut");
  EXPECT_EQ(orvtest::BodyInnerHtml(page.Get()), "<p id=\"p\">Bonjour le <b id=\"b\">monde</b>, salut</p>");
  // The whole paragraph, located again, reads the new text.
  EXPECT_EQ(Text(ElementRange(page.Get(), "p").Get()), "Bonjour le monde, salut");
}

// Removes the element a range stands in, then extends the range and writes through it to show that
// it still has a valid place in the tree.
TEST(Edits, ARangeWhoseContentIsReplacedStaysUsable) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=p>one <b id=b>two</b></p><p>three</p></body>");
  ComPtr<IHTMLTxtRange> bold = ElementRange(page.Get(), "b");
  ComPtr<IHTMLElement> paragraph = Element(page.Get(), "p");
  ASSERT_EQ(paragraph->put_innerHTML(Bstr("<i>new</i>").Get()), S_OK);
  EXPECT_EQ(Text(bold.Get()), "");  // collapsed where the removed content stood, before the new one
  EXPECT_EQ(MoveEnd(bold.Get(), 3), 3);
  EXPECT_EQ(Text(bold.Get()), "new");
  // Of the 100 characters asked for only 6 remain: the paragraph break counts as one, although it
  // reads as \r\n, and "three" has five.
  EXPECT_EQ(MoveEnd(bold.Get(), 100), 6);
  EXPECT_EQ(Text(bold.Get()), "new\r\nthree");
  PutText(bold.Get(), "all");
  EXPECT_EQ(orvtest::BodyInnerHtml(page.Get()), "<p id=\"p\">all</p><p></p>");
}

TEST(MoveToElementText, FailsWhereThereIsNoTextToCover) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(
      "<html><head><title id=title>T</title></head><body><p id=p>a<!-- note --></p>"
      "<script id=script>var s;</script><template id=template><b id=inTemplate>t</b></template></body></html>");
  ComPtr<IHTMLDocument2> other = orvtest::ParseHtml("<body><p id=p>elsewhere</p></body>");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  ASSERT_TRUE(Find(range.Get(), "a"));
  // Fetched while the paragraph is still in the page. Rewriting the body further down detaches it,
  // which gives the last refused case.
  ComPtr<IHTMLElement> detached = Element(page.Get(), "p");
  ComPtr<IHTMLElement> holder = Element(page.Get(), "p");

  struct Refused {
    const char* what;
    ComPtr<IHTMLElement> element;
  } refused[] = {
      {"outside the owner", Element(page.Get(), "title")},      {"script", Element(page.Get(), "script")},
      {"inside a template", Element(page.Get(), "inTemplate")}, {"comment", FirstComment(page.Get())},
      {"another document", Element(other.Get(), "p")},          {"null", nullptr},
  };
  // A refusal must also leave the range where it was, so it has to read "a" after each attempt.
  for (const Refused& r : refused) {
    EXPECT_EQ(range->moveToElementText(r.element.Get()), E_INVALIDARG) << r.what;
    EXPECT_EQ(Text(range.Get()), "a") << r.what;  // unchanged
  }
  ComPtr<IHTMLElement> body;
  ASSERT_EQ(page->get_body(body.Out()), S_OK);
  ASSERT_EQ(body->put_innerHTML(Bstr("<p>new</p>").Get()), S_OK);
  EXPECT_EQ(range->moveToElementText(detached.Get()), E_INVALIDARG) << "detached";
  // After all the refusals the same range can still be moved, here onto the body with its new
  // content.
  EXPECT_EQ(range->moveToElementText(body.Get()), S_OK);
  EXPECT_EQ(Text(range.Get()), "new");
}

// Comments, scripts and blanks at the edges belong to the markup of a range over the body,
// although a script has no text for a range to cover. The expected value is the serialized body,
// so both ways of writing markup must agree.
TEST(Markup, TheWholeBodyIsItsInnerHtml) {
  const char* body =
      "\n<p class=\"x\">One&amp;<b>two</b></p><!--c--><script>if (a < b) {}</script>\n<img src=\"i.png\"> ";
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + body + "</body>");
  EXPECT_EQ(Markup(BodyRange(page.Get()).Get()), orvtest::BodyInnerHtml(page.Get()));
}

TEST(Markup, PartOfTheTreeIsABalancedFragment) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p>one <b>two</b> <i>three</i></p><p>four</p></body>");
  struct {
    const char* pattern;
    const char* markup;
  } cases[] = {
      {"e two th", "e <b>two</b> <i>th</i>"},
      {"ne tw", "ne <b>tw</b>"},
      {"wo", "wo"},
      {"three\r\nfo", "<p><i>three</i></p><p>fo</p>"},
  };
  for (const auto& c : cases) {
    ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
    ASSERT_TRUE(Find(range.Get(), c.pattern)) << c.pattern;
    EXPECT_EQ(Markup(range.Get()), c.markup) << c.pattern;
  }
}

// The parent is the innermost element that holds the whole range, so it changes as the range
// grows: B for "tw", P for "one tw", and BODY once the range reaches into the next paragraph.
TEST(Ranges, ParentElementDuplicateAndScrolling) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=p>one <b id=b>two</b></p><p>three</p></body>");
  auto tagOfParent = [](IHTMLTxtRange* range) {
    ComPtr<IHTMLElement> parent;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a lambda that returns a string.
    EXPECT_EQ(range->parentElement(parent.Out()), S_OK);
    Bstr tag;
    if (parent) parent->get_tagName(tag.Out());
    return tag.Utf8();
  };
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  EXPECT_EQ(tagOfParent(range.Get()), "BODY");
  ASSERT_TRUE(Find(range.Get(), "tw"));
  EXPECT_EQ(tagOfParent(range.Get()), "B");
  ComPtr<IHTMLTxtRange> copy = Duplicate(range.Get());
  // The four characters are "one ", which takes the start from the B back to the start of the
  // paragraph.
  EXPECT_EQ(MoveStart(copy.Get(), -4), -4);  // moves only the copy
  EXPECT_EQ(Text(copy.Get()), "one tw");
  EXPECT_EQ(tagOfParent(copy.Get()), "P");
  EXPECT_EQ(Text(range.Get()), "tw");
  ASSERT_TRUE(Find(copy.Get(), "two\r\nth"));
  EXPECT_EQ(tagOfParent(copy.Get()), "BODY");

  // Still zero here: finding, moving and duplicating ranges must not count as scrolling.
  EXPECT_EQ(html::ScrollIntoViewCount(page.Get()), 0);
  EXPECT_EQ(range->scrollIntoView(VARIANT_TRUE), S_OK);
  EXPECT_EQ(html::ScrollIntoViewCount(page.Get()), 1);
}

}  // namespace
