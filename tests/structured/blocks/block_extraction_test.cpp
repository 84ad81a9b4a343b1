// Cutting blocks into sub-blocks and collecting their segments and format runs.
#include <gtest/gtest.h>

#include "structured/sub_block.h"
#include "tests/structured/blocks/block_fixture.h"

namespace {

using blocktest::BlockPage;
using blocktest::RunsOf;

// Tests cut a block with CollectSubBlock, add the formatted words inside it with
// CollectInnerSegments, and then read the outcome from page.job.segmentTable. Nothing is
// translated, so the pages are built without an engine.
class BlockExtraction : public ::testing::Test {
 protected:
  // Collects sub-block k of the row with `id`; the segment table holds it afterwards.
  bool Collect(BlockPage& page, const std::string& id, int32_t k) {
    const int32_t row = page.RowOf(id);
    // EXPECT_GE only records the failure and goes on, so the next line must still leave before a
    // negative row is used as an index.
    EXPECT_GE(row, 0) << id;
    if (row < 0) return false;
    SubBlockBounds bounds;
    // A sub-block that is not collected has no segment 0 for inner segments to hang on, so the
    // second step is left out.
    if (!CollectSubBlock(page.job, k, row, bounds)) return false;
    CollectInnerSegments(page.job, row, bounds);
    return page.job.segmentTable.segmentCount > 0;
  }
  // Reads segment 0, the sub-block's own text, and so may be called only after Collect has
  // returned true.
  static std::string BlockText(const BlockPage& page) { return page.job.segmentTable.segments[0].text.Utf8(); }

  orvtest::ComEnvironment com;
};

TEST_F(BlockExtraction, PlainBlockIsOneSubBlockWithItsWholeTextRun) {
  BlockPage page("<p id=p>  Just some   text. </p>", nullptr);
  ASSERT_TRUE(page.built);
  EXPECT_EQ(CountSubBlocks(page.job, page.RowOf("p")), 1);
  ASSERT_TRUE(Collect(page, "p", 0));
  EXPECT_EQ(BlockText(page), "Just some text.");
  // Outer blanks are dropped and the inner run of three becomes one, so "Just some text." has 15
  // units. The run starts at 0, has no parent (-1) and no children.
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+15^-1/0");
}

TEST_F(BlockExtraction, SeparatorsCutTheBlockAndABlankLastSubBlockIsNotCollected) {
  BlockPage page("<p id=p>first line<br>second <b>bold</b> line<br>  </p>", nullptr);
  ASSERT_TRUE(page.built);
  const int32_t row = page.RowOf("p");
  // Two separators give three sub-blocks: the count includes the last one although it holds only
  // blanks. Whether a sub-block has text is found out when it is collected.
  ASSERT_EQ(CountSubBlocks(page.job, row), 3);

  ASSERT_TRUE(Collect(page, "p", 0));
  EXPECT_EQ(BlockText(page), "first line");
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+10^-1/0");

  ASSERT_TRUE(Collect(page, "p", 1));
  EXPECT_EQ(BlockText(page), "second bold line");
  // "second " takes 7 units, so the bold word is 7+4 under run 0, and the whole sub-block is 16
  // long.
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+16^-1/1 7+4^0/0");

  // The table still held sub-block 1 before this call. The checks below show that a blank
  // sub-block leaves it empty, without the earlier segments.
  EXPECT_FALSE(Collect(page, "p", 2));
  EXPECT_EQ(page.job.segmentTable.segmentCount, 0);
  EXPECT_TRUE(page.job.segmentTable.segments.empty());
}

TEST_F(BlockExtraction, BoundsOfEachSubBlockFollowTheSeparators) {
  BlockPage page("<p id=p>one<br id=first>two <i>it</i><br id=last></p>", nullptr);
  ASSERT_TRUE(page.built);
  const int32_t row = page.RowOf("p");
  const int32_t first = page.RowOf("first");
  const int32_t last = page.RowOf("last");
  struct Case {
    // The separator rows on either side, with -1 where the sub-block reaches the block's own edge.
    // firstRow is the row just after the separator before it, or -1 for the first sub-block.
    int32_t k, before, after, firstRow;
  } cases[] = {
      {0, -1, first, -1},
      {1, first, last, first + 1},
      {2, last, -1, last + 1},
  };
  // For k = 1 firstRow is the row of the italic word. For k = 2 it is still last + 1, although no
  // element follows the last br on this page.
  for (const Case& c : cases) {
    SubBlockBounds bounds = FindSubBlockBounds(page.job, c.k, row);
    EXPECT_EQ(bounds.before, c.before) << c.k;
    EXPECT_EQ(bounds.after, c.after) << c.k;
    EXPECT_EQ(bounds.firstRow, c.firstRow) << c.k;
  }
}

TEST_F(BlockExtraction, NestedRunsLinkToTheirParentSegments) {
  BlockPage page("<p id=p>See <a href=x>the <b>bold</b> link</a> and <i>this</i>.</p>", nullptr);
  ASSERT_TRUE(page.built);
  ASSERT_TRUE(Collect(page, "p", 0));
  EXPECT_EQ(BlockText(page), "See the bold link and this.");
  // Run 0 counts the link and the italic word, not the bold word inside the link.
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+27^-1/2 4+13^0/1 8+4^1/0 22+4^0/0");
  // A run's index equals its place in the table, which is what lets the parent numbers above serve
  // as places: the bold word's parent 1 is the link.
  for (int32_t i = 0; i < page.job.segmentTable.segmentCount; ++i) {
    EXPECT_EQ(page.job.segmentTable.sourceRuns[i].index, i);
    EXPECT_FALSE(page.job.segmentTable.segments[i].range) << i;
    // Only segment 0 carries text at this point; the inner segments are known by their start and
    // length within it.
    if (i > 0) {
      EXPECT_TRUE(page.job.segmentTable.segments[i].text.IsNull()) << i;
    }
  }
}

TEST_F(BlockExtraction, FormattedWordsAtTheVeryStartAndEndAreFound) {
  BlockPage page("<p id=p><b>Start</b> middle <i>end</i></p>", nullptr);
  ASSERT_TRUE(page.built);
  ASSERT_TRUE(Collect(page, "p", 0));
  // The first word shares its start with run 0, and the last one shares its end: 13 + 3 = 16, the
  // full length of "Start middle end".
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+16^-1/2 0+5^0/0 13+3^0/0");
}

TEST_F(BlockExtraction, PreformattedBlockRunHasStyleTen) {
  BlockPage page("<pre id=p>keep   this <b>bold</b></pre>", nullptr);
  ASSERT_TRUE(page.built);
  ASSERT_TRUE(Collect(page, "p", 0));
  // All three blanks count here, so the bold word starts at 4 + 3 + 4 + 1 = 12. Only the block's
  // own run carries style 10; the bold run has style 0, which RunsOf does not print.
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+16^-1/1s10 12+4^0/0");
}

TEST_F(BlockExtraction, InlineElementOfBlanksGetsNoSegment) {
  BlockPage page("<p id=p>one <span> </span>two <b>three</b></p>", nullptr);
  ASSERT_TRUE(page.built);
  ASSERT_TRUE(Collect(page, "p", 0));
  // Run 0 counts one child, not two, and the blanks around and inside the span count as one, which
  // puts "three" at 8.
  EXPECT_EQ(RunsOf(page.job.segmentTable), "0+13^-1/1 8+5^0/0");
}

// The single-child check on hand-made segment tables: segment 0's text is "one two three", its
// element row is 10; children name it as their parentRow.
TEST(MismatchedSingleChildren, OnlyALoneChildAwayFromItsTextIsRemoved) {
  struct Child {
    int32_t parentRow, start, length;
    const char16_t* text;
  };
  struct Case {
    const char* name;
    std::vector<Child> children;
    // Segments left afterwards, with segment 0 included.
    int32_t remaining;
  } cases[] = {
      {"lone child at its text", {{10, 4, 3, u"two"}}, 2},
      {"lone child elsewhere", {{10, 8, 3, u"two"}}, 1},
      {"lone child past the end", {{10, 11, 3, u"ee!"}}, 1},
      {"lone child of length 0", {{10, 8, 0, u""}}, 2},
      {"two children are not compared", {{10, 8, 3, u"two"}, {10, 0, 3, u"xyz"}}, 3},
      {"grandchild checked under its own parent", {{10, 4, 3, u"two"}, {11, 0, 1, u"t"}}, 2},
  };
  // At 4 the block reads "two" and the child stays; at 8 it reads "thr" and the child goes. A
  // child at 11 of length 3 would end at 14, past the 13 units. The grandchild "t" at 0 goes too:
  // starts count from segment 0, which has "o" there, not from the parent's "two".
  for (const Case& c : cases) {
    SegmentTable table;
    SegmentEntry block;
    block.elementRow = 10;
    block.text = Bstr(u"one two three");
    table.segments.push_back(block);
    table.sourceRuns.push_back(FormatRunInfo{0, 13, 0, 0, -1, 0});
    // Children get rows 11, 12 and so on, so a child with parentRow 11 hangs under the first
    // child.
    int32_t row = 11;
    for (const Child& child : c.children) {
      SegmentEntry segment;
      segment.elementRow = row++;
      segment.parentRow = child.parentRow;
      segment.text = Bstr(child.text);
      table.segments.push_back(segment);
      // Each run says parent -1 and no children, so only parentRow tells the check who belongs to
      // whom.
      table.sourceRuns.push_back(FormatRunInfo{child.start, child.length, 0, 0, -1, 0});
    }
    table.segmentCount = int32_t(table.segments.size());
    RemoveMismatchedSingleChildren(table);
    EXPECT_EQ(table.segmentCount, c.remaining) << c.name;
    // Entry i of both vectors describes the same segment, so a removal has to shorten them and
    // segmentCount together.
    EXPECT_EQ(table.segments.size(), size_t(c.remaining)) << c.name;
    EXPECT_EQ(table.sourceRuns.size(), size_t(c.remaining)) << c.name;
  }
}

}  // namespace
