/*
 * Converts between GUID values and their 38-character braced text. ParseGuid checks the length,
 * braces and dashes first, so ReadHex can index fixed positions without bounds checks of its own.
 */
#include "platform/guid.h"

#include <cstdio>

#include "platform/ascii.h"

namespace {

bool ReadHex(std::string_view text, size_t at, size_t digits, uint64_t& value) {
  value = 0;
  for (size_t k = 0; k < digits; ++k) {
    int d = AsciiHexValue(text[at + k]);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

std::optional<GUID> ParseGuid(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
  GUID guid{};
  uint64_t value = 0;
  if (!ReadHex(text, 1, 8, value)) return std::nullopt;
  guid.Data1 = static_cast<uint32_t>(value);
  if (!ReadHex(text, 10, 4, value)) return std::nullopt;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 15, 4, value)) return std::nullopt;
  guid.Data3 = static_cast<uint16_t>(value);
  // Offset 24 holds the last dash, so the first two bytes start at 20 and 22 and the other six at
  // 25 to 35.
  const size_t byteStarts[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int k = 0; k < 8; ++k) {
    if (!ReadHex(text, byteStarts[k], 2, value)) return std::nullopt;
    guid.Data4[k] = static_cast<uint8_t>(value);
  }
  return guid;
}

std::string FormatGuid(REFGUID guid) {
  // The text takes 38 characters and its NUL one more, so 39 of the 40 bytes are used.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return buffer;
}
