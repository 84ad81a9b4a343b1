// Phases 1 and 2 on every real page of the corpus (and every frame document it opens): both
// run to their end and leave a table whose invariants hold, and whose index agrees with the rows.
#include <gtest/gtest.h>

#include "html/page_io.h"
#include "structured/block_grouping.h"
#include "structured/structured_phases.h"
#include "structured/sub_block.h"
#include "tests/structured_table/structured_fixture.h"
#include "tests/support/corpus.h"

namespace {

class CorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, PhasesOneAndTwoRunToTheirEnd) {
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(GetParam()));
  ASSERT_TRUE(opened.ok) << opened.error;
  ASSERT_FALSE(opened.page.documents.empty());
  for (const html::OpenedDocument& document : opened.page.documents) {
    SCOPED_TRACE(document.relativePath);
    ComponentState state;
    StructuredJob job(state);
    ComPtr<IHTMLElementCollection> all;
    ASSERT_EQ(document.document->get_all(all.Out()), S_OK);
    LONG length = 0;
    all->get_length(&length);

    ASSERT_TRUE(BuildElementTable(job, all.Get()));
    EXPECT_EQ(state.progressDone, length);
    EXPECT_EQ(structtest::TableProblems(job.table), "");
    ComPtr<IHTMLElement> body;
    document.document->get_body(body.Out());
    if (body && structtest::TagOf(body.Get()) == "BODY") {
      EXPECT_GE(job.table.bodyRow, 0);
      EXPECT_NE(job.table.bodyElement, nullptr);
    }
    const int32_t rowsAfterPhaseOne = job.table.elementCount;

    GroupBlocks(job);
    EXPECT_EQ(structtest::TableProblems(job.table), "");
    EXPECT_LE(job.table.elementCount, rowsAfterPhaseOne);
    for (const ElementEntry& entry : job.table.elementRows) {
      // After phase 2 no row is inline directly under the body, and no inline row holds a block.
      if (entry.parentRow == job.table.bodyRow && job.table.bodyRow >= 0) {
        EXPECT_NE(entry.flags, LayoutFlag::Inline);
      }
      if (entry.parentRow >= 0 && IsBlockOrContainer(entry.flags)) {
        EXPECT_NE(job.table.elementRows[size_t(entry.parentRow)].flags, LayoutFlag::Inline);
      }
    }
    // The index of phase 3 answers as the walks over the rows do.
    std::vector<std::vector<int32_t>> children;
    std::vector<int32_t> lastRows;
    for (int32_t row = 0; row < job.table.elementCount; ++row) {
      children.push_back(DirectChildRows(job.table, row));
      lastRows.push_back(LastRowOfSubtree(job.table, row));
    }
    IndexRows(job.table);
    for (int32_t row = 0; row < job.table.elementCount; ++row) {
      ASSERT_EQ(DirectChildRows(job.table, row), children[size_t(row)]) << row;
      ASSERT_EQ(LastRowOfSubtree(job.table, row), lastRows[size_t(row)]) << row;
    }
    DestroyElementTable(job.table);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusTest, ::testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

}  // namespace
