/*
 * Builds, measures and frees length-prefixed UTF-16 strings, and converts between UTF-8 and
 * UTF-16. The string allocations meet in SysAllocStringLen, which returns a pointer just past a
 * Header; SysFreeString and SysStringByteLen step back by the same size, so the three must agree
 * on the layout. The converters work on standard strings and replace malformed input instead of
 * failing.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

struct Header {
  uint32_t byteLength;
};

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Keeps header, text and terminator within 32 bits: (4294967295 - 4 - 2) / 2 accepts at most
  // 2147483644 units.
  if (length > (std::numeric_limits<uint32_t>::max() - sizeof(Header) - 2) / 2) return nullptr;
  size_t bytes = sizeof(Header) + size_t(length) * sizeof(OLECHAR) + sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return nullptr;
  // The prefix counts text bytes without the terminator: three units store 6 in a block of 4 + 6 +
  // 2 = 12 bytes.
  Header header{length * uint32_t(sizeof(OLECHAR))};
  std::memcpy(block, &header, sizeof header);
  auto* characters = reinterpret_cast<OLECHAR*>(block + sizeof(Header));
  if (text)
    std::memcpy(characters, text, size_t(length) * sizeof(OLECHAR));
  else
    std::memset(characters, 0, size_t(length) * sizeof(OLECHAR));
  characters[length] = 0;
  return characters;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  // Stops at the first NUL, whereas SysAllocStringLen keeps NULs inside the given length.
  return SysAllocStringLen(text, TextLength(text));
}

void SysFreeString(BSTR text) {
  if (!text) return;
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(Header));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  Header header;
  std::memcpy(&header, reinterpret_cast<unsigned char*>(text) - sizeof(Header), sizeof header);
  return header.byteLength;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

UINT TextLength(const OLECHAR* text) {
  if (!text) return 0;
  UINT n = 0;
  while (text[n]) ++n;
  return n;
}

HRESULT GiveBstr(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

Bstr::Bstr(std::u16string_view text) : text_(SysAllocStringLen(text.data(), UINT(text.size()))) {}

Bstr::Bstr(const char* utf8) {
  // The temporary UTF-16 string lives until the end of the statement, after its text has been
  // copied. Null input leaves the holder null.
  if (utf8) *this = Bstr(std::u16string_view(Utf8ToUtf16(utf8)));
}

// Copies by stored length, so embedded NULs survive, and a null source stays null rather than
// becoming an empty string.
Bstr::Bstr(const Bstr& other) : text_(other.text_ ? SysAllocStringLen(other.text_, other.Length()) : nullptr) {}

std::string Bstr::Utf8() const { return Utf16ToUtf8(View()); }

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // C0, C1 and F5 upwards cannot start valid UTF-8, and a stray continuation byte is no lead
    // either; all give -1.
    int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    // The mask keeps the lead byte's payload bits. E2 82 AC: extra is 2, the mask 0x0F leaves 2,
    // and the loop makes 0x82, then 0x20AC.
    uint32_t code = extra > 0 ? (c & (0x3F >> extra)) : 0;
    bool ok = extra > 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + size_t(k) >= text.size()) {
        ok = false;
        break;
      }
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (d & 0x3F);
    }
    // Rejects overlong forms, surrogates and values above U+10FFFF. Two-byte forms need no test,
    // since a lead of C2 or more already gives at least 0x80.
    if (ok && ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
               (extra == 3 && (code < 0x10000 || code > 0x10FFFF))))
      ok = false;
    if (!ok) {
      // One replacement character per invalid lead byte; the scan resumes right after it.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 becomes 0xF600 here, which splits into D83D and DE00.
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
    i += size_t(extra) + 1;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    // Only a high surrogate directly followed by a low one is combined, and the extra increment
    // skips the second unit. An unpaired one becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}
