// Which rows kept their source text because the engine did not translate it (a failed call,
// an answer that left it so, an answer the write-back refuses), so
// that the page can say their language (jobs/page_language.h).
//
// A row is marked when at least one text of its subtree kept its source and none was
// translated; of such rows, only the outermost. Only the texts of the page count (located
// texts, sub-blocks, control contents, preformatted texts), not titles or alt texts: an
// attribute's language is the element's, and it does not decide it. Nothing is noted unless
// the page is to say its languages.
//
// Keeps its notes in job.textOutcomes, one per row of the element table.
#pragma once

#include <cstdint>

#include "jobs/page_language.h"
#include "structured/element_table.h"

// The language the translation `answer` of `source` is in (jobs/page_language.h).
AnswerLanguage LanguageOfText(const Bstr& source, const Bstr& answer);

// Notes the language the text of `row` is in now.
void NoteRowText(StructuredJob& job, int32_t row, AnswerLanguage language);
// The same for the text of the sub-block being written: the block row and the rows of its
// segments but the kept ones.
void NoteSubBlockText(StructuredJob& job, int32_t blockRow, AnswerLanguage language);

// Gives the outermost rows whose texts all kept their source the source's language. Called
// once phase 3 is over, with the table still whole.
void MarkRowsThatKeptTheirSource(StructuredJob& job);
