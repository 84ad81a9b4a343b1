// Pieces shared by the phase-3 tests: a page parsed from a small HTML string with its element
// table built and grouped (phases 1 and 2), row look-ups by id, and whole structured runs.
#pragma once

#include <string>
#include <vector>

#include "structured/element_table.h"
#include "tests/support/com_environment.h"

namespace blocktest {

// A component state over a parsed page, and a structured job whose table holds the page's rows
// after phases 1 and 2. The tables are released with the fixture.
class BlockPage {
 public:
  // `engine` may be null; it is held by the state.
  BlockPage(const std::string& html, ITranslationEngine* engine);
  ~BlockPage();
  BlockPage(const BlockPage&) = delete;
  BlockPage& operator=(const BlockPage&) = delete;

  ComponentState state;
  ComPtr<IHTMLDocument2> document;
  StructuredJob job{state};
  bool built = false;

  // The row of the element whose id attribute is `id`, or -1.
  int32_t RowOf(const std::string& id) const;
  std::string Body() const;
};

// Runs all three structured phases over `document` (as outDocument) with `engine`.
void RunStructured(ComponentState& state, IHTMLDocument2* document, ITranslationEngine* engine);

// The source runs of a segment table, as "start+length^parent/childCount" (with "s10" for a
// style), separated by blanks.
std::string RunsOf(const SegmentTable& segments);

}  // namespace blocktest
