// The blank rule both modes share, and trimming by it.
//
//   if (!TrimBlank(text)) return;  // nothing but blanks: left as it was
//
// The functions work on the caller's string; TrimBlank replaces it with its own trimmed copy.
#pragma once

#include "platform/bstr.h"

// A UTF-16 unit is blank when it is below 33 or equal to 160.
inline bool IsBlankUnit(char16_t unit) { return unit < 33 || unit == 160; }
// Whether `text` (looked at up to its first NUL) holds a unit that is not blank.
bool HasNonBlank(const Bstr& text);
// Trims blanks from both ends of `text` (looked at up to its first NUL). False, with the text
// left as it was, when it is empty or all blank; true otherwise (also when the shorter copy
// could not be allocated and the text stayed untrimmed).
bool TrimBlank(Bstr& text);
