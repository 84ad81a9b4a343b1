// Identifiers and glossary terms inside a structured text (jobs/kept_text.h) travel to the engine
// as kept runs of their own, so that the engine still sees the whole sentence and orders it
// around them; each comes back holding its own text (a term with a target, the target's), and
// the write-back sees a translation with those texts in place and nothing more to write.
//
// Uses job.segmentTable as TranslateWithRuns does and leaves it as that leaves it.
#pragma once

#include "structured/element_table.h"

// What became of a call.
enum class KeptTextCall {
  Failed,    // the engine call failed
  Refused,   // the answer put two kept runs over one another: the text keeps its source
  Answered,  // translatedText and resultRuns hold the answer, as TranslateWithRuns gives them
};

// Sends segment 0's text with the sub-block's runs and a kept run for every kept span that lies
// inside one run and outside the kept elements' runs; spans that cross a run's edge or hold a
// formatted part go as ordinary text. Without such spans, the call is TranslateWithRuns's.
KeptTextCall TranslateWithKeptText(StructuredJob& job);

// A text translated by itself (a leaf row's): with kept spans, as one run with the kept runs
// inside it; without, a plain call. `translation` is null when the engine gave nothing or the
// answer was refused. False only when the call failed (no engine). The segment table must be
// empty; it is left empty.
bool TranslateTextKeepingText(StructuredJob& job, const Bstr& text, Bstr& translation);
