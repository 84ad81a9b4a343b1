// Pages that the parser once changed, and must now read as browsers do.
#include <gtest/gtest.h>

#include <string>

#include "html/object_map.h"
#include "html/page_io.h"
#include "tests/html/test_support.h"

namespace {

using namespace html_test;

std::string Saved(IHTMLDocument2* document) { return html::SerializeDocument(document); }

TEST(ParsingRegression, RepeatedAttributeWithoutValueKeepsTheNextOne) {
  // The second class has no value and runs straight into the next attribute. It must be dropped as
  // a repeat, so that x stays the value, while href still starts a name of its own.
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<body><a class=\"x\" class href=\"next.html\">next</a>");
  EXPECT_EQ(Inner(Body(document.Get()).Get()), "<a class=\"x\" href=\"next.html\">next</a>");
}

TEST(ParsingRegression, ControlCharactersSurviveOpeningAndSaving) {
  // Old mojibake (U+00E2 U+0080 U+0094) and an ESC, in text and in an attribute.
  const std::string page =
      "<body><p title=\"a\x1B"
      "b\">\xC3\xA2\xC2\x80\xC2\x94 and \x1B.</p>";
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(page);
  // p points into the first document's tree and is read again at the end of the test, so document
  // has to stay alive beside reopened.
  const html::Node* p = html::DocumentOfObject(document.Get())->Body()->firstChild;
  ASSERT_TRUE(p && p->firstChild);
  // The pairs C3 A2, C2 80 and C2 94 decode to U+00E2, U+0080 and U+0094. The two C1 controls must
  // stay as they are, not turn into windows-1252 characters, as they would if written as numeric
  // references.
  EXPECT_EQ(p->firstChild->data, std::u16string(u"\u00E2\u0080\u0094 and \u001B."));
  EXPECT_EQ(p->FindAttribute("title")->value, std::u16string(u"a\u001Bb"));
  ComPtr<IHTMLDocument2> reopened = orvtest::ParseHtml(Saved(document.Get()));
  const html::Node* again = html::DocumentOfObject(reopened.Get())->Body()->firstChild;
  ASSERT_TRUE(again && again->firstChild);
  // The second reading is held against the first tree, which the checks above have already tied to
  // literal values, so a difference here comes from saving or reopening.
  EXPECT_EQ(again->firstChild->data, p->firstChild->data);
  EXPECT_EQ(again->FindAttribute("title")->value, p->FindAttribute("title")->value);
}

// The doctype decides whether a TABLE may stand inside a P: only in quirks mode.
TEST(ParsingRegression, DoctypesGiveTheirQuirksMode) {
  struct Case {
    const char* doctype;
    html::QuirksMode mode;
  };
  // Near pairs show what decides the mode. HTML 4.01 Transitional is Quirks without a system
  // identifier and LimitedQuirks with one, while 4.0 Transitional stays Quirks even with one. The
  // lower-case 3.2 entry shows that letter case does not matter.
  const Case cases[] = {
      {"", html::QuirksMode::Quirks},
      {"<!DOCTYPE html>", html::QuirksMode::NoQuirks},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", html::QuirksMode::Quirks},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
       html::QuirksMode::LimitedQuirks},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" \"http://www.w3.org/TR/REC-html40/loose.dtd\">",
       html::QuirksMode::Quirks},
      {"<!doctype html public \"-//w3c//dtd html 3.2 final//en\">", html::QuirksMode::Quirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
       html::QuirksMode::LimitedQuirks},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">",
       html::QuirksMode::NoQuirks},
  };
  for (const Case& c : cases) {
    // The P is still open when the TABLE starts, so the body begins with "<p>text<table>" if the
    // table went inside, and with "<p>text</p><table>" if the P was closed first.
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(std::string(c.doctype) + "<p>text<table><tr><td>cell</table>");
    EXPECT_EQ(html::DocumentOfObject(document.Get())->quirksMode, c.mode) << c.doctype;
    const std::string body = Inner(Body(document.Get()).Get());
    const bool tableInP = body.starts_with("<p>text<table>");
    // LimitedQuirks counts with NoQuirks here: only full quirks mode leaves the P open.
    EXPECT_EQ(tableInP, c.mode == html::QuirksMode::Quirks) << c.doctype << ": " << body;
  }
}

// A rewrite of part of a page parses in the page's own mode.
TEST(ParsingRegression, FragmentsParseInTheirDocumentsQuirksMode) {
  struct Case {
    const char* doctype;
    const char* expected;
  };
  const Case cases[] = {
      {"", "<p>text<table><tbody><tr><td>cell</td></tr></tbody></table></p>"},
      {"<!DOCTYPE html>", "<p>text</p><table><tbody><tr><td>cell</td></tr></tbody></table>"},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(std::string(c.doctype) + "<body><div id=d></div>");
    ComPtr<IHTMLElement> div = ById(document.Get(), "d");
    // The fragment carries no doctype, so the two expected results can differ only through the
    // mode of the document that owns the div.
    ASSERT_EQ(div->put_innerHTML(Bstr("<p>text<table><tr><td>cell</table>").Get()), S_OK);
    EXPECT_EQ(Inner(div.Get()), c.expected) << c.doctype;
    // The body comes second because writing its markup replaces all its content, the div included.
    ComPtr<IHTMLElement> body = Body(document.Get());
    ASSERT_EQ(body->put_innerHTML(Bstr("<p>text<table><tr><td>cell</table>").Get()), S_OK);
    EXPECT_EQ(Inner(body.Get()), c.expected) << c.doctype;
  }
}

// An IFRAME's srcdoc is a document of its own that needs no doctype: it is never in quirks mode.
TEST(ParsingRegression, SrcdocDocumentsAreNeverInQuirksMode) {
  ComPtr<IHTMLDocument2> top =
      orvtest::ParseHtml("<body><iframe srcdoc='<p>text<table><tr><td>cell</table>'></iframe>");
  // The outer page has no doctype and is in quirks mode, which shows that the frame's mode below
  // is not inherited from it.
  EXPECT_EQ(html::DocumentOfObject(top.Get())->quirksMode, html::QuirksMode::Quirks);
  ComPtr<IHTMLFramesCollection2> frames;
  ASSERT_EQ(top->get_frames(frames.Out()), S_OK);
  Variant first = Variant::UInt(0);
  Variant item;
  ASSERT_EQ(frames->item(first.Get(), item.Out()), S_OK);
  // The variant's type is checked before pdispVal is read, because that member holds an object
  // pointer only for VT_DISPATCH.
  ASSERT_EQ(item.Type(), VT_DISPATCH);
  ComPtr<IHTMLWindow2> window;
  // The frames collection hands out a window, so the frame's document takes one more step.
  ASSERT_TRUE(QueryInterfaceFor(item.Get()->pdispVal, window));
  ComPtr<IHTMLDocument2> frame;
  ASSERT_EQ(window->get_document(frame.Out()), S_OK);
  EXPECT_EQ(html::DocumentOfObject(frame.Get())->quirksMode, html::QuirksMode::NoQuirks);
  EXPECT_EQ(Inner(Body(frame.Get()).Get()), "<p>text</p><table><tbody><tr><td>cell</td></tr></tbody></table>");
}

}  // namespace

namespace {

// A SELECTEDCONTENT inside the option it shows took in the copies of that option as they were
// made: gigabytes from a few bytes (found by fuzzing). It is left as it is.
TEST(ParsingRegression, SelectedContentInsideItsOwnOptionTakesNoCopies) {
  ComPtr<IHTMLDocument2> document =
      orvtest::ParseHtml("<select><option>one<b>two<selectedcontent>x</selectedcontent></b></option></select>");
  EXPECT_EQ(Inner(Body(document.Get()).Get()),
            "<select><option>one<b>two<selectedcontent>x</selectedcontent></b></option></select>");
}

}  // namespace
