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
  if (U_FAILURE(error)) length = 0;
  out.resize(base + static_cast<size_t>(length));
}

std::u16string Utf8To16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8To16(utf8, out);
  return out;
}

std::string Utf16To8(std::u16string_view utf16) {
  std::string out;
  if (utf16.empty()) return out;
  out.resize(utf16.size() * 3);
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(utf16.data()),
                     static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) length = 0;
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace html
