// Writing translated blocks back: slices into formatted elements, the gaps around them, and
// formatted elements exchanged into the translation's order.
#include <gtest/gtest.h>

#include "html/page_io.h"
#include "structured/row_translation.h"
#include "structured/sub_block.h"
#include "structured/write_back.h"
#include "tests/structured/blocks/block_fixture.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using blocktest::BlockPage;
using orvtest::EngineMethod;
using orvtest::RunValues;
using orvtest::TestEngine;

// The text with every run of blanks as one space and none at either end, as UTF-8.
std::string CollapsedBlanks(std::u16string_view text) {
  std::u16string out;
  for (char16_t unit : text) {
    if (unit == u' ' || unit == u'\n' || unit == u'\r' || unit == u'\t') {
      if (!out.empty() && out.back() != u' ') out += u' ';
    } else {
      out += unit;
    }
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return Utf16ToUtf8(out);
}

// The body of `html` once a whole structured run with the test engine (which upper-cases) is over.
std::string BodyAfterStructuredRun(const char* html) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(html);
  ComponentState state;
  blocktest::RunStructured(state, document.Get(), engine.Get());
  return orvtest::BodyInnerHtml(document.Get());
}

struct WriteCase {
  const char* name;
  const char* html;       // the paragraph to translate carries id=p
  std::u16string source;  // the block text the engine must receive
  std::u16string translation;
  std::vector<RunValues> resultRuns;  // start and length of each result run
  const char* expectedBody;
};

class WriteBack : public ::testing::Test {
 protected:
  void Check(const WriteCase& c) {
    ComPtr<TestEngine> engine = TestEngine::Make();
    engine->ScriptText(c.source, {.translation = c.translation, .resultRuns = c.resultRuns});
    BlockPage page(c.html, engine.Get());
    ASSERT_TRUE(page.built) << c.name;
    ASSERT_TRUE(TranslateRow(page.job, page.RowOf("p"))) << c.name;
    auto sent = engine->CallsOf(EngineMethod::TranslateRuns);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(Utf16ToUtf8(sent[0].text), Utf16ToUtf8(c.source)) << c.name;
    EXPECT_EQ(page.Body(), c.expectedBody) << c.name;
    for (const ElementEntry& row : page.job.table.elementRows) {
      EXPECT_FALSE(row.range) << c.name;
      EXPECT_TRUE(row.text.IsNull()) << c.name;
    }
  }
  orvtest::ComEnvironment com;
};

TEST_F(WriteBack, EachFormattedPartGetsItsSliceAndTheGapsTheirs) {
  const WriteCase cases[] = {
      {"one segment takes the whole translation",
       "<p id=p> just  text <br></p>",
       u"just text",
       u"nur Text",
       {{0, 8}},
       "<p id=\"p\"> nur Text <br></p>"},
      // The gap before the bold word is trimmed; the text after it is put as cut, but for the
      // blank that the source keeps between the element and that text.
      {"bold word in the middle",
       "<p id=p>one <b>two</b> three</p>",
       u"one two three",
       u"uno  DOS tres",
       {{0, 13}, {5, 3}},
       "<p id=\"p\">uno <b>DOS</b> tres</p>"},
      {"no blank after the element in the source",
       "<p id=p>one <b>two</b>-three</p>",
       u"one two-three",
       u"uno DOS - tres",
       {{0, 14}, {4, 3}},
       "<p id=\"p\">uno <b>DOS</b> - tres</p>"},
      {"text before the first element erased",
       "<p id=p>one <b>two</b></p>",
       u"one two",
       u"DOS",
       {{0, 3}, {0, 3}},
       "<p id=\"p\"> <b>DOS</b></p>"},
      {"text inserted before the first element",
       "<p id=p><b>two</b> three</p>",
       u"two three",
       u"uno DOS tres",
       {{0, 12}, {4, 3}},
       "<p id=\"p\">uno <b>DOS</b> tres</p>"},
      {"text after the last element erased",
       "<p id=p><b>two</b> three</p>",
       u"two three",
       u"DOS",
       {{0, 3}, {0, 3}},
       "<p id=\"p\"><b>DOS</b> </p>"},
      {"text inserted after the last element",
       "<p id=p>one <b>two</b></p>",
       u"one two",
       u"DOS tres",
       {{0, 8}, {0, 3}},
       "<p id=\"p\"> <b>DOS</b> tres</p>"},
      {"blank translated gap empties the source gap",
       "<p id=p><b>one</b> and <i>two</i></p>",
       u"one and two",
       u"ONE   TWO",
       {{0, 9}, {0, 3}, {6, 3}},
       "<p id=\"p\"><b>ONE</b>  <i>TWO</i></p>"},
      // Where the source has no text between two elements, the translation's goes between them.
      {"no source gap: the translated gap is written",
       "<p id=p><b>one</b><i>two</i></p>",
       u"onetwo",
       u"ONE y TWO",
       {{0, 9}, {0, 3}, {6, 3}},
       "<p id=\"p\"><b>ONE</b> y <i>TWO</i></p>"},
      {"blank source gap: the translated gap follows the blank",
       "<p id=p><b>one</b> <i>two</i></p>",
       u"one two",
       u"ONE y TWO",
       {{0, 9}, {0, 3}, {6, 3}},
       "<p id=\"p\"><b>ONE</b> y <i>TWO</i></p>"},
  };
  for (const WriteCase& c : cases) Check(c);
}

// A reordering engine moves formatted parts and the text between them: every character of the
// translation is written once, no blank that keeps two words apart is lost, whichever element
// held it, and the source's gap text is not kept beside the translation's.
TEST_F(WriteBack, MovedPartsNeitherGlueWordsNorDoubleGaps) {
  const WriteCase cases[] = {
      // The blank before "tail" stood inside the bold part, which moves to the front.
      {"blank inside a part that moves",
       "<p id=p><i>first</i> <b>second </b>tail</p>",
       u"first second tail",
       u"SECOND FIRST TAIL",
       {{0, 17}, {7, 5}, {0, 6}},
       "<p id=\"p\"><b>SECOND </b> <i>FIRST</i> TAIL</p>"},
      // The source gap ",\n" keeps its line break; the translated gap's own leading blank stays.
      {"a gap of punctuation between links",
       "<p id=p>one <a href=x>alpha</a>,\n<a href=y>beta</a>, end.</p>",
       u"one alpha, beta, end.",
       u"one alpha and beta, end.",
       {{0, 24}, {4, 5}, {14, 4}},
       "<p id=\"p\">one <a href=\"x\">alpha</a> and\n<a href=\"y\">beta</a>, end.</p>"},
      // The translation moves ", " from after the first part to after the second.
      {"a gap the translation moves",
       "<p id=p><b>one</b>, <i>two</i><u>three</u></p>",
       u"one, twothree",
       u"ONETWO, THREE",
       {{0, 13}, {0, 3}, {3, 3}, {8, 5}},
       "<p id=\"p\"><b>ONE</b> <i>TWO</i>, <u>THREE</u></p>"},
      // The middle part's slice is a blank: the text after it is still written around it.
      {"a part whose slice is a blank",
       "<p id=p><b>one</b> <i>two</i> <u>three</u> four</p>",
       u"one two three four",
       u"ONE TWO THREE FOUR",
       {{0, 18}, {0, 3}, {3, 1}, {8, 5}},
       "<p id=\"p\"><b>ONE</b> <i> </i> TWO <u>THREE</u> FOUR</p>"},
      // Two parts that touch in the source change places with a blank between them.
      {"touching parts that the translation parts",
       "<p id=p><b>one</b><i>two</i></p>",
       u"onetwo",
       u"TWO ONE",
       {{0, 7}, {4, 3}, {0, 3}},
       "<p id=\"p\"><i>TWO</i> <b>ONE</b></p>"},
      // A line break of the translation is stored as the page's own, not as a CR.
      {"a line break between touching parts",
       "<pre id=p><b>one</b><i>two</i></pre>",
       u"onetwo",
       u"ONE\r\nTWO",
       {{0, 8}, {0, 3}, {5, 3}},
       "<pre id=\"p\"><b>ONE</b>\n<i>TWO</i></pre>"},
      {"a gap the translation leaves out",
       "<p id=p><b>one</b> and <i>two</i></p>",
       u"one and two",
       u"ONETWO",
       {{0, 6}, {0, 3}, {3, 3}},
       "<p id=\"p\"><b>ONE</b>  <i>TWO</i></p>"},
  };
  for (const WriteCase& c : cases) Check(c);
}

// A part that held a visible character never comes out empty: an engine that loses the place
// of a pilcrow or a guillemet still gives it back in the text, and the part takes it again;
// a part whose text is nowhere in the translation keeps its own.
TEST_F(WriteBack, APartOfSymbolsKeepsThem) {
  const WriteCase cases[] = {
      {"permalink after a heading",
       "<p id=p>Basic use<a href=\"#b\">\u00b6</a></p>",
       u"Basic use\u00b6",
       u"Uso b\u00e1sico\u00b6",
       {{0, 11}, {0, 0}},
       "<p id=\"p\">Uso b\u00e1sico<a href=\"#b\">\u00b6</a></p>"},
      {"guillemet before the words",
       "<p id=p><span>\u00ab</span> Previous topic</p>",
       u"\u00ab Previous topic",
       u"\u00ab Tema anterior",
       {{0, 15}, {15, 0}},
       "<p id=\"p\"><span>\u00ab</span> Tema anterior</p>"},
      {"a word the translation lost",
       "<p id=p>one <b>two</b> three</p>",
       u"one two three",
       u"UNO TRES",
       {{0, 8}, {4, 0}},
       "<p id=\"p\">UNO TRES<b>two</b></p>"},
  };
  for (const WriteCase& c : cases) Check(c);
}

// Every write shows where it happens: the input document's element whose text is written (the
// one at the row's place in its `all`) is scrolled into view, and so is the written range's
// element in the translated document.
TEST_F(WriteBack, EachWriteScrollsItsOwnElementIntoView) {
  const struct {
    const char* name;
    const char* html;  // the paragraph carries id=p
    std::u16string source;
    std::vector<RunValues> resultRuns;
    std::vector<std::string> inputScrolls;
    std::vector<std::string> outputScrolls;
  } cases[] = {
      {"one segment", "<p id=p>one two</p>", u"one two", {{0, 7}}, {"p"}, {"p"}},
      // The bold word first, then the gap before it, then the text after it.
      {"a formatted word",
       "<p id=p>one <b id=b>two</b> three</p>",
       u"one two three",
       {{0, 13}, {4, 3}},
       {"b", "b", "p"},
       {"b", "p", "p"}},
      {"a word inside a link",
       "<p id=p>see <a id=a href=x>the <b id=b>bold</b> link</a> now</p>",
       u"see the bold link now",
       {{0, 21}, {4, 13}, {8, 4}},
       {"b", "b", "a", "a", "p"},
       {"b", "a", "a", "p", "p"}},
  };
  for (const auto& c : cases) {
    ComPtr<TestEngine> engine = TestEngine::Make();
    engine->ScriptText(c.source, {.resultRuns = c.resultRuns});
    BlockPage page(c.html, engine.Get());
    ASSERT_TRUE(page.built) << c.name;
    ComPtr<IHTMLDocument2> input = orvtest::ParseHtml(c.html);
    ASSERT_TRUE(input && SUCCEEDED(input->get_all(page.state.inAll.Out()))) << c.name;
    ASSERT_TRUE(TranslateRow(page.job, page.RowOf("p"))) << c.name;
    EXPECT_EQ(html::ScrolledIntoView(input.Get()), c.inputScrolls) << c.name;
    EXPECT_EQ(html::ScrolledIntoView(page.document.Get()), c.outputScrolls) << c.name;
  }
}

// The sub-block after a separator begins where the separator ends: its translation goes after
// the separator, whose own markup and text stay as they were.
TEST_F(WriteBack, SubBlockAfterASeparatorIsWrittenAfterIt) {
  const struct {
    const char* name;
    const char* html;
    const char* expectedBody;
  } cases[] = {
      {"line break", "<p>one <br>two <b>three</b></p>", "<p>ONE <br>TWO <b>THREE</b></p>"},
      {"teletype text", "<p>one <tt>code</tt> two <b>three</b></p>", "<p>ONE <tt>CODE</tt> TWO <b>THREE</b></p>"},
      {"image", "<p>one <img src=\"x.png\">two <b>three</b></p>", "<p>ONE <img src=\"x.png\">TWO <b>THREE</b></p>"},
      {"input", "<p>one<input type=\"text\" value=\"v\"> two <b>three</b></p>",
       "<p>ONE<input type=\"text\" value=\"V\"> TWO <b>THREE</b></p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(BodyAfterStructuredRun(c.html), c.expectedBody) << c.name;
}

TEST_F(WriteBack, ReorderedFormattedWordsAreExchanged) {
  const WriteCase cases[] = {
      {"two formatted words swap",
       "<p id=p>the <b>red</b> <i>car</i> here</p>",
       u"the red car here",
       u"el coche rojo aqui",
       {{0, 18}, {9, 4}, {3, 5}},
       "<p id=\"p\">el <i>coche</i> <b>rojo</b> aqui</p>"},
      // The two words swap inside the link, whose own place stays.
      {"inside a formatted part",
       "<p id=p>see <a href=x>the <b>big</b> <i>red</i> dog</a> now</p>",
       u"see the big red dog now",
       u"see the red big dog now",
       {{0, 23}, {4, 15}, {12, 3}, {8, 3}},
       "<p id=\"p\">see <a href=\"x\">the <i>red</i> <b>big</b> dog</a> now</p>"},
      // Only the last two of three trade places; the first stays first.
      {"some parts keep their order",
       "<p id=p><b>one</b> <i>two</i> <u>three</u></p>",
       u"one two three",
       u"ONE THREE TWO",
       {{0, 13}, {0, 3}, {10, 3}, {4, 5}},
       "<p id=\"p\"><b>ONE</b> <u>THREE</u> <i>TWO</i></p>"},
      // A part that the translation leaves out has no place in it to move another before; it
      // keeps its own text.
      {"a part left out stays where it is",
       "<p id=p><u>zed</u> <b>one</b> <i>two</i></p>",
       u"zed one two",
       u"TWO ONE",
       {{0, 7}, {7, 0}, {4, 3}, {0, 3}},
       "<p id=\"p\"><u>zed</u> <i>TWO</i> <b>ONE</b></p>"},
  };
  for (const WriteCase& c : cases) Check(c);
}

// Titles are translated after the block, row by row: the rows of exchanged elements must name
// the copies that the page now shows, or their titles would go to elements no longer shown.
TEST_F(WriteBack, ExchangedElementsStillGetTheirTitlesTranslated) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  engine->ScriptText(u"the red car here", {.translation = u"el coche rojo aqui",
                                           .resultRuns = std::vector<RunValues>{{0, 18}, {9, 4}, {3, 5}, {3, 2}}});
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(
      "<p>the <b title=\"bold tip\">red</b> <i title=\"italic tip\"><u title=\"inner\">ca</u>r</i> here</p>");
  ComponentState state;
  blocktest::RunStructured(state, document.Get(), engine.Get());
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()),
            "<p>el <i title=\"ITALIC TIP\"><u title=\"INNER\">co</u>che</i> <b title=\"BOLD TIP\">rojo</b> aqui</p>");
}

// Engines that move words around characters that stay (rule-based ones do) can answer runs
// that overlap, or a child's run that reaches out of its parent's: each translated character
// still stands once in the page, and no source word is left.
TEST_F(WriteBack, OverlappingResultRunsWriteEveryCharacterOnce) {
  const char* siblings = "<p id=p>the <b>red</b> <i>car</i> here</p>";
  const char* nested = "<p id=p>see <a href=x>the <b>bold</b> link</a> now</p>";
  const struct {
    const char* name;
    const char* html;
    std::u16string source;
    std::u16string translation;
    std::vector<RunValues> resultRuns;
  } cases[] = {
      {"siblings overlap", siblings, u"the red car here", u"el coche rojo aqui", {{0, 18}, {3, 10}, {9, 4}}},
      {"one sibling inside another", siblings, u"the red car here", u"el coche rojo aqui", {{0, 18}, {3, 10}, {5, 2}}},
      {"a child reaches out of its parent",
       nested,
       u"see the bold link now",
       u"mira el enlace GRUESO ya",
       {{0, 24}, {5, 16}, {15, 9}}},
      {"a child starts before its parent",
       nested,
       u"see the bold link now",
       u"mira el enlace GRUESO ya",
       {{0, 24}, {5, 16}, {0, 8}}},
  };
  for (const auto& c : cases) {
    ComPtr<TestEngine> engine = TestEngine::Make();
    engine->ScriptText(c.source, {.translation = c.translation, .resultRuns = c.resultRuns});
    BlockPage page(c.html, engine.Get());
    ASSERT_TRUE(page.built) << c.name;
    const int32_t row = page.RowOf("p");
    ASSERT_TRUE(TranslateRow(page.job, row)) << c.name;
    Bstr shown;
    page.job.table.elementRows[row].element->get_innerText(shown.Out());
    EXPECT_EQ(CollapsedBlanks(shown.Str()), Utf16ToUtf8(c.translation)) << c.name << ": " << page.Body();
  }
}

TEST_F(WriteBack, NestedFormattingIsWrittenBottomUp) {
  Check({"bold word in a link in a paragraph",
         "<p id=p>see <a href=x>the <b>bold</b> link</a> now</p>",
         u"see the bold link now",
         u"mira el enlace GRUESO ya",
         {{0, 24}, {5, 16}, {15, 6}},
         "<p id=\"p\">mira <a href=\"x\">el enlace <b>GRUESO</b> </a> ya</p>"});
}

TEST_F(WriteBack, EmptyTranslationKeepsTheBlock) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  engine->ScriptText(u"one two", {.translation = u""});
  BlockPage page("<p id=p>one <b>two</b></p>", engine.Get());
  ASSERT_TRUE(page.built);
  EXPECT_TRUE(TranslateRow(page.job, page.RowOf("p")));
  EXPECT_EQ(page.Body(), "<p id=\"p\">one <b>two</b></p>");
}

// Segments whose only link to the block runs through an element without a segment: segment 0
// is written as a leaf and its sub-block receives the whole translation.
TEST_F(WriteBack, BlockWithoutDirectChildSegmentsIsWrittenWhole) {
  BlockPage page("<p id=p>one <a href=x>two <b>three</b></a> four</p>", nullptr);
  ASSERT_TRUE(page.built);
  const int32_t row = page.RowOf("p");
  SubBlockBounds bounds;
  ASSERT_TRUE(CollectSubBlock(page.job, 0, row, bounds));
  CollectInnerSegments(page.job, row, bounds);
  SegmentTable& table = page.job.segmentTable;
  ASSERT_EQ(table.segmentCount, 3);
  // Forget the link's segment, as when its text is not found in the block.
  ReleaseRow(table.segments[1]);
  table.segments.erase(table.segments.begin() + 1);
  table.sourceRuns.erase(table.sourceRuns.begin() + 1);
  table.segmentCount = 2;
  table.translatedText = Bstr(u"EINS ZWEI DREI VIER");
  table.resultRuns = {FormatRunInfo{0, 19, 0, 0, -1, 0}, FormatRunInfo{10, 4, 0, 1, -1, 0}};
  WriteBackSubBlock(page.job, 0);
  EXPECT_EQ(page.Body(), "<p id=\"p\">EINS ZWEI DREI VIER</p>");
}

// An element whose text goes with the text around it keeps what renders no character inside
// it: a named anchor is a link target.
TEST_F(WriteBack, AnchorInsideAnElementWrittenOverStays) {
  BlockPage page("<p id=p>one <span>two <b>three <a name=y></a></b></span> four</p>", nullptr);
  ASSERT_TRUE(page.built);
  const int32_t row = page.RowOf("p");
  SubBlockBounds bounds;
  ASSERT_TRUE(CollectSubBlock(page.job, 0, row, bounds));
  SegmentTable& table = page.job.segmentTable;
  ASSERT_EQ(table.segmentCount, 1);
  table.translatedText = Bstr(u"EINS ZWEI DREI VIER");
  table.resultRuns = {FormatRunInfo{0, 19, 0, 0, -1, 0}};
  WriteBackSubBlock(page.job, 0);
  EXPECT_EQ(page.Body(), "<p id=\"p\">EINS ZWEI DREI VIER<span><b><a name=\"y\"></a></b></span></p>");
}

}  // namespace

namespace {

// An element whose text is only blanks by the modes' blank rule (a unit below 33, or U+00A0)
// gets no segment, yet the ranges count its characters: writing the text around it must leave
// the element and what it holds where they are, among the words, with its blank written once.
TEST(WriteBackBlankOnly, ElementOfBlanksOnlyStaysWithItsContent) {
  orvtest::ComEnvironment com;
  const struct {
    const char* name;
    const char* html;
    const char* expectedBody;
  } cases[] = {
      {"control character", "<p>a<span>&#5;</span>p</p>", "<p>A<span>&#x5;</span>P</p>"},
      {"no-break space", "<p>a<span>&nbsp;</span>p</p>", "<p>A<span>&nbsp;</span>P</p>"},
      {"tab", "<p>a<span>\t</span>p</p>", "<p>A<span>\t</span>P</p>"},
      {"lowest control character", "<p>a<span>&#1;</span>p</p>", "<p>A<span>&#x1;</span>P</p>"},
      {"highest control character", "<p>a<span>&#31;</span>p</p>", "<p>A<span>&#x1F;</span>P</p>"},
      // A formatted part with words of its own is written around it in the same way.
      {"bold between words", "<p>one <b>&#5;</b> two</p>", "<p>ONE <b>&#x5;</b> TWO</p>"},
      {"inside a formatted part", "<p>one <i>two<b>&#5;</b>three</i> four</p>",
       "<p>ONE <i>TWO<b>&#x5;</b>THREE</i> FOUR</p>"},
      {"at the end of the block", "<p>a<span>&#5;</span></p>", "<p>A<span>&#x5;</span></p>"},
      {"two of them", "<p>a<span>&#5;</span>b<span>&#6;</span>c</p>", "<p>A<span>&#x5;</span>B<span>&#x6;</span>C</p>"},
      {"one inside another", "<p>a<span><b>&#5;</b>&#6;</span>p</p>", "<p>A<span><b>&#x5;</b>&#x6;</span>P</p>"},
      // Words around a formatted part: the gaps are written around the element of blanks too.
      {"beside a formatted word", "<p>one <b>two</b> x<span>&#5;</span>y</p>",
       "<p>ONE <b>TWO</b> X<span>&#x5;</span>Y</p>"},
      // Highlighted code: the spacing spans stay between the tokens, where PRE shows them.
      {"spacing spans in code",
       "<pre>cat x &gt;/dev/null<span class=\"p\">;</span><span class=\"w\"> </span>echo<span class=\"w\"> "
       "</span>done</pre>",
       "<pre>CAT X &gt;/DEV/NULL<span class=\"p\">;</span><span class=\"w\"> </span>ECHO<span class=\"w\"> "
       "</span>DONE</pre>"},
  };
  for (const auto& c : cases) EXPECT_EQ(BodyAfterStructuredRun(c.html), c.expectedBody) << c.name;
}

}  // namespace
