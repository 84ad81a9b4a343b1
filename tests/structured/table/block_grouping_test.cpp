// Phase 2: regrouping the element table into blocks.
#include <gtest/gtest.h>

#include <optional>

#include "structured/block_grouping.h"
#include "tests/structured/table/structured_fixture.h"

namespace {

using GroupingTest = structtest::FaultyPageTest;

std::optional<LayoutFlag> Flags(structtest::PageJob& page, const char* id) {
  const int32_t row = page.RowOf(id);
  if (row < 0) return std::nullopt;
  return page.table().elementRows[size_t(row)].flags;
}

TEST_F(GroupingTest, InlineRowsDirectlyUnderTheBodyBecomeBlocks) {
  Open("<body><span id=loose>Loose</span><p id=p>In <span id=inner>para</span></p></body>");
  const int32_t loose = page->RowOf("loose");
  ASSERT_EQ(Flags(*page, "loose"), LayoutFlag::Inline);
  GroupBlocks(page->job);
  EXPECT_EQ(structtest::TableProblems(page->table()), "");
  EXPECT_EQ(Flags(*page, "loose"), LayoutFlag::Block);
  // Still running text of the body as far as its text row says.
  EXPECT_EQ(page->table().elementTextInfo[size_t(loose)].parent, page->table().bodyRow);
  EXPECT_EQ(Flags(*page, "inner"), LayoutFlag::Inline);
}

TEST_F(GroupingTest, InlineRowsHoldingABlockBecomeBlocksUpToTheFirstBlockAncestor) {
  Open(
      "<body><div id=outer>Text <a id=a href=x>link <i id=i>it</i> <b id=b>bold <div id=inner>block</div></b></a>"
      " tail <span id=side>side</span></div></body>");
  GroupBlocks(page->job);
  EXPECT_EQ(structtest::TableProblems(page->table()), "");
  for (const char* id : {"b", "a"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Flags(*page, id), LayoutFlag::Block);
    EXPECT_EQ(page->table().elementTextInfo[size_t(page->RowOf(id))].parent, -1);
  }
  EXPECT_EQ(Flags(*page, "outer"), LayoutFlag::Block);
  EXPECT_EQ(Flags(*page, "i"), LayoutFlag::Inline);
  EXPECT_EQ(Flags(*page, "side"), LayoutFlag::Inline);
  EXPECT_EQ(page->table().elementTextInfo[size_t(page->RowOf("side"))].parent, page->RowOf("outer"));
}

TEST_F(GroupingTest, RowWhoseChildTextLiesOutsideItsOwnIsDissolved) {
  Open(
      "<head><title>T</title></head><body><div id=div>Intro<p id=p>Alpha <span id=span>beta</span> "
      "<b id=b>gamma</b><img id=img></p></div><p>elsewhere beta</p></body>");
  const int32_t div = page->RowOf("div");
  const int32_t p = page->RowOf("p");
  const int32_t bodyRow = page->table().bodyRow;
  ASSERT_EQ(page->table().elementRows[size_t(div)].childCount, 1);
  ASSERT_EQ(page->table().elementRows[size_t(p)].childCount, 3);
  // Pass 2 looks at the DIV first (one read for its own text, one for its child P, which lies
  // inside), then at the P (one read for itself): the fourth read is the SPAN's, whose text is
  // then found in the last paragraph, outside the P.
  faults->replacementText = u"elsewhere";
  faults->replaceTextRead = 4;
  GroupBlocks(page->job);
  const ElementTable& table = page->table();
  EXPECT_EQ(structtest::TableProblems(table), "");
  EXPECT_EQ(page->RowOf("p"), -1);
  const int32_t newDiv = page->RowOf("div");
  EXPECT_EQ(newDiv, div);
  EXPECT_EQ(table.elementRows[size_t(newDiv)].childCount, 3);
  for (const char* id : {"span", "b", "img"}) {
    SCOPED_TRACE(id);
    ASSERT_GE(page->RowOf(id), 0);
    EXPECT_EQ(table.elementRows[size_t(page->RowOf(id))].parentRow, newDiv);
  }
  // The inline children stay running text (their text rows still name a parent).
  EXPECT_NE(table.elementTextInfo[size_t(page->RowOf("span"))].parent, -1);
  EXPECT_EQ(table.bodyRow, bodyRow);
}

TEST_F(GroupingTest, FailingInRangeDissolvesEveryRowButTheBody) {
  Open(
      "<head><title>T</title></head><body><div id=div>Intro <p id=p>Alpha <b id=b>beta</b></p></div>"
      "<p id=leafy>Text <img id=img> <br></p></body>");
  faults->failInRange = true;
  GroupBlocks(page->job);
  const ElementTable& table = page->table();
  EXPECT_EQ(structtest::TableProblems(table), "");
  EXPECT_EQ(page->RowOf("div"), -1);
  EXPECT_EQ(page->RowOf("p"), -1);
  EXPECT_EQ(table.bodyRow, 1);
  EXPECT_EQ(table.elementRows[1].kind, ElementKind::Body);
  // Children of the direct classes need no range: their parent always nests.
  EXPECT_GE(page->RowOf("leafy"), 0);
  EXPECT_EQ(table.elementRows[size_t(page->RowOf("b"))].parentRow, table.bodyRow);
  // B hangs from the body now, but pass 1 ran before the P went away: it stays inline.
  EXPECT_EQ(Flags(*page, "b"), LayoutFlag::Inline);
}

TEST_F(GroupingTest, ChildLongerThanItsParentDissolvesWithoutAskingARange) {
  Open("<body><div id=div>Intro <p id=p>Alpha <b id=b>beta</b></p></div></body>");
  const int32_t b = page->RowOf("b");
  page->table().elementTextInfo[size_t(b)].length = 1000;
  GroupBlocks(page->job);
  EXPECT_EQ(page->RowOf("p"), -1);
  // Only the DIV's first check of its P asked a range. Once the P is gone the DIV is looked at
  // again, and B, longer than the DIV's text as well, makes it go too.
  EXPECT_EQ(page->RowOf("div"), -1);
  EXPECT_EQ(page->table().elementRows[size_t(page->RowOf("b"))].parentRow, page->table().bodyRow);
  EXPECT_EQ(faults->inRangeCalls, 1);
  EXPECT_EQ(structtest::TableProblems(page->table()), "");
}

TEST_F(GroupingTest, ParentsReadTheirChildrensRefreshedLengths) {
  Open("<body><div id=div>Intro <span id=s> &nbsp;spaced&nbsp; </span></div></body>");
  const int32_t s = page->RowOf("s");
  page->table().elementTextInfo[size_t(s)].length = 3;  // stale
  EXPECT_TRUE(TextNests(page->job, page->RowOf("div")));
  EXPECT_EQ(page->table().elementTextInfo[size_t(s)].length, 6);
  EXPECT_EQ(structtest::TableProblems(page->table()), "");
}

// A child whose text cannot be located is no sign against nesting: the row keeps its children
// when every child it could locate lies inside its text, and nothing stays located.
TEST_F(GroupingTest, ChildThatCannotBeLocatedStillNests) {
  Open("<body><div id=div>Intro <span id=s>inner</span> and <b id=b>bold</b> tail</div></body>");
  ComPtr<IHTMLElement> span = page->ById("s");
  ComPtr<IUnknown> identity;
  ASSERT_TRUE(span && SUCCEEDED(span->QueryInterface(IID_IUnknown, identity.OutVoid())));
  faults->failMoveToElementTextOf = identity.Get();
  EXPECT_TRUE(TextNests(page->job, page->RowOf("div")));
  // The bold word was still asked about.
  EXPECT_EQ(faults->inRangeCalls, 1);
  EXPECT_EQ(structtest::TableProblems(page->table()), "");
}

// DissolveRow on tables built by hand: what happens to parents, counts, indexes and bodyRow.
ElementTable HandTable(std::initializer_list<int32_t> parents) {
  ElementTable table;
  for (int32_t parent : parents) {
    ElementEntry entry;
    entry.parentRow = parent;
    ElementTextInfo info;
    info.index = table.elementCount;
    AppendRow(table, info, entry);
  }
  return table;
}

std::vector<int32_t> Parents(const ElementTable& table) {
  std::vector<int32_t> parents;
  for (const ElementEntry& entry : table.elementRows) parents.push_back(entry.parentRow);
  return parents;
}

TEST(DissolveRowTest, ChildrenGoToTheParentAndEverythingIsRenumbered) {
  ComponentState state;
  StructuredJob job(state);
  //             0   1  2  3  4  5  6
  job.table = HandTable({-1, 0, 1, 1, 2, 0, 5});
  job.table.bodyRow = 5;
  job.table.elementRows[5].kind = ElementKind::Body;
  DissolveRow(job, 1);
  EXPECT_EQ(Parents(job.table), (std::vector<int32_t>{-1, 0, 0, 1, 0, 4}));
  EXPECT_EQ(job.table.elementRows[0].childCount, 3);  // gained 2, lost 1
  EXPECT_EQ(job.table.bodyRow, 4);
  EXPECT_EQ(structtest::TableProblems(job.table), "");

  // A row without a parent leaves its children at the top; no count changes.
  DissolveRow(job, 0);
  EXPECT_EQ(Parents(job.table), (std::vector<int32_t>{-1, -1, 0, -1, 3}));
  EXPECT_EQ(job.table.bodyRow, 3);
  EXPECT_EQ(structtest::TableProblems(job.table), "");
  DestroyElementTable(job.table);
}

TEST(GroupBlocksTest, TableWithoutBodyIsLeftAsItIs) {
  ComponentState state;
  StructuredJob job(state);
  job.table = HandTable({-1, -1});
  GroupBlocks(job);
  EXPECT_EQ(job.table.elementCount, 2);
  EXPECT_EQ(job.table.elementRows[0].flags, LayoutFlag::Block);
  DestroyElementTable(job.table);
}

TEST_F(GroupingTest, AStopRequestEndsTheGroupingAtOnce) {
  Open("<body><span id=loose>Loose</span><p id=p>In <span id=inner>para</span></p></body>");
  page->job.state.stopRequested = true;
  GroupBlocks(page->job);
  EXPECT_EQ(structtest::TableProblems(page->table()), "");
  EXPECT_EQ(Flags(*page, "loose"), LayoutFlag::Inline) << "the first pass went on after the stop";
}

}  // namespace
