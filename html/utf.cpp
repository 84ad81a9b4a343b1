/*
 * Converts text between UTF-8 and UTF-16, putting U+FFFD in place of malformed input instead of
 * reporting an error. Towards UTF-16, pure ASCII is widened directly and anything else goes
 * through ICU. Towards UTF-8, one pass measures the output and a second writes it.
 */
#include "html/utf.h"

#include <unicode/ustring.h>

namespace html {

void AppendUtf8To16(std::string_view utf8, std::u16string& out) {
  if (utf8.empty()) return;
  size_t base = out.size();
  // ASCII needs no converter.
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  size_t ascii = 0;
  while (ascii < size && bytes[ascii] < 0x80) ++ascii;
  // One non-ASCII byte sends the whole input to ICU, its ASCII start included.
  if (ascii == size) {
    out.resize(base + size);
    char16_t* target = out.data() + base;
    for (size_t i = 0; i < size; ++i) target[i] = bytes[i];
    return;
  }
  // UTF-16 never needs more units than UTF-8 has bytes.
  out.resize(base + utf8.size());
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data() + base), static_cast<int32_t>(utf8.size()), &length,
                       utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &error);
  // On failure the resize below restores the old length, so earlier text in out survives. A result
  // that fills the buffer exactly gives only a missing-terminator warning, which is not a failure.
  if (U_FAILURE(error)) length = 0;
  out.resize(base + static_cast<size_t>(length));
}

std::u16string Utf8To16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8To16(utf8, out);
  return out;
}

// Encoded here rather than by ICU, whose 32-bit lengths cannot hold the text of a large document.
std::string Utf16To8(std::u16string_view utf16) {
  std::string out;
  // This count must match the second pass branch for branch, since put writes without a bounds
  // check. A lone surrogate counts three bytes, the size of U+FFFD.
  size_t size = 0;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char16_t unit = utf16[i];
    if (unit < 0x80)
      size += 1;
    else if (unit < 0x800)
      size += 2;
    else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
             utf16[i + 1] <= 0xDFFF) {
      size += 4;
      ++i;
    } else
      size += 3;
  }
  out.resize(size);
  char* target = out.data();
  auto put = [&](unsigned value) { *target++ = static_cast<char>(value); };
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (code >= 0xD800 && code <= 0xDFFF) {
      if (code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
        code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        code = 0xFFFD;  // a lone surrogate
      }
    }
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | (code >> 6));
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace html
