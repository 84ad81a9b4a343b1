// Which elements break lines, which give no characters and which are not rendered: every tag
// of the lists, on a tree built directly (no parser rules about where an element may stand).
#include <gtest/gtest.h>

#include "html/node.h"
#include "html/rendered_text.h"

namespace {

// Puts one element holding "y" between the texts "x" and "z" in a fresh body and reads the whole
// body's rendered text back. The tests below then tell an element's role from that one string:
// breaks on both sides of "y", no "y" at all, or "y" run together with its neighbours. Since the
// nodes are appended by hand, even elements a parser would leave empty, such as col or hr, hold
// the text.
std::u16string TextAround(const char* tag) {
  html::Document document;
  html::Node* body = document.CreateElement("body");
  document.AppendChild(&document, body);
  document.AppendChild(body, document.CreateText(u"x"));
  html::Node* element = document.CreateElement(tag);
  document.AppendChild(body, element);
  document.AppendChild(element, document.CreateText(u"y"));
  document.AppendChild(body, document.CreateText(u"z"));
  return html::RenderedText(html::OwnerStart(body), html::OwnerEnd(body), body);
}

TEST(ElementRoles, BlocksBreakLines) {
  // A tag belongs here when the text before it, inside it and after it must stand on three lines.
  for (const char* tag :
       {"address", "article",  "aside",    "blockquote", "caption",   "center",  "col",      "colgroup",   "dd",
        "details", "dialog",   "dir",      "div",        "dl",        "dt",      "fieldset", "figcaption", "figure",
        "footer",  "form",     "frameset", "h1",         "h2",        "h3",      "h4",       "h5",         "h6",
        "header",  "hgroup",   "hr",       "legend",     "li",        "listing", "main",     "menu",       "nav",
        "ol",      "optgroup", "option",   "p",          "plaintext", "pre",     "search",   "section",    "summary",
        "table",   "tbody",    "td",       "tfoot",      "th",        "thead",   "tr",       "ul",         "xmp"}) {
    // One break on each side, and none at the ends of the text. The streamed tag names the failing
    // element, since the loop goes on after a mismatch.
    EXPECT_EQ(TextAround(tag), u"x\r\ny\r\nz") << tag;
  }
}

TEST(ElementRoles, ControlsAndHiddenContentGiveNothing) {
  for (const char* tag : {"img",      "input",  "select", "textarea", "button", "iframe",  "frame", "object",
                          "embed",    "applet", "video",  "audio",    "canvas", "keygen",  "meter", "progress",
                          "datalist", "head",   "title",  "script",   "style",  "template"}) {
    // The element's own "y" is dropped and no break takes its place, so its neighbours touch.
    EXPECT_EQ(TextAround(tag), u"xz") << tag;
  }
  // A br stands apart from both lists: its child text is not rendered, yet it gives one break of
  // its own.
  EXPECT_EQ(TextAround("br"), u"x\r\nz");
}

TEST(ElementRoles, EverythingElseFlowsInline) {
  // An unknown name such as custom-element is expected to flow like a span.
  for (const char* tag : {"a", "b", "i", "span", "font", "tt", "code", "abbr", "label", "nobr", "noscript", "map",
                          "strong", "sup", "wbr", "custom-element"}) {
    EXPECT_EQ(TextAround(tag), u"xyz") << tag;
  }
}

}  // namespace
