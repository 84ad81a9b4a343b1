// The text just before </form> stays inside the form, in pages and in fragments, and </form>
// where the tokenizer does not read a tag (scripts, attributes, comments, text areas) changes
// nothing.
#include <gtest/gtest.h>

#include "html/form_end_marker.h"
#include "tests/html/test_support.h"

namespace {

using namespace html_test;

// What must hold in every tree: no marker comment left, no marker text anywhere, and no two
// text nodes side by side (a saved page would read them back as one).
void ExpectNoTraceOfMarkers(const html::Node* root, const std::string& page) {
  const std::u16string marker = Utf8ToUtf16(std::string(html::kFormEndMarker));
  const std::u16string markerData = Utf8ToUtf16(std::string(html::kFormEndMarkerData));
  for (const html::Node* node = root; node; node = node->NextInTree(root)) {
    EXPECT_EQ(node->data.find(markerData), std::u16string::npos) << page;
    for (const html::Attribute& attribute : node->attributes) {
      EXPECT_EQ(attribute.value.find(marker), std::u16string::npos) << page;
    }
    if (node->IsText() && node->nextSibling) {
      EXPECT_FALSE(node->nextSibling->IsText()) << page;
    }
  }
}

// Where the markers go, shown as '|'. The parsed trees cannot show it: a marker put into text,
// an attribute or a comment is taken out again while copying.
TEST(FormEnd, MarkersStandOnlyBeforeEndTagsInTheDataState) {
  struct Case {
    const char* markup;
    const char* context;
    const char* expected;  // null: no marker at all
  };
  const Case cases[] = {
      {"<form>a</form>b</FORM >c</Form/>d</form\t>", "", "<form>a|</form>b|</FORM >c|</Form/>d|</form\t>"},
      {"a</formx>b</forms>", "", nullptr},
      {"<p title=\"</form>\" data-x='</form>' y=</form>></form>", "", "<p title=\"</form>\" data-x='</form>' y=</form>>|</form>"},
      {"<p <a=\"x</form>\"></form>", "", "<p <a=\"x</form>\">|</form>"},
      {"<!-- </form> --></form><!--></form><!---></form>", "", "<!-- </form> -->|</form><!-->|</form><!--->|</form>"},
      {"<!-- --!> </form>", "", "<!-- --!> |</form>"},
      {"<!DOCTYPE html \"x </form>\"></form>", "", "<!DOCTYPE html \"x </form>\">|</form>"},
      {"<?php </form> ?></form></ x </form>></form>", "", "<?php </form> ?>|</form></ x </form>>|</form>"},
      {"<script>\"</form>\"</script ></form>", "", "<script>\"</form>\"</script >|</form>"},
      {"<script><!--<script></script></form>--></script></form>", "", "<script><!--<script></script></form>--></script>|</form>"},
      {"<script><!--></script></form>", "", "<script><!--></script>|</form>"},
      {"<SCRIPT>x</scriptx></form></SCRIPT></form>", "", "<SCRIPT>x</scriptx></form></SCRIPT>|</form>"},
      {"<textarea></form></textarea><title></form></title><style></form></style></form>", "",
       "<textarea></form></textarea><title></form></title><style></form></style>|</form>"},
      {"<xmp></form></xmp><iframe></form></iframe><noembed></form></noembed><noframes></form></noframes>"
       "<noscript></form></noscript></form>", "",
       "<xmp></form></xmp><iframe></form></iframe><noembed></form></noembed><noframes></form></noframes>"
       "<noscript></form></noscript>|</form>"},
      {"<plaintext></form></plaintext></form>", "", nullptr},
      {"<svg><![CDATA[ </form> ]]></form>", "", "<svg><![CDATA[ </form> ]]>|</form>"},
      // Misjudged: SVG's STYLE holds markup, and this </form> stands in a comment there.
      {"<svg><style><!-- </style> </form> -->", "", "<svg><style><!-- </style> |</form> -->"},
      {"x</form>", "div", "x|</form>"},
      {"x</form>", "textarea", nullptr},
      {"x</form>", "script", nullptr},
  };
  for (const Case& c : cases) {
    std::string marked;
    bool any = html::MarkFormEnds(c.markup, c.context, marked);
    EXPECT_EQ(any, c.expected != nullptr) << c.markup;
    if (!any || !c.expected) continue;
    std::string shown;
    size_t copied = 0;
    for (size_t at = marked.find(html::kFormEndMarker); at != std::string::npos;
         at = marked.find(html::kFormEndMarker, copied)) {
      shown.append(marked, copied, at - copied);
      shown += '|';
      copied = at + html::kFormEndMarker.size();
    }
    shown.append(marked, copied);
    EXPECT_EQ(shown, c.expected) << c.markup;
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
    ComPtr<IHTMLDocument2> document = OpenHtml(std::string("<body>") + c.body);
    EXPECT_EQ(Inner(Body(document.Get()).Get()), c.expected) << c.body;
    ExpectNoTraceOfMarkers(html::DocumentOfObject(document.Get()), c.body);
  }
}

// Soups of the pieces that change the tokenizer's state, around many end tags of forms: no
// marker may survive anywhere, whatever the marking made of the context.
TEST(FormEnd, RandomMarkupShowsNoMarker) {
  const char* pieces[] = {"</form>", "</FORM ", "<form>", "text ", "<b>", "</b>", "<table>", "<tr><td>", "<p title=\"",
                          "\"", "'", "=", ">", "<!--", "-->", "--!>", "<script>", "</script>", "<svg>", "<style>",
                          "</style>", "<textarea>", "</textarea>", "<![CDATA[", "]]>", "<?", "<!DOCTYPE ", "<select>",
                          "<option>", "</div>", "<div>", "<title>", "</title>", "<math>", "</svg>", "<template>"};
  uint32_t seed = 2026;
  for (int round = 0; round < 300; ++round) {
    std::string markup;
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245 + 12345;
      markup += pieces[(seed >> 16) % std::size(pieces)];
    }
    ComPtr<IHTMLDocument2> document = OpenHtml(markup);
    ExpectNoTraceOfMarkers(html::DocumentOfObject(document.Get()), markup);
    ComPtr<IHTMLElement> body = Body(document.Get());
    if (body) {
      ASSERT_EQ(body->put_innerHTML(Bstr(markup.c_str()).Get()), S_OK) << markup;
      ExpectNoTraceOfMarkers(html::DocumentOfObject(document.Get()), markup);
    }
  }
}

TEST(FormEnd, FragmentsKeepTheTextInTheFormToo) {
  struct Case {
    const char* page;     // the element with id "e" is the context
    const char* markup;
    const char* expected;
  };
  const Case cases[] = {
      {"<div id=e></div>", "<div><form>a <b>b</b> c</form>d</div>", "<div><form>a <b>b</b> c</form>d</div>"},
      {"<table><tr><td id=e></td></tr></table>", "<form>cell</form>x", "<form>cell</form>x"},
      {"<form id=e></form>", "a</form>b", "ab"},
      // Content that is raw text is never marked.
      {"<textarea id=e></textarea>", "x</form>y", "x&lt;/form&gt;y"},
      {"<div id=e></div>", "<form><script>\"</form>\"</script>s</form>t", "<form><script>\"</form>\"</script>s</form>t"},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLDocument2> document = OpenHtml(std::string("<body>") + c.page);
    ComPtr<IHTMLElement> element = ById(document.Get(), "e");
    ASSERT_EQ(element->put_innerHTML(Bstr(c.markup).Get()), S_OK) << c.markup;
    EXPECT_EQ(Inner(element.Get()), c.expected) << c.markup;
    ExpectNoTraceOfMarkers(html::DocumentOfObject(document.Get()), c.markup);
  }
  // And a rewrite of the element itself.
  ComPtr<IHTMLDocument2> document = OpenHtml("<body><p id=e>old</p>");
  ASSERT_EQ(ById(document.Get(), "e")->put_outerHTML(Bstr("<form>kept</form>after").Get()), S_OK);
  EXPECT_EQ(Inner(Body(document.Get()).Get()), "<form>kept</form>after");
}

}  // namespace
