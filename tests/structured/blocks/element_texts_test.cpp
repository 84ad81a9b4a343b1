// Texts translated one element at a time: titles, alt texts, input values, buttons, text
// areas, selection lists and preformatted texts.
#include <gtest/gtest.h>

#include <string>

#include "structured/element_level_texts.h"
#include "structured/row_translation.h"
#include "tests/structured/blocks/block_fixture.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using orvtest::EngineMethod;
using orvtest::TestEngine;

// Runs all phases over a small page and compares the body with what the engine was sent. The test
// engine answers in upper case unless a text or call is scripted, so a changed text is visible at
// once.
class ElementTexts : public ::testing::Test {
 protected:
  // Translates `html` in structured mode with `engine` and gives the body afterwards.
  std::string Translate(const std::string& html, TestEngine* engine) {
    document = orvtest::ParseHtml(html);
    // A page that does not parse gives an empty body, which then fails the caller's comparison.
    if (!document) return {};
    // The same state serves several calls within a test; each run puts its own engine and document
    // into it first.
    blocktest::RunStructured(state, document.Get(), engine);
    return orvtest::BodyInnerHtml(document.Get());
  }
  // Declared first and so destroyed last, after state and document have let go of their COM
  // pointers.
  orvtest::ComEnvironment com;
  ComponentState state;
  ComPtr<IHTMLDocument2> document;
};

TEST_F(ElementTexts, AttributeAndControlTexts) {
  struct Case {
    const char* name;
    const char* html;
    // The strings in the order in which they reach the engine: an element's text comes before its
    // title, as in "x", "tip".
    std::vector<std::string> sent;
    const char* expectedBody;
  } cases[] = {
      {"title attribute", "<p title=\"tip\">x</p>", {"x", "tip"}, "<p title=\"TIP\">X</p>"},
      {"empty title is sent, its empty answer not written", "<p title=\"\">x</p>", {"x", ""}, "<p title=\"\">X</p>"},
      {"image alt", "<img alt=\"a cat\">", {"a cat"}, "<img alt=\"A CAT\">"},
      {"alt of blanks is not sent", "<img alt=\"   \">", {}, "<img alt=\"   \">"},
      {"button input", "<input type=button value=\"go on\">", {"go on"}, "<input type=\"button\" value=\"GO ON\">"},
      {"submit input", "<input type=submit value=send>", {"send"}, "<input type=\"submit\" value=\"SEND\">"},
      {"text input", "<input value=name>", {"name"}, "<input value=\"NAME\">"},
      {"empty text input", "<input type=text value=\"\">", {}, "<input type=\"text\" value=\"\">"},
      {"radio value is form data", "<input type=radio value=yes>", {}, "<input type=\"radio\" value=\"yes\">"},
      {"checkbox", "<input type=checkbox value=on>", {}, "<input type=\"checkbox\" value=\"on\">"},
      {"password", "<input type=password value=secret>", {}, "<input type=\"password\" value=\"secret\">"},
      {"hidden", "<input type=hidden value=token>", {}, "<input type=\"hidden\" value=\"token\">"},
      {"button content", "<button>press here</button>", {"press here"}, "<button>PRESS HERE</button>"},
      {"text area", "<textarea>write here</textarea>", {"write here"}, "<textarea>WRITE HERE</textarea>"},
  };
  // Empty texts are not treated alike: an empty title is sent, while an empty input value or an
  // alt of blanks is not. Of the inputs, button, submit and text values are translated; radio,
  // checkbox, password and hidden values must stay as they are.
  for (const Case& c : cases) {
    ComPtr<TestEngine> engine = TestEngine::Make();
    // Gives the empty title an empty answer, which must leave the attribute in place and
    // unchanged.
    engine->ScriptText(u"", {.translation = u""});
    EXPECT_EQ(Translate(c.html, engine.Get()), c.expectedBody) << c.name;
    EXPECT_EQ(engine->StringTexts(), c.sent) << c.name;
  }
}

// A button that holds elements keeps them: its texts are translated as one block, each element
// with its own slice, through the button's own ranges; a failed call changes nothing.
TEST_F(ElementTexts, ButtonHoldingElementsKeepsItsMarkup) {
  // The first case's html also serves as the expected body of the failed call below, so it has to
  // be written just as the body is serialized, with quoted attributes.
  const struct {
    const char* name;
    const char* html;
    const char* expectedBody;
  } cases[] = {
      {"icon and bold word", "<button><span class=\"icon\">*</span> Save <b>now</b></button>",
       "<button><span class=\"icon\">*</span> SAVE <b>NOW</b></button>"},
      {"titles inside", "<button title=\"go\"><b title=\"tip\">Save</b> <img title=\"pic\"> it</button>",
       "<button title=\"GO\"><b title=\"TIP\">SAVE</b> <img title=\"PIC\"> IT</button>"},
      {"image before the text", "<button><img src=\"i.png\" alt=\"icon\"> Save <b>now</b> please</button>",
       "<button><img src=\"i.png\" alt=\"ICON\"> SAVE <b>NOW</b> PLEASE</button>"},
      // An embedded object's fallback is not shown where it stands: the words around it are.
      {"object after the text", "<button>Click here <object data=\"x.swf\">alt</object></button>",
       "<button>CLICK HERE <object data=\"x.swf\">alt</object></button>"},
      {"object before the text", "<button><object data=\"x.swf\"></object>Click me</button>",
       "<button><object data=\"x.swf\"></object>CLICK ME</button>"},
  };
  for (const auto& c : cases) {
    ComPtr<TestEngine> engine = TestEngine::Make();
    EXPECT_EQ(Translate(c.html, engine.Get()), c.expectedBody) << c.name;
  }
  ComPtr<TestEngine> failing = TestEngine::Make();
  // The button's texts travel together in one TranslateRuns call, so failing the first such call
  // leaves the whole button in its source language.
  failing->FailCall(EngineMethod::TranslateRuns, 1, E_FAIL);
  EXPECT_EQ(Translate(cases[0].html, failing.Get()), cases[0].html) << "failed call";
}

TEST_F(ElementTexts, DocumentTitleIsTranslated) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // The returned body is ignored because the title stands in the head; it is read from the
  // document instead.
  Translate("<html><head><title>My page</title></head><body><p>text</p></body></html>", engine.Get());
  EXPECT_EQ(orvtest::DocumentTitle(document.Get()), "MY PAGE");
}

TEST_F(ElementTexts, LeafTextWithEmptyTranslationKeepsItsText) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // An empty string and a null answer are two different replies, and both must keep the source
  // text. The third text shows that neither of them stops the page.
  engine->ScriptText(u"keep me", {.translation = u""});
  engine->ScriptText(u"gone", {.giveNull = true});
  EXPECT_EQ(Translate("<h1>keep me</h1><p>gone</p><p>other</p>", engine.Get()),
            "<h1>keep me</h1><p>gone</p><p>OTHER</p>");
}

TEST_F(ElementTexts, SelectOptionsAreTranslatedOneByOne) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  engine->ScriptText(u"three", {.translation = u""});
  const std::string body = Translate(
      "<select><option value=a>one</option><option value=b></option><option value=c>three</option>"
      "<option value=d>four</option></select>",
      engine.Get());
  // The empty option is not sent; an empty answer keeps the option's text; values stay.
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"one", "three", "four"}));
  // Only the option texts change. The value attributes are what a form submits, so they must come
  // through as written.
  EXPECT_EQ(body,
            "<select><option value=\"a\">ONE</option><option value=\"b\"></option><option value=\"c\">three</option>"
            "<option value=\"d\">FOUR</option></select>");
}

TEST_F(ElementTexts, NoEngineFailsTheLeafRowAndWritesNothing) {
  blocktest::BlockPage page("<h1 id=h>heading</h1>", nullptr);
  ASSERT_TRUE(page.built);
  const int32_t row = page.RowOf("h");
  // Called without an engine and on a row without a title, this has to return quietly; the failure
  // is reported by the leaf call that follows.
  TranslateRowTitle(page.job, row);
  EXPECT_FALSE(TranslateLeafRow(page.job, row));
  // A failed row must not keep hold of its text range.
  EXPECT_FALSE(page.job.table.elementRows[row].range);
  EXPECT_EQ(page.Body(), "<h1 id=\"h\">heading</h1>");
}

// Portions of long preformatted texts: (text, limit) -> portion lengths.
TEST(PreformattedCutting, PortionsEndAtFullStopLineEndsThenLineEndsThenTheWindow) {
  struct Case {
    const char* name;
    std::u16string text;
    // Counted in UTF-16 units, line ends included, as are the portions.
    int32_t limit;
    std::vector<int32_t> portions;
  } cases[] = {
      {"exactly the limit is not cut", u"abcdefghij", 10, {10}},
      {"full stop and line end", u"ab.\r\ncd.\r\nefgh", 10, {10, 4}},
      {"longest ending that fits", u"a.\r\nb.\r\ncdefghijkl", 10, {8, 10}},
      {"line end without a full stop", u"abc\r\ndefghijkl", 10, {5, 9}},
      {"bare line feed", u"abcdef\nghijklmn", 10, {7, 8}},
      {"no line end: the window's end", u"abcdefghijklmnopqrstu", 10, {10, 10, 1}},
      {"a surrogate pair is not split", u"abcdefghi\U0001F600xyz", 10, {9, 5}},
  };
  // The portions of a text add up to its length, so nothing is lost between calls. In
  // "a.\r\nb.\r\ncdefghijkl" the endings lie at 4 and 8, and the later one within 10 wins, leaving
  // 10. With the surrogate pair at units 9 and 10, a cut at 10 would split it, so the cut moves
  // back to 9 and leaves 5.
  for (const Case& c : cases) {
    EXPECT_EQ(CutPreformattedText(c.text, c.limit), c.portions) << c.name;
  }
}

// Adds a page with one PRE and a paragraph after it. The paragraph's text, sent last, shows that
// the phase went on past the PRE.
class Preformatted : public ElementTexts {
 protected:
  // A PRE holding `text`; gives the texts that reached the engine, in order.
  std::vector<std::u16string> TranslatePre(const std::u16string& text, ComPtr<TestEngine>& engine) {
    // The engine is made here and handed back through the parameter, so that it outlives the call
    // and the test can go on using it.
    engine = TestEngine::Make();
    // The text goes into the markup unescaped, so it must hold no "<" or "&".
    Translate("<pre id=pre>" + Utf16ToUtf8(text) + "</pre><p>after</p>", engine.Get());
    std::vector<std::u16string> sent;
    for (const auto& call : engine->CallsOf(EngineMethod::TranslateString)) sent.push_back(call.text);
    return sent;
  }
  std::string PreText() {
    for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document.Get())) {
      Bstr tag;
      if (SUCCEEDED(element->get_tagName(tag.Out())) && tag.Utf8() == "PRE") {
        Bstr text;
        element->get_innerText(text.Out());
        return text.Utf8();
      }
    }
    // Without a PRE the result is empty, which no caller expects.
    return {};
  }
};

TEST_F(Preformatted, ExactlyTheLimitGoesInOneCall) {
  ComPtr<TestEngine> engine;
  const std::u16string text(32000, u'x');
  auto sent = TranslatePre(text, engine);
  ASSERT_EQ(sent.size(), 2u);  // the PRE, then the paragraph after it
  // The limit itself still fits: 32000 units go in one call, and a cut is needed only from 32001
  // on.
  EXPECT_EQ(sent[0].size(), 32000u);
  EXPECT_EQ(PreText(), std::string(32000, 'X'));
}

TEST_F(Preformatted, LongTextGoesInPortionsEndingWithFullStopLineEnds) {
  // A line has 100 units, and 102 once its line end is read as "\r\n". 694 lines are needed to
  // reach 70000 units here, and 313 of them (31926 units) fit into one portion, so the text takes
  // three calls and the paragraph a fourth.
  std::u16string line = std::u16string(99, u'w') + u".";
  std::u16string text;
  while (text.size() < 70000) text += line + u"\n";
  text += u"tail";
  ComPtr<TestEngine> engine;
  auto sent = TranslatePre(text, engine);
  ASSERT_GE(sent.size(), 4u);
  std::u16string joined;
  for (size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_LE(sent[i].size(), 32000u) << i;
    // The last entry is the paragraph and the one before it the final portion, which ends in
    // "tail"; only the portions before those must end at a full stop and line end.
    if (i + 2 < sent.size()) {
      // Stops the test on a shorter portion, for which size() - 3 would wrap round and make substr
      // throw.
      ASSERT_GE(sent[i].size(), 3u);
      EXPECT_EQ(sent[i].substr(sent[i].size() - 3), u".\r\n") << i;
    }
    joined += sent[i];
  }
  EXPECT_EQ(sent.back(), u"after");
  EXPECT_EQ(joined.substr(joined.size() - 4), u"tail");
  // One write of the joined translations.
  const std::string shown = PreText();
  EXPECT_EQ(shown.substr(0, 100), std::string(99, 'W') + ".");
  EXPECT_EQ(shown.substr(shown.size() - 4), "TAIL");
}

TEST_F(Preformatted, LongTextWithoutLineEndsIsCutAndThePhaseGoesOn) {
  ComPtr<TestEngine> engine;
  auto sent = TranslatePre(std::u16string(40000, u'z'), engine);
  // Without any line end the cut falls at the window's end: 32000, then the remaining 8000, then
  // the paragraph.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].size(), 32000u);
  EXPECT_EQ(sent[1].size(), 8000u);
  EXPECT_EQ(sent[2], u"after");
  EXPECT_EQ(PreText(), std::string(40000, 'Z'));
}

TEST_F(Preformatted, EmptyTranslationKeepsTheText) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // Both blanks belong to the scripted text. If they were collapsed before sending, the script
  // would not match and the PRE would come back in upper case.
  engine->ScriptText(u"code  here", {.translation = u""});
  Translate("<pre>code  here</pre>", engine.Get());
  EXPECT_EQ(PreText(), "code  here");
}

// A preformatted text that can no longer be located is skipped like any text that a document
// call does not give: the row succeeds, so the rest of the page is still translated.
TEST_F(ElementTexts, PreformattedTextThatCannotBeLocatedIsSkipped) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  blocktest::BlockPage page("<pre id=pre>some code</pre>", engine.Get());
  ASSERT_TRUE(page.built);
  const int32_t row = page.RowOf("pre");
  ASSERT_GE(row, 0);
  // Changes the content after the table was built, so the row still stands for a PRE while its
  // text is gone.
  page.job.table.elementRows[row].element->put_innerHTML(Bstr(u"   ").Get());
  // True here means that the row needs nothing more, not that something was translated: the engine
  // has had no call at all.
  EXPECT_TRUE(TranslateLeafRow(page.job, row));
  EXPECT_TRUE(engine->Calls().empty());
  EXPECT_EQ(page.job.segmentTable.segmentCount, 0);
  EXPECT_FALSE(page.job.table.elementRows[row].range);
}

}  // namespace
