// Locating an element's visible text, without leading and trailing blanks, as a range of the
// body together with the text and its length.
#pragma once

#include "structured/element_table.h"

// Whether the row form wants the text besides the range.
enum class LocatedText : uint8_t { WithText, RangeOnly };

// With row >= 0: on success the row's `range` and `text` hold the located range and text (the
// row owns them; `text` stays null for RangeOnly) and its ElementTextInfo length is refreshed
// (for RangeOnly, only where it is known without reading the text: after a write, a range may be
// placed by its text's edges, and the length is left as it was); on failure the row is unchanged.
// With row -1: `element` is measured and only `*length` is written, on success.
// The answers come from the engine's one walk of the page (IOrvElementTextSpans) where it has
// one that still holds; the measuring form, which the element table asks for every element
// before anything is written, has one made. Elsewhere (a write-back changes the page at every
// step, or job.locateByWalking) each element's text is walked for itself.
bool LocateElementText(StructuredJob& job, int32_t row, IHTMLElement* element, int32_t* length,
                       LocatedText wanted = LocatedText::WithText);

// Narrows `range` (held by the caller) to its text without blanks at either end. True: `range`
// covers exactly `text` (it may now hold a different range object). False: `text` is null and
// `range` still holds the caller's range, possibly with moved ends.
bool NarrowRangeToText(StructuredJob& job, ComPtr<IHTMLTxtRange>& range, Bstr& text);
bool FindTrimmedText(StructuredJob& job, ComPtr<IHTMLTxtRange>& range, Bstr& text);
// Which end of a range or text an edge step looks at.
enum class TextEdge { Start, End };
// Moves `edge` of `range` inwards one character at a time until the unit there is not blank.
// True with `text` the range's text then; false with `text` null when the range ran empty or
// would not move.
bool ShrinkRangeEdge(TextEdge edge, ComPtr<IHTMLTxtRange>& range, Bstr& text);
// Whether the unit at `edge` of `text` is not blank; false for an empty or null text.
bool EdgeIsNonBlank(TextEdge edge, const Bstr& text);
