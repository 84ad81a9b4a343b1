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

// Whether every kept run's slice of the translation is no shorter than that run's source text
// (blanks at either end aside). An answer that puts a kept part where its element cannot go
// (outside the part around it, say) has had it cut down to fit the tree: writing it would show
// the kept text twice or write over it, so the sub-block keeps its source instead. What the
// slice holds does not matter otherwise (a mark an engine adds, a changed case): the
// write-back leaves kept text alone. Reads segment 0's text, the runs and translatedText.
bool KeptRunsHoldTheirText(const SegmentTable& segmentTable);

// Whether segment s is a kept element's run.
inline bool IsKeptSegment(const SegmentTable& segmentTable, int32_t s) {
  return s > 0 && (segmentTable.sourceRuns[size_t(s)].style & kRunStyleKeep) != 0;
}
