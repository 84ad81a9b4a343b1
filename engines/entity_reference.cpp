#include "engines/entity_reference.h"

namespace engines {
namespace {

bool IsAsciiLetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
bool IsHexDigit(char16_t unit) { return IsDigit(unit) || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F'); }

}  // namespace

size_t EntityReferenceLength(std::u16string_view text, size_t at) {
  if (at >= text.size() || text[at] != u'&') return 0;
  size_t i = at + 1;
  if (i < text.size() && text[i] == u'#') {
    ++i;
    bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex) ++i;
    size_t digits = i;
    while (i < text.size() && (hex ? IsHexDigit(text[i]) : IsDigit(text[i]))) ++i;
    if (i == digits) return 0;
  } else {
    if (i >= text.size() || !IsAsciiLetter(text[i])) return 0;
    while (i < text.size() && (IsAsciiLetter(text[i]) || IsDigit(text[i]))) ++i;
  }
  if (i >= text.size() || text[i] != u';') return 0;
  return i + 1 - at;
}

}  // namespace engines
