// The text just before </form> stays inside the form, in pages and in fragments, and </form>
// where the tokenizer does not read a tag (scripts, attributes, comments, text areas) changes
// nothing.
#include <gtest/gtest.h>

#include "html/object_map.h"
#include "tests/html/test_support.h"

namespace {

using namespace html_test;

// Text on both sides of a node the parser drops is one text node, as a saved page reads back.
void ExpectNoAdjacentTexts(const html::Node* root, const std::string& page) {
  for (const html::Node* node = root; node; node = node->NextInTree(root)) {
    if (node->IsText() && node->nextSibling) {
      EXPECT_FALSE(node->nextSibling->IsText()) << page;
    }
  }
}

TEST(FormEnd, TextBeforeTheEndTagStaysInTheForm) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"<form id=f>Form text</form>", "<form id=\"f\">Form text</form>"},
      {"<div><form>a <b>b</b> c</form>d</div>", "<div><form>a <b>b</b> c</form>d</div>"},
      {"<div><div><form>x<i>y</i> z</form></div>after</div>", "<div><div><form>x<i>y</i> z</form></div>after</div>"},
      {"<table><tr><td><form>cell text</form>more</td></tr></table>",
       "<table><tbody><tr><td><form>cell text</form>more</td></tr></tbody></table>"},
      // The spellings of the end tag that the tokenizer reads as one.
      {"<form>a</FORM >b", "<form>a</form>b"},
      {"<form>a</Form\n>b", "<form>a</form>b"},
      {"<form>a</form/>b", "<form>a</form>b"},
      {"<form>a</form x=\"</form>\">b", "<form>a</form>b"},
      // Not a form end: the text runs on into the form's real end.
      {"<form>a</formx>b</form>c", "<form>ab</form>c"},
      // A stray end tag: the text on both sides is one text node.
      {"a</form>b", "ab"},
      // A form that a table holds is closed at once; the end tag inside the table is ignored.
      {"<table><form><tr><td>x</td></tr></form></table>",
       "<table><form></form><tbody><tr><td>x</td></tr></tbody></table>"},
      // </form> where the tokenizer reads no tag: unchanged.
      {"<form>a<script>if (x) document.write(\"</form>\");</script>b</form>c",
       "<form>a<script>if (x) document.write(\"</form>\");</script>b</form>c"},
      {"<form>a<script><!-- <script> </script> </form> --></script>b</form>c",
       "<form>a<script><!-- <script> </script> </form> --></script>b</form>c"},
      {"<form><p title=\"</form>\">t</p>u</form>v", "<form><p title=\"&lt;/form&gt;\">t</p>u</form>v"},
      {"<form><p title=x</form>t</p>u</form>v", "<form><p title=\"x&lt;/form\">t</p>u</form>v"},
      {"<form>a<!-- </form> -->b</form>c", "<form>a<!-- </form> -->b</form>c"},
      {"<form>a<!DOCTYPE x </form>b</form>c", "<form>ab</form>c"},
      {"<form><textarea>x</form>y</textarea>t</form>u", "<form><textarea>x&lt;/form&gt;y</textarea>t</form>u"},
      {"<form><style>/* </form> */</style>t</form>u", "<form><style>/* </form> */</style>t</form>u"},
      // SVG's STYLE holds markup, which the marking reads as raw text: the marker that lands in
      // the comment there is taken out again.
      {"<form>a<svg><style><!-- </style> </form> --></style></svg>b</form>c",
       "<form>a<svg><style><!-- </style> </form> --></style></svg>b</form>c"},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(std::string("<body>") + c.body);
    EXPECT_EQ(Inner(Body(document.Get()).Get()), c.expected) << c.body;
    ExpectNoAdjacentTexts(html::DocumentOfObject(document.Get()), c.body);
  }
}

TEST(FormEnd, FragmentsKeepTheTextInTheFormToo) {
  struct Case {
    const char* page;  // the element with id "e" is the context
    const char* markup;
    const char* expected;
  };
  const Case cases[] = {
      {"<div id=e></div>", "<div><form>a <b>b</b> c</form>d</div>", "<div><form>a <b>b</b> c</form>d</div>"},
      {"<table><tr><td id=e></td></tr></table>", "<form>cell</form>x", "<form>cell</form>x"},
      {"<form id=e></form>", "a</form>b", "ab"},
      // Content that is raw text is never marked.
      {"<textarea id=e></textarea>", "x</form>y", "x&lt;/form&gt;y"},
      {"<div id=e></div>", "<form><script>\"</form>\"</script>s</form>t",
       "<form><script>\"</form>\"</script>s</form>t"},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(std::string("<body>") + c.page);
    ComPtr<IHTMLElement> element = ById(document.Get(), "e");
    ASSERT_EQ(element->put_innerHTML(Bstr(c.markup).Get()), S_OK) << c.markup;
    EXPECT_EQ(Inner(element.Get()), c.expected) << c.markup;
    ExpectNoAdjacentTexts(html::DocumentOfObject(document.Get()), c.markup);
  }
  // And a rewrite of the element itself.
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<body><p id=e>old</p>");
  ASSERT_EQ(ById(document.Get(), "e")->put_outerHTML(Bstr("<form>kept</form>after").Get()), S_OK);
  EXPECT_EQ(Inner(Body(document.Get()).Get()), "<form>kept</form>after");
}

}  // namespace
