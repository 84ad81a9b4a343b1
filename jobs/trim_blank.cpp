/*
 * Finds the non-blank span by scanning inward from both ends, copying only when something is cut.
 */
#include "jobs/trim_blank.h"

bool HasNonBlank(const Bstr& text) {
  const UINT length = TextLength(text.Get());
  for (UINT i = 0; i < length; ++i) {
    if (!IsBlankUnit(text.Get()[i])) return true;
  }
  return false;
}

bool TrimBlank(Bstr& text) {
  const OLECHAR* units = text.Get();
  const UINT n = TextLength(units);
  UINT first = 0;
  while (first < n && IsBlankUnit(units[first])) ++first;
  if (first == n) return false;  // empty or all blank: left as it was
  // Needs no lower bound: units[first] is not blank, so the scan stops there at the latest.
  UINT last = n - 1;
  while (IsBlankUnit(units[last])) --last;
  if (first > 0 || last < n - 1) {
    // For " a b ", first = 1 and last = 3, so 3 units are copied.
    BSTR trimmed = SysAllocStringLen(units + first, last - first + 1);
    if (trimmed) text = Bstr::Attach(trimmed);
  }
  return true;
}
