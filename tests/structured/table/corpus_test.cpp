// Phases 1 and 2 on every real page of the corpus (and every frame document it opens): both
// run to their end and leave a table whose invariants hold, and whose index agrees with the rows.
#include <gtest/gtest.h>

#include "html/page_io.h"
#include "structured/block_grouping.h"
#include "structured/element_text.h"
#include "structured/structured_phases.h"
#include "structured/sub_block.h"
#include "tests/structured/table/structured_fixture.h"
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

// What phases 1 and 2 leave of a table, row by row.
struct RowFacts {
  IUnknown* element;
  int32_t parentRow;
  LayoutFlag flags;
  int32_t length;
  bool operator==(const RowFacts&) const = default;
};

std::vector<RowFacts> FactsOf(const ElementTable& table) {
  std::vector<RowFacts> facts;
  for (int32_t row = 0; row < table.elementCount; ++row) {
    const ElementEntry& entry = table.elementRows[size_t(row)];
    facts.push_back({entry.element.Get(), entry.parentRow, entry.flags, table.elementTextInfo[size_t(row)].length});
  }
  return facts;
}

// The element texts that the engine's one walk of the page gives are those that walking each
// element for itself gives: the same tables, and every row's text located at the same ends.
TEST_P(CorpusTest, ElementTextsOfTheOneWalkAreThoseOfWalkingEachElement) {
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(GetParam()));
  ASSERT_TRUE(opened.ok) << opened.error;
  for (const html::OpenedDocument& document : opened.page.documents) {
    SCOPED_TRACE(document.relativePath);
    ComponentState kept;
    ComponentState walking;
    StructuredJob job(kept);
    StructuredJob walked(walking);
    walked.locateByWalking = true;
    for (StructuredJob* each : {&job, &walked}) {
      ComPtr<IHTMLElementCollection> all;
      ASSERT_EQ(document.document->get_all(all.Out()), S_OK);
      ASSERT_TRUE(BuildElementTable(*each, all.Get()));
    }
    ASSERT_EQ(FactsOf(job.table), FactsOf(walked.table));
    GroupBlocks(job);
    GroupBlocks(walked);
    ASSERT_EQ(FactsOf(job.table), FactsOf(walked.table));
    for (int32_t row = 0; row < job.table.elementCount; ++row) {
      const bool found = LocateElementText(job, row, nullptr, nullptr);
      ASSERT_EQ(found, LocateElementText(walked, row, nullptr, nullptr)) << row;
      if (!found) continue;
      const ElementEntry& entry = job.table.elementRows[size_t(row)];
      const ElementEntry& other = walked.table.elementRows[size_t(row)];
      ASSERT_EQ(entry.text.Str(), other.text.Str()) << row;
      ASSERT_EQ(job.table.elementTextInfo[size_t(row)].length, walked.table.elementTextInfo[size_t(row)].length);
      for (const char* how : {"StartToStart", "EndToEnd"}) {
        LONG order = 9;
        ASSERT_EQ(entry.range->compareEndPoints(Bstr(how).Get(), other.range.Get(), &order), S_OK);
        ASSERT_EQ(order, 0) << row << " " << how;
      }
      for (ElementEntry* located : {&job.table.elementRows[size_t(row)], &walked.table.elementRows[size_t(row)]}) {
        located->range.Reset();
        located->text.Reset();
      }
    }
    DestroyElementTable(job.table);
    DestroyElementTable(walked.table);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusTest, ::testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

}  // namespace
