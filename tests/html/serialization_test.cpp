// Serialization: escaping, void and raw text elements, round trips, saving with the charset
// declaration rewritten, and every corpus page opened, saved and reparsed to the same tree.
#include <gtest/gtest.h>

#include "html/serializer.h"
#include "tests/html/test_support.h"
#include "tests/html/tree_dump.h"

namespace {

using namespace html_test;

html::Document* DocumentOf(IHTMLDocument2* document) { return html::DocumentOfObject(document); }

TEST(Serialization, FragmentsAsTheStandardWritesThem) {
  struct Case {
    const char* body;
    const char* expected;
  };
  // Text and attribute values are escaped differently: a double quote stays plain in text but
  // becomes &quot; in an attribute, since attributes are always written in double quotes. Script
  // and style content is written raw, so its < and && must come back unescaped.
  const Case cases[] = {
      {"a &amp; b &lt; c &gt; d&nbsp;e \"q\"", "a &amp; b &lt; c &gt; d&nbsp;e \"q\""},
      {"<p title='x > y < z &amp; \"w\"'>t</p>", "<p title=\"x &gt; y &lt; z &amp; &quot;w&quot;\">t</p>"},
      {"<br><img src=a.png><input value=v><hr>", "<br><img src=\"a.png\"><input value=\"v\"><hr>"},
      {"<script>if (a < b && c > d) x();</script><style>p>b{}</style>",
       "<script>if (a < b && c > d) x();</script><style>p>b{}</style>"},
      // The parser drops one line feed after these start tags; a second one is kept by writing one.
      {"<pre>\n\nkept</pre><textarea>\nline</textarea>", "<pre>\n\nkept</pre><textarea>line</textarea>"},
      {"<!-- note --><p>x</p>", "<!-- note --><p>x</p>"},
      {"<svg viewBox='0 0 1 1'><foreignObject><p>x</p></foreignObject></svg>",
       "<svg viewBox=\"0 0 1 1\"><foreignObject><p>x</p></foreignObject></svg>"},
      {"<P CLASS=A>upper</P>", "<p class=\"A\">upper</p>"},
  };
  for (const Case& c : cases) {
    // The explicit body tag matters: without it the leading comment would land before the HTML
    // element, and the script and style in the head, and Inner of the body would miss them.
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(std::string("<body>") + c.body);
    EXPECT_EQ(Inner(Body(document.Get()).Get()), c.expected) << c.body;
  }
}

TEST(Serialization, RoundTripsGiveTheSameTree) {
  // Several pages are misnested or leave end tags out, so the saved text differs from the source
  // and only the trees can be compared. For example, a<b>b<i>c</b>d</i> is saved as
  // a<b>b<i>c</i></b><i>d</i>, which must parse to the tree it was written from.
  const char* pages[] = {
      // One page on two lines; the parentheses tell the compiler the missing comma is meant.
      ("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"
       "<html><head><title>t</title></head><body><p>a<b>b<i>c</b>d</i></p></body></html>"),
      "<table><tr><td>1<td>2</table><ul><li>a<li>b</ul><pre>\n\n  x</pre><textarea>\n\ny</textarea>",
      "<p>&lt;script&gt; &amp;amp; &nbsp;</p><div title='a>b'>x</div><!--c--><select><option>1</select>",
      "<body>text<form><input name=a></form><math><mi>x</mi></math><svg><path d='M0'/></svg>",
      "<frameset><frame src=a.html><noframes><p>no</p></noframes></frameset>",
      // Foster-parented text lands beside the table in pieces; saved, it reads back as one.
      "<table>a<tr><td>x</td></tr>b<!--c-->d</table>",
  };
  for (const char* page : pages) {
    ComPtr<IHTMLDocument2> first = orvtest::ParseHtml(page);
    std::string saved = html::SerializeDocument(first.Get());
    ComPtr<IHTMLDocument2> second = orvtest::ParseHtml(saved);
    EXPECT_EQ(DumpTree(DocumentOf(second.Get()), true), DumpTree(DocumentOf(first.Get()), true)) << page << "\n"
                                                                                                 << saved;
  }
}

TEST(Serialization, SavingRewritesOrAddsTheCharsetDeclaration) {
  struct Case {
    const char* page;
    const char* expected;
  };
  // Saving writes UTF-8, so a declaration left at the old charset would make the file read
  // wrongly: byte E9 is read as é and written as C3 A9. The cases cover a charset attribute, a
  // content value whose text/html part is kept, no declaration at all, where one is put first in
  // the head, and an http-equiv without content, which gains one.
  const Case cases[] = {
      {"<html><head><meta charset=iso-8859-1><title>t</title></head><body>\xE9</body></html>",
       "<html><head><meta charset=\"utf-8\"><title>t</title></head><body>\xC3\xA9</body></html>"},
      {"<head><meta http-equiv=Content-Type content='text/html; charset=windows-1252'></head>x",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=utf-8\"></head><body>x</body></html>"},
      {"<!DOCTYPE html><title>t</title>x",
       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>x</body></html>"},
      {"<head><meta http-equiv=content-type></head>\xE9",
       "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><body>\xC3\xA9</body>"
       "</html>"},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(c.page);
    EXPECT_EQ(html::SerializeDocument(document.Get()), c.expected);
  }
}

// Every page of the corpus opens, saves, and reparses to the same tree.
TEST(Serialization, CorpusPagesSurviveSavingAndReparsing) {
  // Counted so that an empty or misplaced corpus fails at the end instead of passing with no page
  // compared.
  int pages = 0;
  for (const std::string& relative : orvtest::CorpusPagePaths()) {
    std::string path = orvtest::CorpusFile(relative);
    html::OpenResult opened = html::OpenPageFile(path);
    ASSERT_TRUE(opened.ok) << opened.error;
    // One opened page can hold several documents, and each is saved and compared on its own.
    for (const html::OpenedDocument& entry : opened.page.documents) {
      std::string saved = html::SerializeDocument(entry.document.Get());
      // The saved text is opened under the document's own location, or under the page's path when
      // it has none. Whatever its place in the original page, the document is the top one of the
      // new page, hence page.top below.
      html::OpenResult again = html::OpenPageBytes(saved, entry.location.empty() ? path : entry.location);
      ASSERT_TRUE(again.ok) << again.error;
      EXPECT_EQ(DumpTree(DocumentOf(again.page.top.Get()), true), DumpTree(DocumentOf(entry.document.Get()), true))
          << relative << " (" << entry.relativePath << ")";
    }
    ++pages;
  }
  EXPECT_GE(pages, 20) << "too few corpus pages under " << orvtest::CorpusDir();
}

// The quick mode's write: the body's own markup written back gives the body it came from.
TEST(Serialization, CorpusBodiesSurviveRewritingTheirMarkup) {
  for (const std::string& relative : orvtest::CorpusPagePaths()) {
    html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(relative));
    ASSERT_TRUE(opened.ok) << opened.error;
    ComPtr<IHTMLElement> body = Body(opened.page.top.Get());
    ASSERT_TRUE(body) << relative;
    // The node is fetched once and dumped before and after the write: putting innerHTML replaces
    // the body's children, not the body itself.
    html::Node* node = html::NodeOfElement(body.Get());
    // This dump has to be taken before the write, since the same node is changed in place.
    std::string before = DumpTree(node, false);
    Bstr markup;
    body->get_innerHTML(markup.Out());
    ASSERT_EQ(body->put_innerHTML(markup.Get()), S_OK) << relative;
    EXPECT_EQ(DumpTree(node, false), before) << relative;
  }
}

}  // namespace
