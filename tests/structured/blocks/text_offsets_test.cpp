// What the engine's ranges answer from what they keep must be what they would find by walking:
//  - the offsets of inner elements in their sub-block's text (one kept walk) against the
//    bisection over character positions, for every pair of sub-block and inner element of small
//    pages built to be awkward and of real pages, asked in document order (the kept walk),
//    backwards (the walk is asked about places it has passed) and for starts that no narrowing
//    made (an element's own start, which a character may not follow);
//  - the search for an element's trimmed text by a range that shares the text just read
//    (setEndPoint from the range that read it) against the same search by a duplicate, which
//    walks: both land on the same characters, with the same parent element.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/page_io.h"
#include "jobs/trim_blank.h"
#include "structured/element_text.h"
#include "structured/sub_block.h"
#include "tests/structured/blocks/block_fixture.h"
#include "tests/support/corpus.h"

namespace {

struct Disagreement {
  int32_t block = -1;
  int32_t inner = -1;
  int32_t kept = 0;
  int32_t bisected = 0;
};

// Every inner range of every sub-block, as the segment collection would make them (narrowed),
// and the same elements' unnarrowed ranges; returns the pairs where the two answers differ.
std::vector<Disagreement> CompareOffsets(StructuredJob& job, size_t& compared) {
  std::vector<Disagreement> differences;
  ElementTable& table = job.table;
  for (int32_t row = 0; row < table.elementCount; ++row) {
    if (table.elementRows[row].childCount <= 0 || table.elementRows[row].contentText != ContentText::Tested) continue;
    const int32_t subBlocks = CountSubBlocks(job, row);
    for (int32_t k = 0; k < subBlocks; ++k) {
      const SubBlockBounds bounds = FindSubBlockBounds(job, k, row);
      ComPtr<IHTMLTxtRange> blockRange;
      Bstr blockText;
      if (!GetSubBlockRange(job, row, bounds.before, bounds.after, blockRange, blockText)) continue;
      const int32_t first = bounds.firstRow < 0 ? row + 1 : bounds.firstRow;
      const int32_t end =
          std::min(bounds.after < 0 ? table.elementCount : bounds.after, LastRowOfSubtree(table, row) + 1);
      std::vector<std::pair<int32_t, ComPtr<IHTMLTxtRange>>> inner;
      for (int32_t c = first; c < end; ++c) {
        if (table.elementRows[c].contentText != ContentText::Tested) continue;
        for (bool narrow : {true, false}) {
          ComPtr<IHTMLTxtRange> range;
          if (!CreateBodyRange(job, range) || FAILED(range->moveToElementText(table.elementRows[c].element.Get()))) {
            continue;
          }
          Bstr text;
          if (narrow && !NarrowRangeToText(job, range, text)) continue;
          inner.emplace_back(c, std::move(range));
        }
      }
      auto check = [&](int32_t c, IHTMLTxtRange* range) {
        const int32_t kept = FindTextOffset(job, blockRange.Get(), blockText, range);
        const int32_t bisected = FindTextOffsetByBisection(job, blockRange.Get(), blockText, range);
        ++compared;
        if (kept != bisected) differences.push_back({row, c, kept, bisected});
      };
      for (auto& [c, range] : inner) check(c, range.Get());
      for (auto it = inner.rbegin(); it != inner.rend(); ++it) check(it->first, it->second.Get());
    }
  }
  return differences;
}

// For every element of the table: the narrowing search with and without the shared text.
std::vector<Disagreement> CompareSearches(StructuredJob& job, size_t& compared) {
  std::vector<Disagreement> differences;
  for (int32_t row = 0; row < job.table.elementCount; ++row) {
    ComPtr<IHTMLTxtRange> range;
    if (!CreateBodyRange(job, range) || FAILED(range->moveToElementText(job.table.elementRows[row].element.Get()))) {
      continue;
    }
    ComPtr<IHTMLTxtRange> walking;
    if (FAILED(range->duplicate(walking.Out())) || !walking) continue;
    Bstr text;
    if (FAILED(range->get_text(text.Out())) || !TrimBlank(text)) continue;
    ComPtr<IHTMLTxtRange> sharing;
    if (!CreateBodyRange(job, sharing)) continue;
    sharing->setEndPoint(Bstr(u"StartToStart").Get(), range.Get());
    sharing->setEndPoint(Bstr(u"EndToEnd").Get(), range.Get());
    VARIANT_BOOL foundSharing = VARIANT_FALSE;
    VARIANT_BOOL foundWalking = VARIANT_FALSE;
    sharing->findText(text.Get(), 1048575, 0, &foundSharing);
    walking->findText(text.Get(), 1048575, 0, &foundWalking);
    ++compared;
    LONG starts = 0;
    LONG ends = 0;
    sharing->compareEndPoints(Bstr(u"StartToStart").Get(), walking.Get(), &starts);
    sharing->compareEndPoints(Bstr(u"EndToEnd").Get(), walking.Get(), &ends);
    ComPtr<IHTMLElement> parentSharing;
    ComPtr<IHTMLElement> parentWalking;
    sharing->parentElement(parentSharing.Out());
    walking->parentElement(parentWalking.Out());
    Bstr htmlSharing;
    Bstr htmlWalking;
    sharing->get_htmlText(htmlSharing.Out());
    walking->get_htmlText(htmlWalking.Out());
    if (foundSharing != foundWalking || starts != 0 || ends != 0 || parentSharing.Get() != parentWalking.Get() ||
        htmlSharing.Str() != htmlWalking.Str()) {
      differences.push_back({row, row, int32_t(foundSharing), int32_t(foundWalking)});
    }
  }
  return differences;
}

std::string Describe(const std::vector<Disagreement>& differences) {
  std::ostringstream out;
  for (const Disagreement& d : differences) {
    out << "block row " << d.block << ", inner row " << d.inner << ": kept walk " << d.kept << ", bisection "
        << d.bisected << "\n";
  }
  return out.str();
}

class TextOffsets : public ::testing::Test {
 protected:
  orvtest::ComEnvironment com;
};

TEST_F(TextOffsets, KeptAnswersAgreeWithWalkingOnAwkwardBlocks) {
  const char* pages[] = {
      "<p>The <b>red</b> car, the <b>red</b> bus and the <i>red <b>red</b> van</i>.</p>",
      "<p>  \u00a0Lead <b>  spaced  </b>   words <span> </span><em>end</em>  </p>",
      "<p><b>first</b> middle <b>last</b></p>",
      "<p>one<br>two <b>bold</b><br><br>three <i>it</i><img src=x.png> after</p>",
      "<div>Before <span>inline <div>block inside</div> tail</span> after <b>x</b></div>",
      "<p>Code <code>a</code><pre>kept\r\n  <b>white</b>\n space</pre> and <b>more</b></p>",
      "<p>Hidden <script>var x = '<b>';</script><b>shown</b> <!-- c --> <i>too</i></p>",
      "<table><tr><td>cell <b>one</b></td><td><i>two</i> cell</td></tr></table>",
      "<p><a href=#><b><i>deep</i></b> link</a> <button>press <b>me</b></button> <b>after</b></p>",
      "<ul><li>item <b>a</b><ul><li>sub <i>b</i></li></ul> rest <b>c</b></li></ul>",
      "<p>\u00e9t\u00e9 <b>\u00e0 la</b> plage \U0001F600 <i>smile</i></p>",
  };
  for (const char* html : pages) {
    SCOPED_TRACE(html);
    blocktest::BlockPage page(std::string("<!DOCTYPE html><html><body>") + html + "</body></html>", nullptr);
    ASSERT_TRUE(page.built);
    size_t compared = 0;
    const std::vector<Disagreement> differences = CompareOffsets(page.job, compared);
    EXPECT_TRUE(differences.empty()) << Describe(differences);
    EXPECT_GT(compared, 0u);
    size_t searched = 0;
    const std::vector<Disagreement> searches = CompareSearches(page.job, searched);
    EXPECT_TRUE(searches.empty()) << Describe(searches);
    EXPECT_GT(searched, 0u);
  }
}

// A line break is two units of the text ("\r\n") but one character move: the offset of what
// follows it counts the units, both in the kept walk and in the bisection.
TEST_F(TextOffsets, OffsetsAfterALineBreakCountItsTwoUnits) {
  const struct {
    const char* html;        // the block carries id=p, the inner element id=x
    const char16_t* before;  // the block's text before the inner element
  } cases[] = {
      {"<pre id=p>line one\nline <b id=x>two</b></pre>", u"line one\r\nline "},
      {"<pre id=p>a\n\nb <b id=x>c</b> d</pre>", u"a\r\n\r\nb "},
      {"<listing id=p><i>one</i>\n<b id=x>two</b></listing>", u"one\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    blocktest::BlockPage page(c.html, nullptr);
    ASSERT_TRUE(page.built);
    const int32_t row = page.RowOf("p");
    const int32_t inner = page.RowOf("x");
    ASSERT_GE(row, 0);
    ASSERT_GE(inner, 0);
    const SubBlockBounds bounds = FindSubBlockBounds(page.job, 0, row);
    ComPtr<IHTMLTxtRange> blockRange;
    Bstr blockText;
    ASSERT_TRUE(GetSubBlockRange(page.job, row, bounds.before, bounds.after, blockRange, blockText));
    ComPtr<IHTMLTxtRange> range;
    ASSERT_TRUE(CreateBodyRange(page.job, range));
    ASSERT_TRUE(SUCCEEDED(range->moveToElementText(page.job.table.elementRows[inner].element.Get())));
    Bstr text;
    ASSERT_TRUE(NarrowRangeToText(page.job, range, text));
    const std::u16string before(c.before);
    ASSERT_EQ(blockText.Str().substr(0, before.size()), before);
    EXPECT_EQ(FindTextOffset(page.job, blockRange.Get(), blockText, range.Get()), int32_t(before.size()));
    EXPECT_EQ(FindTextOffsetByBisection(page.job, blockRange.Get(), blockText, range.Get()), int32_t(before.size()));
  }
}

TEST_F(TextOffsets, KeptAnswersAgreeWithWalkingOnRealPages) {
  size_t pages = 0;
  for (const orvtest::CorpusPage& listed : orvtest::CorpusPages()) {
    // The bisection costs the block's length for every inner element: the largest pages would
    // take minutes.
    if (listed.bytes > 300000) continue;
    SCOPED_TRACE(listed.path);
    std::ifstream file(orvtest::CorpusFile(listed.path), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    blocktest::BlockPage page(bytes.str(), nullptr);
    if (!page.built) continue;
    size_t compared = 0;
    const std::vector<Disagreement> differences = CompareOffsets(page.job, compared);
    EXPECT_TRUE(differences.empty()) << Describe(differences);
    const std::vector<Disagreement> searches = CompareSearches(page.job, compared);
    EXPECT_TRUE(searches.empty()) << Describe(searches);
    ++pages;
  }
  EXPECT_GT(pages, 0u);
}

}  // namespace
