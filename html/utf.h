// Fast UTF-8 / UTF-16 conversion for whole pages (ICU's converters); invalid input becomes
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace html {

std::u16string Utf8To16(std::string_view utf8);
std::string Utf16To8(std::u16string_view utf16);
void AppendUtf8To16(std::string_view utf8, std::u16string& out);

}  // namespace html
