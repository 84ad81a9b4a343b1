// Texts translated one element at a time with a plain engine call: titles, alt texts, input
// values, buttons, text areas, the document title, selection lists, preformatted texts and the
// located text of leaf rows.
//
// Strings given back through a Bstr& belong to the caller. A row's `range` lent by
// GetLeafText / TranslatePreformatted is released by TranslateLeafRow before it returns.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "structured/element_table.h"

// Longest text that goes to the engine in one call.
constexpr int32_t kPlainCallLimit = 32000;

// True when the engine was called (`translation` is whatever it gave, null included), false when
// there is no engine (`translation` null).
bool TranslatePlain(ComponentState& state, const Bstr& text, Bstr& translation);
// True = done (also with nothing to translate), false = failed, which ends the row translation.
bool TranslateLeafRow(StructuredJob& job, int32_t row);
// True when `text` holds a text with a non-blank character; false with `text` null otherwise.
bool GetLeafText(StructuredJob& job, int32_t row, Bstr& text);
void PutLeafText(StructuredJob& job, int32_t row, const Bstr& translation);
// `list` is borrowed. False only when there is no engine.
bool TranslateSelectOptions(ComponentState& state, IHTMLSelectElement* list);
// False only when there is no engine.
bool TranslatePreformatted(StructuredJob& job, int32_t row);

// Where a text longer than the call limit is cut: the lengths of its portions, in order. Each
// portion but the last ends with ".\r\n" where its window holds one, otherwise at the window's
// last line end, otherwise at the window's end (moved back one unit rather than split a
// surrogate pair).
std::vector<int32_t> CutPreformattedText(std::u16string_view text, int32_t limit = kPlainCallLimit);
