// A BUTTON that holds elements (an icon, a bold word) is translated as a block of its own, with
// its formatted runs, through text ranges of the button itself: its markup stays where it is
// and every element gets its own slice of the translation. A button that holds only text is a
// leaf text (element_level_texts.h).
#pragma once

#include "structured/element_table.h"

// True when `button` (borrowed) has element children.
bool HoldsElements(IHTMLElement* button);

// Translates the button of `row` (a Button row of job.table) as a block. True = done (also with
// nothing to translate), false = an engine call failed, and nothing of the button changed.
// Sends no progress event and leaves job.table and job.segmentTable as they were.
bool TranslateButtonBlock(StructuredJob& job, int32_t row);
