// Writing a translated sub-block back into the document through text ranges: every segment's
// element gets the slice of the translation that its result run points to, the text between
// formatted elements gets the translated text between their slices, and formatted elements
// that the translation reorders are exchanged by their outer HTML.
//
// Reads job.segmentTable (segments, sourceRuns, resultRuns, translatedText); the element rows'
// `range` and `text` it locates are released and nulled again before each operation returns.
// A segment's `text` field holds an element's outer HTML only during an exchange.
#pragma once

#include "structured/element_table.h"

// Fits the result runs first (structured/result_runs.h); every segment is written after its
// child segments.
void WriteBackSubBlock(StructuredJob& job, int32_t k);

// Writes `text` over `range` (borrowed) but leaves in place every element inside it whose text
// is blanks only by the modes' blank rule (jobs/trim_blank.h): such an element has no row
// and no segment, yet the ranges count its characters, so a plain put_text would take it away
// or empty it. The text goes before the first such element; the parts after it are emptied.
void PutTextAroundBlankElements(IHTMLTxtRange* range, const Bstr& text);

// Scrolls the input document's element at `sourceIndex` (when inAll is held) and the written
// range of the translated document into view. `range` is borrowed.
void RevealRange(ComponentState& state, IHTMLTxtRange* range, int32_t sourceIndex);
