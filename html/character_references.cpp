#include "html/character_references.h"

#include <cstdint>

#include "html/named_references.h"
#include "platform/ascii.h"

namespace html {
namespace {

constexpr int kEof = -1;
constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
  }
}

// What a numeric reference stands for: nothing past U+10FFFF, no NUL and no surrogate (U+FFFD for
// those), and the windows-1252 meaning of 0x80-0x9F, which old pages rely on.
char32_t NumericReferenceValue(uint32_t code) {
  static constexpr char16_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  if (code >= 0x80 && code <= 0x9F) return kWindows1252[code - 0x80];
  return code;
}

}  // namespace

size_t ReadCharacterReference(std::u16string_view rest, bool inAttribute, std::u16string& out) {
  const size_t size = rest.size();
  const int c = size > 0 ? rest[0] : kEof;
  if (IsAsciiAlnum(c)) {
    const NamedReference* reference = LongestNamedReference(rest);
    if (reference == nullptr) {
      // The letters and digits that follow are ordinary text of the state we came from.
      out.push_back(u'&');
      return 0;
    }
    const size_t length = reference->name.size();
    if (inAttribute && reference->name.back() != ';') {
      // "&copy=..." in a URL's query stays as written.
      const int after = length < size ? rest[length] : kEof;
      if (after == '=' || IsAsciiAlnum(after)) {
        out.push_back(u'&');
        out.append(rest.substr(0, length));
        return length;
      }
    }
    AppendUtf16(out, reference->first);
    if (reference->second != 0) AppendUtf16(out, reference->second);
    return length;
  }
  if (c != '#') {
    out.push_back(u'&');
    return 0;
  }
  size_t p = 1;
  const bool hex = p < size && (rest[p] == 'x' || rest[p] == 'X');
  if (hex) ++p;
  const size_t digits = p;
  uint32_t code = 0;
  if (hex) {
    for (; p < size && IsAsciiHexDigit(rest[p]); ++p) {
      code = code * 16 + AsciiHexValue(rest[p]);
      if (code > 0x10FFFF) code = 0x110000;  // stays out of range however many digits follow
    }
  } else {
    for (; p < size && IsAsciiDigit(rest[p]); ++p) {
      code = code * 10 + (rest[p] - '0');
      if (code > 0x10FFFF) code = 0x110000;
    }
  }
  if (p == digits) {
    // "&#" or "&#x" without digits is text.
    out.push_back(u'&');
    out.append(rest.substr(0, p));
    return p;
  }
  if (p < size && rest[p] == ';') ++p;
  AppendUtf16(out, NumericReferenceValue(code));
  return p;
}

}  // namespace html
