// Regression tests for what the fuzz targets found: each case is a small page that once lost an
// element or a character. Translated with the pseudo engine in both modes, or saved and opened
// again, every element and every text must still be there.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "platform/variant.h"
#include "tests/faults/page_texts.h"
#include "tests/support/com_environment.h"

namespace {

using namespace std::string_view_literals;

struct KeptCase {
  const char* name;
  std::string_view html;
  const char* keptMarkup = "";  // markup that must still stand in the saved page
};

// Content that a text range passes over without a character (empty anchors, embedded objects,
// frames, media, scripts, comments) used to be deleted by the structured mode, when the text of
// the block around it was written through the block's range.
const KeptCase kKeptCases[] = {
    {"IframeInParagraph", "<p>One <iframe src='frame.html'></iframe> two</p>"},
    {"MediaAndObjects",
     "<p>Look <video src='v.mp4'></video> and <audio></audio> or <object data='o'></object> "
     "<embed src='e'> here</p>"},
    {"InlineSvgAndCanvas", "<p>Press <svg width='8'><circle r='4'></circle></svg> then <canvas></canvas> go</p>"},
    {"EmbeddedInsideFormatting", "<p>Some <b>bold <iframe></iframe> words</b> and <i>more <embed> text</i>.</p>"},
    {"EmbeddedBetweenFormatting", "<div><b>first</b> <object></object> <i>second</i> tail</div>"},
    {"EmptyAnchors", "<p>Go <a name='top'></a>up and <a id='x'></a><b>on</b></p>", "<a name=\"top\"></a>"},
    {"ScriptAndStyleInParagraph", "<p>Hello <script>var a = 1;</script> wide <style>b{}</style> world</p>",
     "<script>var a = 1;</script>"},
    {"CommentInParagraph", "<p>one <!-- note --> two <b>three</b> four</p>", "<!-- note -->"},
    // A NUL in the name of an unknown tag stayed in the tree: the body's markup, cut at its first
    // NUL, then lost everything after the tag in quick mode.
    {"NulInTagName", "<p>before <l\0x>inside</l\0x> after</p><div>more <b>text</b></div>"sv, "<b>"},
    // An option's text took in the code of a script inside it, and the translation showed it.
    {"ScriptInOption", "<select><option>one <script>var x = 1;</script></option><option>two</option></select>"},
    // A template's content is inert: no text of it is read, sent or written, and it stays.
    {"TemplateInOption", "<select><option>one<template>secret</template></option><option>two</option></select>",
     "<option>[öñë]<template>secret</template></option>"},
    // The parser puts a TITLE that stands in the body inside an open option; its text is no
    // label, and the option's translation wrote it out as visible text.
    {"TitleInOption", "<select><option>one<title>Page name</title></option></select>", "</title></option>"},
    // Deeper down, in an element of the option, such content was read as the option's text: a
    // STYLE's rules and a TITLE's name came out as visible words.
    {"StyleDeepInOption", "<select><option>one <b>two<style>p>b{}</style></b> three</option></select>",
     "<style>p>b{}</style></b>"},
    {"TitleDeepInOption", "<select><option>a<span>b<title>t</title></span>c</select>", "</title></span>"},
    // MathML elements named SELECT or FRAME are no control and no frame: their text is part of
    // the option's text, and the check took it for hidden content.
    {"MathSelectInOption",
     "<select><option>one <math><select>two</select><frame>three</frame></math></option></select>", "</option>"},
    // A frame in an object in an option: the check took the frame's text away twice, once with
    // the object's, and the second time from the option's own text.
    {"FrameInObjectInOption", "<select><option>one more<object><iframe>one</iframe></object></option></select>",
     "<object><iframe>"},
    {"MathScriptInOption", "<select><option><math><script>one</script></math><p>two</p></option></select>",
     "</option>"},
    {"FrameFallbackInOption", "<select><option>one<iframe>fallback</iframe> two</option></select>", "<iframe>"},
    // A NOEMBED's fallback text, which a browser hides, was read and written as the option's.
    {"NoembedInOption", "<select><option>one<noembed> as</noembed></option></select>", "<noembed> as</noembed>"},
    // A TITLE in an ANNOTATION-XML is MathML, and flows as text (the check took it for HTML);
    // in one that holds HTML, it is the HTML TITLE, which shows nothing.
    {"MathTitleInOption", "<select><option>one<math><annotation-xml><title>r</title></annotation-xml></math></select>",
     "</option>"},
    {"HtmlTitleInAnnotationInOption",
     "<select><option>one<math><annotation-xml encoding=text/html><title>r</title></annotation-xml></math></select>",
     "</title></annotation-xml>"},
    {"TemplateInParagraph", "<p>one <template><b>secret</b></template>two</p>", "<template><b>secret</b></template>"},
    // A paragraph that holds only a no-break space (a spacer) is no row of its own; the text
    // around it in its parent was written over it.
    {"SpacerParagraph", "<div>first line<p>&nbsp;</p>second <b>line</b></div>", "<p>&nbsp;</p>"},
    // Content that renders no text, in an inline element that renders nothing but the soft break
    // of a block inside it: the write took that element's blank text away, and the content of a
    // TITLE or a STYLE in it with it. The first page is how the parser made such a TITLE.
    {"TitleBesideBrokenTables", "><table><a\"><title>A</title><l><div><table>K", "</title><l>"},
    {"TitleInInlineAroundBlock", "<div>one <a><title>Name</title><div></div></a>two</div>", "</title><div>"},
    {"StyleInFormattingAroundBlock", "<div>one <b><i><style>b{}</style></i><div></div></b> two</div>",
     "<style>b{}</style>"},
    {"MeterAndProgress", "<li>Done <progress value='1'></progress> of <meter value='2'></meter> tasks</li>"},
};

class KeptContent : public testing::TestWithParam<KeptCase> {
 protected:
  orvtest::ComEnvironment com;
};

TEST_P(KeptContent, BothModesKeepEveryElementAndText) {
  for (bool quickMode : {false, true}) {
    SCOPED_TRACE(quickMode ? "quick mode" : "structured mode");
    html::OpenResult opened = html::OpenPageBytes(std::string(GetParam().html), "page.html");
    ASSERT_TRUE(opened.ok) << opened.error;
    IHTMLDocument2* document = opened.page.top.Get();
    const auto tagsBefore = textcheck::ElementTags(document);
    const std::u16string textBefore = textcheck::WordCharacters(textcheck::PageText(document));
    const std::string markupBefore = html::SerializeDocument(document);
    {
      ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>();
      ComponentState state;
      state.quickMode = quickMode;
      state.engine = ComPtr<ITranslationEngine>(engine.Get());
      state.outDocument = opened.page.top;
      RunFrameJob(state);
    }
    const auto tagsAfter = textcheck::ElementTags(document);
    EXPECT_TRUE(tagsAfter == tagsBefore) << textcheck::TagDifference(tagsBefore, tagsAfter);
    const std::u16string textAfter = textcheck::WordCharacters(textcheck::PageText(document));
    EXPECT_TRUE(textcheck::SameTexts(textBefore, textAfter, !textcheck::HasHiddenText(document)))
        << textcheck::Divergence(textBefore, textAfter);
    const std::string markupAfter = html::SerializeDocument(document);
    EXPECT_NE(markupAfter, markupBefore) << "nothing was translated";
    EXPECT_NE(markupAfter.find(GetParam().keptMarkup), std::string::npos) << markupAfter;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, KeptContent, testing::ValuesIn(kKeptCases),
                         [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// The cause, at the object model: put_text replaces the characters of a range, and keeps what
// stands between them without a character of its own; text and line breaks go.
TEST(RangeText, PutTextKeepsMarkupWithoutCharacters) {
  html::OpenResult opened = html::OpenPageBytes(
      "<p>one <a name='x'></a>two<!--c--><img src='i.png'> <span> </span><b>three</b><br>four "
      "<iframe></iframe>five</p>",
      "page.html");
  ASSERT_TRUE(opened.ok) << opened.error;
  ComPtr<IHTMLElement> body;
  ASSERT_EQ(opened.page.top->get_body(body.Out()), S_OK);
  ComPtr<IHTMLBodyElement> bodyElement;
  ASSERT_TRUE(body.As(bodyElement));
  ComPtr<IDispatch> children;
  ASSERT_EQ(body->get_children(children.Out()), S_OK);
  ComPtr<IHTMLElementCollection> collection;
  ASSERT_TRUE(QueryInterfaceFor(children.Get(), collection));
  ComPtr<IDispatch> item;
  Variant empty;
  ASSERT_EQ(collection->item(*Variant::Int32(0).Get(), *empty.Get(), item.Out()), S_OK);
  ComPtr<IHTMLElement> paragraph;
  ASSERT_TRUE(QueryInterfaceFor(item.Get(), paragraph));
  ComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(bodyElement->createTextRange(range.Out()), S_OK);
  ASSERT_EQ(range->moveToElementText(paragraph.Get()), S_OK);
  ASSERT_EQ(range->put_text(Bstr(u"NEW").Get()), S_OK);
  Bstr markup;
  body->get_innerHTML(markup.Out());
  EXPECT_EQ(markup.Utf8(), "<p>NEW<a name=\"x\"></a><!--c--><img src=\"i.png\"><span> </span><iframe></iframe></p>");
}

// Writing over an inline element that renders no character but a soft break (it holds a block)
// takes its blank text away and keeps the element; content inside it that renders no text of
// its own is no part of that blank and stays whole. A TITLE's or a control's words went.
TEST(RangeText, PutTextKeepsContentThatRendersNoTextInAnEmptiedElement) {
  const struct {
    const char* name;
    const char* html;
    const char* expectedBody;
  } cases[] = {
      {"title between words", "<div>one <a><title>A</title><div></div></a>two</div>",
       "NEW<div><a><title>A</title><div></div></a></div>"},
      {"style inside formatting", "<div>one <b><i><style>b{}</style></i><p></p></b> two</div>",
       "NEW<div><b><i><style>b{}</style></i><p></p></b></div>"},
      {"script at the block's end", "<div>one <b><script>x=1</script><p></p></b></div>",
       "NEW<div><b><script>x=1</script><p></p></b></div>"},
      {"template at the block's start", "<div><span><template>t</template><div></div></span>one</div>",
       "NEW<div><span><template>t</template><div></div></span></div>"},
      {"control", "<div>one <b><textarea>words</textarea><p></p></b> two</div>",
       "NEW<div><b><textarea>words</textarea><p></p></b></div>"},
      {"beside blank text", "<div>one <b> <title>A</title> <p></p></b>two</div>",
       "NEW<div><b><title>A</title><p></p></b></div>"},
  };
  for (const auto& c : cases) {
    html::OpenResult opened = html::OpenPageBytes(c.html, "page.html");
    ASSERT_TRUE(opened.ok) << opened.error;
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(opened.page.top->get_body(body.Out()), S_OK);
    ComPtr<IHTMLBodyElement> bodyElement;
    ASSERT_TRUE(body.As(bodyElement));
    ComPtr<IHTMLTxtRange> range;
    ASSERT_EQ(bodyElement->createTextRange(range.Out()), S_OK);
    ASSERT_EQ(range->put_text(Bstr(u"NEW").Get()), S_OK);
    Bstr markup;
    body->get_innerHTML(markup.Out());
    EXPECT_EQ(markup.Utf8(), c.expectedBody) << c.name;
  }
}

// Characters that a page can hold only through a character reference (the parser replaces them
// when they stand in the markup as they are) used to turn into U+FFFD when the page was saved
// and opened again.
TEST(SavedCharacters, ReferencesThatOnlyAReferenceCanHoldSurviveSavingAndReopening) {
  const struct {
    const char* reference;
    char32_t code;
  } cases[] = {{"&#3;", 0x03},       {"&#x0B;", 0x0B},       {"&#13;", 0x0D},
               {"&#x7F;", 0x7F},     {"&#x81;", 0x81},       {"&#xFDD0;", 0xFDD0},
               {"&#xFFFE;", 0xFFFE}, {"&#x1FFFF;", 0x1FFFF}, {"&#x10FFFE;", 0x10FFFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const std::string page = std::string("<p title='a") + c.reference + "b'>a" + c.reference + "b</p>";
    html::OpenResult opened = html::OpenPageBytes(page, "page.html");
    ASSERT_TRUE(opened.ok) << opened.error;
    html::OpenResult again = html::OpenPageBytes(html::SerializeDocument(opened.page.top.Get()), "saved.html");
    ASSERT_TRUE(again.ok) << again.error;
    std::u16string expected = u"a";
    if (c.code > 0xFFFF) {
      expected += static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10));
      expected += static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF));
    } else {
      expected += static_cast<char16_t>(c.code);
    }
    expected += u"b";
    // Once in the text and once in the title attribute, before and after the round trip.
    const std::u16string twice = expected + u"\n" + expected + u"\n";
    const std::u16string first = textcheck::PageText(opened.page.top.Get());
    EXPECT_NE(first.find(twice), std::u16string::npos) << "the reference did not give the character";
    EXPECT_EQ(textcheck::PageText(again.page.top.Get()), first);
  }
}

}  // namespace
