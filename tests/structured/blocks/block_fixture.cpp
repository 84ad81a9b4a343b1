/*
 * Prepares parsed pages for the structured tests, either stopped after grouping or taken through
 * all phases. BlockPage parses, builds the element table and groups its blocks, and sets built
 * only when the table was made, so tests check that flag before using rows. RunStructured leaves
 * its result in the document, and RunsOf turns a segment table into a short string to compare.
 */
#include "tests/structured/blocks/block_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "structured/block_grouping.h"
#include "structured/structured_phases.h"
#include "tests/support/html_fixture.h"

namespace blocktest {

BlockPage::BlockPage(const std::string& html, ITranslationEngine* engine) {
  document = orvtest::ParseHtml(html);
  if (!document) return;
  state.engine = ComPtr<ITranslationEngine>(engine);
  state.outDocument = document;
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(document->get_all(all.Out())) || !all) return;
  built = BuildElementTable(job, all.Get());
  if (built) GroupBlocks(job);
}

BlockPage::~BlockPage() {
  // Segment rows are released and dropped first, while the element table still exists.
  for (SegmentEntry& segment : job.segmentTable.segments) ReleaseRow(segment);
  job.segmentTable = SegmentTable();
  DestroyElementTable(job.table);
}

int32_t BlockPage::RowOf(const std::string& id) const {
  for (int32_t row = 0; row < job.table.elementCount; ++row) {
    IHTMLElement* element = job.table.elementRows[row].element.Get();
    Bstr value;
    if (element && SUCCEEDED(element->getAttribute(Bstr(u"id").Get(), value.Out())) && value.Utf8() == id) return row;
  }
  return -1;
}

std::string BlockPage::Body() const { return orvtest::BodyInnerHtml(document.Get()); }

void RunStructured(ComponentState& state, IHTMLDocument2* document, ITranslationEngine* engine) {
  state.engine = ComPtr<ITranslationEngine>(engine);
  state.outDocument = ComPtr<IHTMLDocument2>(document);
  ComPtr<IHTMLElementCollection> all;
  // ASSERT_TRUE returns from this function only; the calling test goes on with an untranslated
  // document.
  ASSERT_TRUE(SUCCEEDED(document->get_all(all.Out())) && all);
  RunStructuredPhases(state, all.Get());
}

std::string RunsOf(const SegmentTable& segments) {
  std::ostringstream out;
  for (int32_t i = 0; i < segments.segmentCount; ++i) {
    const FormatRunInfo& run = segments.sourceRuns[i];
    if (i > 0) out << " ";
    out << run.start << "+" << run.length << "^" << run.parent << "/" << run.childCount;
    if (run.style != 0) out << "s" << run.style;
  }
  return out.str();
}

}  // namespace blocktest
