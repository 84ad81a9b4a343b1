/*
 * Recognises an entity reference by its form alone: a name is not looked up, and a number is not
 * checked for its value.
 */
#include "engines/entity_reference.h"

#include "platform/ascii.h"

namespace engines {

size_t EntityReferenceLength(std::u16string_view text, size_t at) {
  if (at >= text.size() || text[at] != u'&') return 0;
  size_t i = at + 1;
  if (i < text.size() && text[i] == u'#') {
    ++i;
    bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex) ++i;
    size_t digits = i;
    while (i < text.size() && (hex ? IsAsciiHexDigit(text[i]) : IsAsciiDigit(text[i]))) ++i;
    if (i == digits) return 0;
  } else {
    if (i >= text.size() || !IsAsciiAlpha(text[i])) return 0;
    while (i < text.size() && IsAsciiAlnum(text[i])) ++i;
  }
  if (i >= text.size() || text[i] != u';') return 0;
  // For "&#xE9;" at 0, i stops on the semicolon at 5, which gives 6.
  return i + 1 - at;
}

}  // namespace engines
