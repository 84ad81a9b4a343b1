// Elements that keep their text inside a structured block (jobs/translate_rules.h): such an
// element travels to the engine as a run with the keep style (outside/engine.h), and the
// write-back leaves its content alone wherever the translation places it.
//
// Reads and changes job.segmentTable after CollectInnerSegments; never touches the document.
#pragma once

#include <cstdint>

#include "structured/element_table.h"
#include "structured/sub_block.h"

// Whether the row's element keeps its text. False whenever the extensions keep no elements.
bool RowKeepsText(const StructuredJob& job, int32_t row);

enum class KeptParts {
  None,      // nothing of the sub-block keeps its text: sent as it is
  Marked,    // kept elements are marked runs; send
  OnlyKept,  // nothing outside kept elements is worth translating: do not send
  Unsafe,    // a kept element has no run of its own that the write-back would leave alone
};

// Marks the runs of kept elements with the keep style, drops the segments inside them (a kept
// element is written as one piece) and links the runs again. `row` is the block row, `bounds`
// those of the sub-block collected.
KeptParts MarkKeptSegments(StructuredJob& job, int32_t row, const SubBlockBounds& bounds);

// Whether segment s is a kept element's run.
inline bool IsKeptSegment(const SegmentTable& segmentTable, int32_t s) {
  return s > 0 && (segmentTable.sourceRuns[size_t(s)].style & kRunStyleKeep) != 0;
}
