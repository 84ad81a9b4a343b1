// A saved page reads back as the tree we hold: the comparison of a tree with its reading back,
// the serializer's raw text and comments, and the check that neutralises what would read back as
// other markup (the pages that turn text into live markup once written and read again, among
// them, in tests/fuzz/seeds/reparse_*.html).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/page_io.h"
#include "html/parser.h"
#include "html/save_check.h"
#include "html/serializer.h"
#include "html/tree_compare.h"
#include "html/utf.h"
#include "tests/html/test_support.h"
#include "tests/html/tree_dump.h"

namespace {

using namespace html_test;

html::NodeRef Parse(const std::u16string& text, bool scripting) {
  html::NodeRef document(new html::Document());
  std::string error;
  html::ParseOptions options;
  options.scripting = scripting;
  html::ParseDocumentText(text, static_cast<html::Document*>(document.Get()), error, options);
  return document;
}

html::NodeRef Parse(const std::string& utf8, bool scripting) { return Parse(html::Utf8To16(utf8), scripting); }

// Elements with an event handler that a browser would run: outside TEMPLATE content, and, read
// with scripting on, outside NOSCRIPT (whose content is text then anyway).
int LiveHandlers(const html::Node* document) {
  int live = 0;
  for (const html::Node* node = document->firstChild; node;) {
    if (node->IsHtmlElement("template")) {
      node = node->NextSkippingChildren(document);
      continue;
    }
    if (node->IsElement()) {
      live += static_cast<int>(std::count_if(node->attributes.begin(), node->attributes.end(),
                                             [](const html::Attribute& a) { return a.name.rfind("on", 0) == 0; }));
    }
    node = node->NextInTree(document);
  }
  return live;
}

std::string Saved(html::Document* document, std::vector<std::string>* notes = nullptr) {
  html::SaveOptions options;
  options.rewriteCharset = true;
  html::CheckedSave saved = html::SerializeDocumentChecked(document, options);
  EXPECT_TRUE(saved.ok) << saved.error;
  if (notes) *notes = saved.notes;
  return html::Utf16To8(saved.text);
}

std::vector<std::filesystem::path> ReparseSeeds() {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_FUZZ_SEEDS_DIR)) {
    if (entry.path().filename().string().rfind("reparse_", 0) == 0) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each page is saved through the check; the saved text, read by a browser with scripts on, runs
// no more handlers than the page did, reads back as the tree saved, and saves again to itself.
void ExpectSavedPageHolds(const std::string& page, const std::string& name) {
  SCOPED_TRACE(name + ": " + page.substr(0, 200));
  html::NodeRef held = Parse(page, false);
  auto* document = static_cast<html::Document*>(held.Get());
  const int liveBefore = LiveHandlers(Parse(page, true).Get());
  const std::string saved = Saved(document);
  html::NodeRef readBack = Parse(saved, true);
  EXPECT_LE(LiveHandlers(readBack.Get()), liveBefore) << saved;
  html::CompareOptions compare;
  compare.charsetRewritten = true;
  compare.readWithScripting = true;
  EXPECT_NE(html::CompareTrees(document, readBack.Get(), compare).match, html::TreeMatch::Different) << saved;
  // Saved again, it is the same text; or, where it read back in another shape, saving that
  // shape gives a text that stays.
  html::NodeRef again = Parse(saved, false);
  const std::string savedAgain = Saved(static_cast<html::Document*>(again.Get()));
  if (savedAgain != saved) {
    EXPECT_EQ(html::CompareTrees(document, readBack.Get(), compare).match, html::TreeMatch::Reshaped) << saved;
    html::NodeRef third = Parse(savedAgain, false);
    EXPECT_EQ(Saved(static_cast<html::Document*>(third.Get())), savedAgain);
  }
}

TEST(SavedPage, HazardousPagesSaveInert) {
  const std::vector<std::filesystem::path> seeds = ReparseSeeds();
  ASSERT_EQ(seeds.size(), 25u);
  for (const auto& seed : seeds) {
    const std::string page = ReadFile(seed);
    ExpectSavedPageHolds(page, seed.filename().string());
    // As deep as browsers stop nesting, and deeper.
    std::string deep;
    for (int i = 0; i < 520; ++i) deep += "<div>";
    ExpectSavedPageHolds(deep + page, "520 DIVs around " + seed.filename().string());
  }
}

// A SELECTEDCONTENT that no option fills keeps what it holds: the check compares it, and a FORM
// nested in it is found (the comparison passed over it, and the inner FORM, read again, closed
// the outer one: found by fuzzing).
TEST(SavedPage, ASelectedContentThatNoOptionFillsIsChecked) {
  html::NodeRef held = Parse(std::string("<s><selectedcontent><form><noscript><math><mi></form><form>"), false);
  std::vector<std::string> notes;
  const std::string saved = Saved(static_cast<html::Document*>(held.Get()), &notes);
  ASSERT_EQ(notes.size(), 1u) << saved;
  EXPECT_NE(notes[0].find("FORM inside another FORM"), std::string::npos) << notes[0];
  EXPECT_EQ(DumpTree(held.Get(), true), DumpTree(Parse(saved, false).Get(), true)) << saved;
}

// A SELECTEDCONTENT that an option fills is saved with that option's copy as it is now, as
// reading the page makes it: a copy left from before an edit (or a neutralising) no longer read
// back as the page held it (found by fuzzing: a stale copy of nested forms broke out of it).
TEST(SavedPage, ASelectedContentIsSavedWithTheCopyOfItsOptionAsItIsNow) {
  html::NodeRef held =
      Parse(std::string("<select><selectedcontent></selectedcontent><option>old</option></select>"), false);
  auto* document = static_cast<html::Document*>(held.Get());
  html::Node* text = nullptr;
  for (html::Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (node->IsText() && node->parent->IsHtmlElement("option")) text = node;
  }
  ASSERT_NE(text, nullptr);
  document->ReplaceData(text, 0, 3, u"new");
  const std::string saved = Saved(document);
  EXPECT_NE(saved.find("<selectedcontent>new</selectedcontent><option>new</option>"), std::string::npos) << saved;
  EXPECT_EQ(DumpTree(held.Get(), true), DumpTree(Parse(saved, false).Get(), true)) << saved;
}

// FORMs that a misnested end tag left open around a SELECTEDCONTENT, with one FORM opened in it
// and one after it: the page opened and saved with both inner FORMs, and its saved page, read
// without them, was refused (found by fuzzing). The second differs first at the text before it,
// which reads back merged with the text after it: the check looks after a difference too.
TEST(SavedPage, FormsMisnestedAroundASelectedContentAreUnwrapped) {
  const char* page = "<form><o><a><selectedcontent></form><form></form><a> <form>-";
  html::OpenResult opened = html::OpenPageBytes(page, "page.html");
  ASSERT_TRUE(opened.ok) << opened.error;
  ASSERT_EQ(opened.page.warnings.size(), 1u);
  EXPECT_NE(opened.page.warnings[0].find("FORM inside another FORM"), std::string::npos);
  const std::string saved = html::SerializeDocument(opened.page.top.Get());
  html::OpenResult reopened = html::OpenPageBytes(saved, "saved.html");
  ASSERT_TRUE(reopened.ok) << reopened.error;
  EXPECT_TRUE(reopened.page.warnings.empty()) << reopened.page.warnings.front();
  EXPECT_EQ(html::SerializeDocument(reopened.page.top.Get()), saved);
}

// FORMs nested deeper than the check has rounds (misnested end tags in a NOSCRIPT, read
// without scripts when the saved page is opened again): all are unwrapped before the first
// round (found by fuzzing: the saved page was refused when opened again).
TEST(SavedPage, FormsNestedDeeperThanTheRoundsAreUnwrappedAtOnce) {
  std::string page = "<table><noscript><col><form><t></form>";
  for (int i = 0; i < 20; ++i) page += "<form></form>";
  html::OpenResult opened = html::OpenPageBytes(page, "page.html");
  ASSERT_TRUE(opened.ok) << opened.error;
  const std::string saved = html::SerializeDocument(opened.page.top.Get());
  html::OpenResult reopened = html::OpenPageBytes(saved, "saved.html");
  ASSERT_TRUE(reopened.ok) << reopened.error;
}

// The first seed: the saved page held a live IMG; now the inner FORM (which only the parser
// builds) is unwrapped and the MATH whose HTML content would turn MathML is removed, and the
// check says so.
TEST(SavedPage, NeutralisesNestedFormsAndForeignContentAndSaysSo) {
  html::NodeRef held = Parse(ReadFile(ReparseSeeds().front()), false);
  std::vector<std::string> notes;
  const std::string saved = Saved(static_cast<html::Document*>(held.Get()), &notes);
  ASSERT_EQ(notes.size(), 2u) << saved;
  EXPECT_NE(notes[0].find("FORM inside another FORM"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("MATH element was removed"), std::string::npos) << notes[1];
  EXPECT_NE(saved.find("<p>Hello world</p><form></form>"), std::string::npos) << saved;
}

// Trees the parser builds that read back otherwise without harm: accepted as they are, with no
// note; and pages that need nothing at all.
TEST(SavedPage, HarmlessPagesAreSavedAsTheyAre) {
  const char* const pages[] = {
      "<a><table><a>x</a></table></a>",
      "<p><table><p>x",               // without a doctype: the saved markup's "</p>" makes an empty P more
      "<button><i><table><button>x",  // read again, the I is reopened around the inner BUTTON
      // Read again, "</p>" makes an empty P in front of the P held (the order finds which).
      "<button>e<table><p>\n<select> <button><input><p>h",
      "<p>a<table><tr><td>b</td></tr></table>c</p>",
      "<plaintext>a</plaintext><b>x",
      "<pre>\n\nx</pre><textarea>\nt</textarea>",
      "<head><meta charset=iso-8859-1><noscript><link rel=x><style>p{}</style></noscript></head>"
      "<p>x<noscript><p title='</noscript>'>y</p></noscript>",
      "<!--[if IE]><script src=a.js></script><![endif]--><script><!--\nif (a<b) x();\n//--></script>",
      "<svg><style>&lt;/style&gt;</style><foreignObject><p>x</p></foreignObject></svg><math><mi>x</mi></math>",
  };
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    html::NodeRef held = Parse(std::string(page), false);
    const std::string before = html::Utf16To8(html::SerializeChildren(held.Get()));
    std::vector<std::string> notes;
    Saved(static_cast<html::Document*>(held.Get()), &notes);
    EXPECT_TRUE(notes.empty()) << notes.front();
    EXPECT_EQ(html::Utf16To8(html::SerializeChildren(held.Get())), before);
  }
}

// Trees the parser builds that the serializer cannot write as they stand: the tree kept takes
// the form saved, so that it is the tree read back (found by fuzzing).
TEST(SavedPage, TheTreeKeptIsTheTreeSaved) {
  const char* const pages[] = {
      // A SCRIPT that the end of the page cut inside "<!--<script>": written as it is, it would
      // swallow what follows.
      "<p>a</p><math><annotation-xml encoding=text/html><script><!--<script><li>x",
      // A PLAINTEXT put in front of a table: nothing after its text is saved, so it goes last.
      "<table><tr><td>a</td></tr><plaintext>b",
      "<template><table><plaintext>x",
      "<p>x</p><!--a--><plaintext>y</plaintext><!--b-->",
      // An OPTION that the parser put in a SELECTEDCONTENT, and a SELECT its copy brought in:
      // read again, the copy of the option replaced the option, and the SELECT ended the one
      // around it; the saved page was refused when opened again (found by fuzzing).
      "<select><selectedcontent><option><math><mi><option><select><",
  };
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    html::NodeRef held = Parse(std::string(page), false);
    const std::string saved = Saved(static_cast<html::Document*>(held.Get()));
    EXPECT_EQ(DumpTree(held.Get(), true), DumpTree(Parse(saved, false).Get(), true)) << saved;
  }
  html::NodeRef held = Parse(std::string("<table><tr><td>a</td></tr><plaintext>b"), false);
  EXPECT_NE(Saved(static_cast<html::Document*>(held.Get())).find("<td>a</td>"), std::string::npos);

  // A SELECTEDCONTENT's copy of its option's PLAINTEXT came first, and ended the saved page
  // there; saved twice, the option's own was lost (found by fuzzing). The copy, which reading
  // makes again, is unwrapped: the option keeps its PLAINTEXT, and a second save the same bytes.
  html::NodeRef copied =
      Parse(std::string("<select><selectedcontent></selectedcontent><option><svg><foreignObject><plaintext>x"), false);
  std::vector<std::string> notes;
  const std::string saved = Saved(static_cast<html::Document*>(copied.Get()), &notes);
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_NE(saved.find("<option><svg><foreignObject><plaintext>x"), std::string::npos) << saved;
  html::NodeRef readBack = Parse(saved, false);
  EXPECT_EQ(Saved(static_cast<html::Document*>(readBack.Get())), saved);
}

// Markup between a NOSCRIPT's tags that the parser (without scripts) puts outside it: a browser
// that runs scripts reads it as text, so saved outside the NOSCRIPT it would run. Such a page is
// read as that browser reads it, and says so; other NOSCRIPTs keep their markup.
TEST(SavedPage, NoscriptMarkupNeverComesOutLive) {
  const char* const leaking[] = {
      "<noscript><img src=x onerror=alert(1)></noscript><p>x</p>",
      "<p>a<noscript><p><img src=x onerror=alert(1)></noscript>",
      "<table><tr><noscript><td><img src=x onerror=alert(1)></noscript>",
      "<noscript><p on>",
      "<noscript><",
      // Its own end tag held as text in it, where such a browser ends the NOSCRIPT: in a STYLE
      // (one that the end of the page closes too: its saved page was refused when opened again),
      // a comment, an attribute.
      "<noscript><style></noscript></style><img src=x onerror=alert(1)></noscript>",
      "<svg><i><select><selectedcontent><noscript><style></noscript></style><select>k",
      "<noscript><!--</noscript>--><img src=x onerror=alert(1)></noscript>",
      "<noscript><p title='</NOSCRIPT >'>y</p></noscript>",
  };
  for (const char* page : leaking) {
    SCOPED_TRACE(page);
    html::OpenResult opened = html::OpenPageBytes(page, "page.html");
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_EQ(opened.page.warnings.size(), 1u);
    EXPECT_NE(opened.page.warnings[0].find("NOSCRIPT content was read as text"), std::string::npos);
    const std::string saved = html::SerializeDocument(opened.page.top.Get());
    EXPECT_EQ(LiveHandlers(Parse(saved, true).Get()), LiveHandlers(Parse(std::string(page), true).Get())) << saved;
    // Its NOSCRIPTs hold text, and are saved as text: read as such a browser reads it, the saved
    // page saves to the same bytes again.
    html::NodeRef again = Parse(saved, true);
    EXPECT_EQ(Saved(static_cast<html::Document*>(again.Get())), saved);
    html::OpenResult reopened = html::OpenPageBytes(saved, "saved.html");
    EXPECT_TRUE(reopened.ok) << reopened.error;
  }
  html::OpenResult kept = html::OpenPageBytes("<p>a</p><noscript><img src=t.gif alt=Track></noscript>", "page.html");
  ASSERT_TRUE(kept.ok);
  EXPECT_TRUE(kept.page.warnings.empty());
  EXPECT_NE(html::SerializeDocument(kept.page.top.Get()).find("<noscript><img src=\"t.gif\" alt=\"Track\"></noscript>"),
            std::string::npos);
}

// A NOSCRIPT in a NOSCRIPT (only a parser without scripts builds one): read with scripts, the
// inner one's end tag ends the outer one. The inner one is unwrapped when the page is opened,
// and says so; its saved page opens again as it was saved, with nothing to neutralise (found by
// fuzzing: the first save passed, and its page, opened again, lost the NOSCRIPT).
TEST(SavedPage, ANoscriptInANoscriptIsUnwrapped) {
  for (const char* page : {"<table>x<noscript><p trm><form>> <noscript>m", "<p>x<noscript>a<noscript>b</noscript>c"}) {
    SCOPED_TRACE(page);
    html::OpenResult opened = html::OpenPageBytes(page, "page.html");
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_EQ(opened.page.warnings.size(), 1u);
    EXPECT_NE(opened.page.warnings[0].find("NOSCRIPT inside another NOSCRIPT was unwrapped"), std::string::npos);
    const std::string saved = html::SerializeDocument(opened.page.top.Get());
    EXPECT_EQ(saved.find("<noscript>", saved.find("<noscript>") + 1), std::string::npos) << saved;
    html::OpenResult reopened = html::OpenPageBytes(saved, "saved.html");
    ASSERT_TRUE(reopened.ok) << reopened.error;
    EXPECT_TRUE(reopened.page.warnings.empty()) << reopened.page.warnings.front();
    ExpectSavedPageHolds(page, "nested NOSCRIPT");
  }
}

// What the comparison tells apart, on trees built by edits.
TEST(SavedPage, ComparisonTellsShapeFromMarkup) {
  struct Case {
    const char* name;
    const char* held;      // parsed, then edited as below
    const char* readBack;  // parsed with scripting on
    html::TreeMatch expected;
  };
  const Case cases[] = {
      {"same", "<p>a<b>b</b></p>", "<p>a<b>b</b></p>", html::TreeMatch::Same},
      {"texts merged", "<p>ab</p>", "<p>ab</p>", html::TreeMatch::Same},
      {"attributes as a set", "<p a=1 b=2>x</p>", "<p b=2 a=1>x</p>", html::TreeMatch::Same},
      {"moved out of a table", "<table><tr><td>a</td></tr></table><b>x</b>",
       "<b>x</b><table><tr><td>a</td></tr></table>", html::TreeMatch::Different},
      {"attribute value", "<p a=1>x</p>", "<p a=2>x</p>", html::TreeMatch::Different},
      {"namespace", "<svg><title>x</title></svg>", "<svg></svg><title>x</title>", html::TreeMatch::Different},
      {"out of a template", "<template><img></template>", "<template></template><img>", html::TreeMatch::Different},
      {"comment data", "<!--a-->", "<!--b-->", html::TreeMatch::Different},
      {"doctype name", "<!DOCTYPE html>", "<!DOCTYPE htm>", html::TreeMatch::Different},
      {"noscript read as text", "<body><noscript><b>x</b></noscript>", "<body><noscript><b>x</b></noscript>",
       html::TreeMatch::Same},
      {"noscript ends early", "<body><noscript><b>x</b></noscript>", "<body><noscript><b></noscript>x",
       html::TreeMatch::Different},
  };
  html::CompareOptions options;
  options.readWithScripting = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    html::NodeRef held = Parse(std::string(c.held), false);
    html::NodeRef readBack = Parse(std::string(c.readBack), true);
    EXPECT_EQ(html::CompareTrees(held.Get(), readBack.Get(), options).match, c.expected);
  }
  // Reshaped: the same nodes in order, other parents (a link an edit put in a link).
  html::NodeRef held = Parse(std::string("<a>x</a><a>y</a>"), false);
  auto* document = static_cast<html::Document*>(held.Get());
  html::Node* body = document->Body();
  document->AppendChild(body->firstChild, body->lastChild);
  html::NodeRef readBack = Parse(html::SerializeChildren(document), true);
  const html::TreeComparison comparison = html::CompareTrees(document, readBack.Get(), options);
  EXPECT_EQ(comparison.match, html::TreeMatch::Reshaped);
  EXPECT_TRUE(comparison.at && comparison.at->IsHtmlElement("a"));
}

// Raw text and comments that edits (an engine's answer) filled with their own end: written so
// that they read back as they are, looking as they were.
TEST(SavedPage, RawTextAndCommentsNeverEndEarly) {
  struct Case {
    const char* element;
    std::u16string text;
    std::u16string written;
  };
  const Case cases[] = {
      {"xmp", u"hello world</xmp><img src=x onerror=alert(1)>", u"hello world<\u200B/xmp><img src=x onerror=alert(1)>"},
      {"xmp", u"a</XMP\tb", u"a<\u200B/XMP\tb"},
      {"xmp", u"a</xmpx>b</xm", u"a</xmpx>b</xm"},
      {"noembed", u"</noembed/>", u"<\u200B/noembed/>"},
      {"style", u"p{}</style><img>", u"p{}<\\/style><img>"},
      {"script", u"x = '</script><img>'", u"x = '<\\/script><img>'"},
      {"script", u"<!--<script>x</script>", u"<!--<script>x</script>"},
      {"script", u"<!--<script>x", u"<\\!--<script>x"},
      {"script", u"if (a<b) x();\r\ny", u"if (a<b) x();\ny"},
      {"plaintext", u"a</plaintext><b>", u"a</plaintext><b>"},
  };
  html::NodeRef document(new html::Document());
  auto* owner = static_cast<html::Document*>(document.Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    html::NodeRef element(owner->CreateElement(c.element));
    EXPECT_EQ(html::RawTextAsWritten(c.text, element.Get()), c.written);
  }
  const std::pair<std::u16string, std::u16string> comments[] = {
      {u" note ", u" note "},
      {u"[if IE]><script></script><![endif]", u"[if IE]><script></script><![endif]"},
      {u"x--><img src=x onerror=alert(1)>", u"x--&gt;<img src=x onerror=alert(1)&gt;"},
      {u"x--!><img>", u"x--!&gt;<img&gt;"},
      {u">", u"&gt;"},
      {u"->x", u"-&gt;x"},
  };
  for (const auto& [data, written] : comments) {
    EXPECT_EQ(html::CommentDataAsWritten(data), written) << html::Utf16To8(data);
  }
  // And through a whole save: an edit's end tag stays text.
  html::NodeRef held = Parse(std::string("<xmp>x</xmp><!--c--><p>y</p>"), false);
  auto* page = static_cast<html::Document*>(held.Get());
  html::Node* body = page->Body();
  page->ReplaceData(body->firstChild->firstChild, 0, 1, u"hello world</xmp><img src=x onerror=alert(1)>");
  page->ReplaceData(body->firstChild->nextSibling, 0, 1, u"--><img src=x onerror=alert(1)>");
  std::vector<std::string> notes;
  const std::string saved = Saved(page, &notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(LiveHandlers(Parse(saved, true).Get()), 0) << saved;
  EXPECT_NE(saved.find("<xmp>hello world<\xE2\x80\x8B/xmp><img src=x onerror=alert(1)></xmp>"), std::string::npos)
      << saved;
}

}  // namespace
