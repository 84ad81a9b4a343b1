// Opening a page from arbitrary bytes (charset detection, parsing, frames), saving it, and
// opening the saved page again. A finding is a crash, a sanitizer report, a hang, a saved page
// that is not UTF-8 or does not open again, or one that loses its text when opened again.
// (Saving is not required to be a fixed point: HTML's own serialization does not promise that
// for every tree, for example a script holding "<!--" or a FORM the parser closed early.)
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "html/page_io.h"
#include "platform/bstr.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Charsets a caller may impose; the first byte of the input picks one (most pick none).
const char* const kCharsets[] = {"windows-1252", "iso-8859-7", "shift_jis", "utf-16le", "koi8-r", "no-such-charset"};

bool IsUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    uint32_t code = lead;
    if (lead >= 0xC2 && lead <= 0xDF)
      extra = 1, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
      extra = 2, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
      extra = 3, code = lead & 0x07;
    else if (lead >= 0x80)
      return false;
    if (i + extra >= bytes.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

const std::string kReplacement = "\xEF\xBF\xBD";

// The page without U+FFFD and without the characters a parser may replace by it (controls,
// noncharacters): two pages that differ only there differ by replaced characters.
std::string WithoutReplaceable(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  std::u16string kept;
  for (char16_t c : text) {
    const bool control = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\f') || (c >= 0x7F && c <= 0x9F);
    const bool nonCharacter = (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF || c == 0xFFFD;
    if (!control && !nonCharacter) kept += c;
  }
  return Utf16ToUtf8(kept);
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The page's frames may name itself under a second name, so that frame loading, its cycle
  // check and its depth limit run on fuzzed input too; nothing is read from the disk.
  const std::map<std::string, std::string> files = {{"frame.html", bytes}};
  html::LoadOptions options;
  options.files = &files;
  if (size > 0 && data[0] % 16 < std::size(kCharsets)) options.charset = kCharsets[data[0] % 16];

  html::OpenResult opened = html::OpenPageBytes(bytes, "page.html", options);
  if (!opened.ok) return 0;
  FUZZ_CHECK(opened.page.top, "an opened page has a document");
  const std::string saved = html::SerializeDocument(opened.page.top.Get());

  html::LoadOptions plain;
  const std::map<std::string, std::string> none;
  plain.files = &none;
  html::OpenResult again = html::OpenPageBytes(saved, "saved.html", plain);
  FUZZ_CHECK(again.ok, "the saved page opens again: " + again.error);
  FUZZ_CHECK(IsUtf8(saved), "the saved page is not UTF-8");
  // No character of the saved page turns into U+FFFD when it is opened again. (Where the tree
  // itself changes on reopening, as HTML allows, the pages are not compared.)
  const std::string savedAgain = html::SerializeDocument(again.page.top.Get());
  if (savedAgain != saved && Count(savedAgain, kReplacement) > Count(saved, kReplacement)) {
    FUZZ_CHECK(WithoutReplaceable(savedAgain) != WithoutReplaceable(saved),
               "opening the saved page replaced characters:\n--- saved\n" + saved + "\n--- reopened\n" + savedAgain);
  }
  return 0;
}
