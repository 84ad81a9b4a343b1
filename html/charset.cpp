/*
 * Chooses a charset for a page's bytes and decodes them to UTF-16. DecodePage tries its candidates
 * from the strongest evidence to the weakest, and a candidate that fails to decode gives way to
 * the next, down to a last step that needs no converter. Labels, whether from the caller or found
 * by the small scanners for XML declarations, header lines and meta tags, pass through
 * CanonicalCharset, which turns them into a name of the table. Decode accepts just those names and
 * "replacement", compared exactly, so a raw label must not be handed to it. Nothing is kept
 * between calls: the tables are constant and the results go back by value.
 */
#include "html/charset.h"

#include "html/utf.h"
#include "platform/ascii.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace html {

namespace {

// The web's encodings and every label that names each, as browsers know them; no other label is
// accepted (UTF-7, EBCDIC, UTF-32 and the like are refused: browsers never decode pages so).
// `converter` is ICU's name for it; empty where the decoding is done here.
struct WebEncoding {
  // The canonical spelling: CanonicalCharset returns it, and FindEncoding and Decode compare it
  // with regard to case, so "utf-8" would not be found here.
  std::string_view name;
  std::string_view converter;
  // Must be in lower case, because the label looked up has been lowered and is then compared byte
  // for byte.
  std::string_view labels;  // separated by blanks
};

// Searched from the front, so the first row holding a label wins. A row with an empty converter
// goes to DecodeSingleByte, which knows just the two such rows here; another one would be decoded
// with the ISO-8859-16 table.
constexpr WebEncoding kWebEncodings[] = {
    {"UTF-8", "UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "ibm-866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "", "iso-8859-16"},
    {"KOI8-R", "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {"windows-1255", "windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "windows-936", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030", "gb18030"},
    {"Big5", "Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "windows-31j", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "windows-949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"UTF-16BE", "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "", "x-user-defined"},
};

// Labels of the replacement encoding: old stateful encodings whose shift sequences can smuggle
// markup past a reader that does not know them, so browsers decode a page labelled with one as a
// single U+FFFD (nothing for an empty page). So do we: its markup is never read.
constexpr std::string_view kReplacementLabels =
    "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement";
// This name has no row in kWebEncodings, so CanonicalCharset and Decode both test for it before
// they search the table.
constexpr std::string_view kReplacement = "replacement";

// Matches whole words, not parts of them: "utf" is not found in "utf-8 utf8".
bool HasLabel(std::string_view labels, std::string_view label) {
  size_t start = 0;
  while (start < labels.size()) {
    size_t end = labels.find(' ', start);
    // The last word has no blank after it; it ends with the list, and `start` then passes the size
    // and ends the loop.
    if (end == std::string_view::npos) end = labels.size();
    if (labels.substr(start, end - start) == label) return true;
    start = end + 1;
  }
  return false;
}

// Takes a canonical name, not a label. The pointer is into the constant table, so it stays valid
// and is not to be freed; null means there is no such row.
const WebEncoding* FindEncoding(std::string_view name) {
  for (const WebEncoding& encoding : kWebEncodings) {
    if (encoding.name == name) return &encoding;
  }
  return nullptr;
}

// Text of nothing but whitespace gives an empty string: the first loop stops at `end`, and the
// second cannot go below `begin`.
std::string LowerTrimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsAsciiWhitespace(text[begin])) ++begin;
  while (end > begin && IsAsciiWhitespace(text[end - 1])) --end;
  return AsciiLowered(text.substr(begin, end - begin));
}

// The bound is tested first because substr throws when `at` is past the end; `at` equal to the
// size is allowed and compares against empty text.
bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view prefix) {
  return at <= text.size() && StartsWithIgnoringAsciiCase(text.substr(at), prefix);
}

// The value after "charset=" in a content attribute, as the HTML standard extracts it.
std::string CharsetFromContent(std::string_view content) {
  size_t position = 0;
  while (true) {
    size_t found = std::string_view::npos;
    // Written as a sum so that content shorter than seven characters ends the loop at once; size()
    // - 7 would wrap around.
    for (size_t i = position; i + 7 <= content.size(); ++i) {
      if (StartsWithIgnoringCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return {};
    size_t i = found + 7;
    while (i < content.size() && IsAsciiWhitespace(content[i])) ++i;
    if (i >= content.size() || content[i] != '=') {
      // A "charset" without '=' is not the parameter, so the search resumes behind it. In
      // "charset; charset=utf-8" the word at 0 is followed by ';', the search restarts at 7 and
      // finds the one at 9.
      position = found + 7;
      continue;
    }
    ++i;
    while (i < content.size() && IsAsciiWhitespace(content[i])) ++i;
    if (i >= content.size()) return {};
    char quote = content[i];
    if (quote == '"' || quote == '\'') {
      size_t close = content.find(quote, i + 1);
      // An opening quote without its partner gives no charset at all, rather than the rest of the
      // text.
      if (close == std::string_view::npos) return {};
      return std::string(content.substr(i + 1, close - i - 1));
    }
    // An unquoted value ends at whitespace or ';', so "charset=utf-8; x=y" gives "utf-8".
    size_t end = i;
    while (end < content.size() && !IsAsciiWhitespace(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(i, end - i));
  }
}

// One object serves a whole tag: ReadAttribute clears and refills it on each attribute. The name
// is lowered for comparing; the value stays as written.
struct TagAttribute {
  std::string name;
  std::string value;
};

// Reads one attribute of a tag at `i`, as the standard's prescan does; false at the tag's end.
bool ReadAttribute(std::string_view text, size_t& i, TagAttribute& attribute) {
  while (i < text.size() && (IsAsciiWhitespace(text[i]) || text[i] == '/')) ++i;
  // At the tag's end `i` is left on the '>' (or at or past the end of the text), and MetaPrescan
  // goes on from there.
  if (i >= text.size() || text[i] == '>') return false;
  attribute.name.clear();
  attribute.value.clear();
  while (i < text.size()) {
    char c = text[i];
    // A '=' that comes first belongs to the name: "=x=y" is read as the name "=x" with the value
    // "y".
    if (c == '=' && !attribute.name.empty()) break;
    if (IsAsciiWhitespace(c) || c == '/' || c == '>') break;
    attribute.name.push_back(AsciiLower(c));
    ++i;
  }
  while (i < text.size() && IsAsciiWhitespace(text[i])) ++i;
  // An attribute without '=' has an empty value. The whitespace after it is already skipped, so
  // `i` stands where the next attribute can start.
  if (i >= text.size() || text[i] != '=') return true;
  ++i;
  while (i < text.size() && IsAsciiWhitespace(text[i])) ++i;
  if (i >= text.size()) return true;
  // A quoted value may hold whitespace and '>'; an unquoted one ends at either, while a '/' stays
  // part of it.
  char quote = text[i];
  if (quote == '"' || quote == '\'') {
    size_t close = text.find(quote, i + 1);
    // An unclosed quote takes the rest of the text as its value. `i` then becomes size + 1, which
    // is why the loops and tests on it use < and >= rather than equality.
    if (close == std::string_view::npos) close = text.size();
    attribute.value = std::string(text.substr(i + 1, close - i - 1));
    i = close + 1;
    return true;
  }
  while (i < text.size() && !IsAsciiWhitespace(text[i]) && text[i] != '>') attribute.value.push_back(text[i++]);
  return true;
}

// Walks the markup from '<' to '<' and returns the first meta label that CanonicalCharset accepts,
// trimmed and lowered but not yet canonical. Every branch moves `i` forward, so the walk ends.
std::string MetaPrescan(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) return {};
    i = lt;
    // Comments are skipped whole, so a meta tag inside one does not count; an unclosed comment
    // ends the search. compare clips its range at the end of the text, so a '<' among the last
    // characters does no harm.
    if (text.compare(i, 4, "<!--") == 0) {
      size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) return {};
      i = close + 3;
      continue;
    }
    // The character after the name must be there and end it; otherwise "<metadata" would pass as a
    // meta tag. Such a tag is handled below like any other.
    if (StartsWithIgnoringCase(text, i, "<meta") && i + 5 < text.size() &&
        (IsAsciiWhitespace(text[i + 5]) || text[i + 5] == '/')) {
      i += 5;
      TagAttribute attribute;
      std::string charset;
      std::string content;
      bool httpEquivContentType = false;
      // The attributes are all collected before anything is decided, since http-equiv may stand
      // before or after content. For charset and content the first value that is not empty counts,
      // for http-equiv the last one.
      while (ReadAttribute(text, i, attribute)) {
        if (attribute.name == "charset" && charset.empty())
          charset = LowerTrimmed(attribute.value);
        else if (attribute.name == "content" && content.empty())
          content = attribute.value;
        else if (attribute.name == "http-equiv")
          httpEquivContentType = LowerTrimmed(attribute.value) == "content-type";
      }
      // A label that names no encoding of the web is passed over, and the search goes on.
      if (!charset.empty()) {
        if (!CanonicalCharset(charset, true).empty()) return charset;
        // A charset attribute settles the matter for its tag: even with an unknown label, the
        // tag's content attribute is not consulted.
        continue;
      }
      if (httpEquivContentType) {
        // Without a content attribute this is an empty label, for which CanonicalCharset gives
        // empty, so no separate test is needed.
        std::string fromContent = LowerTrimmed(CharsetFromContent(content));
        if (!CanonicalCharset(fromContent, true).empty()) return fromContent;
      }
      continue;
    }
    // Any other tag: skip its attributes so that a '>' in a value does not end it.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '/' || IsAsciiAlpha(text[j]))) {
      while (j < text.size() && !IsAsciiWhitespace(text[j]) && text[j] != '>') ++j;
      TagAttribute attribute;
      // The body is empty because ReadAttribute itself moves `j`; the attributes read are dropped.
      while (ReadAttribute(text, j, attribute)) {
      }
      i = j + 1;
    } else if (j < text.size() && (text[j] == '!' || text[j] == '?')) {
      // Doctypes and processing instructions have no attributes to step through here; they end at
      // the next '>', quoted or not.
      size_t close = text.find('>', j);
      if (close == std::string_view::npos) return {};
      i = close + 1;
    } else {
      // This '<' starts no tag. Just one character is passed, so in "<<meta charset=utf-8>" the
      // second '<' is still examined.
      i = j;
    }
  }
  return {};
}

std::string XmlDeclarationCharset(std::string_view text) {
  // The declaration must start at the very first byte, in lower case; even a blank before it means
  // there is none.
  if (text.compare(0, 5, "<?xml") != 0) return {};
  size_t close = text.find("?>");
  if (close == std::string_view::npos) return {};
  // Cutting at "?>" keeps the search for "encoding" from finding the word in the page below.
  std::string_view declaration = text.substr(0, close);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t i = at + 8;
  while (i < declaration.size() && IsAsciiWhitespace(declaration[i])) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  while (i < declaration.size() && IsAsciiWhitespace(declaration[i])) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  // Searches for the same quote character that opened the value, so a quote of the other kind does
  // not end it.
  size_t end = declaration.find(declaration[i], i + 1);
  if (end == std::string_view::npos) return {};
  return LowerTrimmed(declaration.substr(i + 1, end - i - 1));
}

// Header lines that some generated pages carry above their markup.
std::string CgiHeaderCharset(std::string_view text) {
  // Only text above the first '<' can be a header; without any '<' the whole text given is
  // searched.
  size_t lt = text.find('<');
  std::string_view head = text.substr(0, lt == std::string_view::npos ? text.size() : lt);
  size_t line = 0;
  while (line < head.size()) {
    size_t end = head.find('\n', line);
    if (end == std::string_view::npos) end = head.size();
    std::string_view current = head.substr(line, end - line);
    size_t start = 0;
    while (start < current.size() && IsAsciiWhitespace(current[start])) ++start;
    if (StartsWithIgnoringCase(current, start, "content-type:")) {
      // 13 is the length of "content-type:". A line without a charset does not end the search; a
      // later line may still give one.
      std::string charset = CharsetFromContent(current.substr(start + 13));
      if (!charset.empty()) return LowerTrimmed(charset);
    }
    line = end + 1;
  }
  return {};
}

// ICU calls this for input it cannot convert. The error it passes in is cleared, as the conversion
// would otherwise stop there, and one U+FFFD is written. If the target is full, ICU keeps the
// character back and reports an overflow, which the loop in Decode handles.
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* arguments, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing
  // Inside this function the name hides the charset name kReplacement declared above.
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(arguments, &kReplacement, 1, 0, error);
}

// Lets unique_ptr close the converter on every way out of Decode, early failures included.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// ISO-8859-16's upper half from A0 (ICU's tables may lack it).
constexpr char16_t kIso885916High[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

// The single-byte encodings decoded here: bytes below 0x80 are ASCII.
void DecodeSingleByte(std::string_view bytes, const std::string& charset, std::u16string& text) {
  text.clear();
  // Each byte gives exactly one UTF-16 unit, so this one reservation is enough.
  text.reserve(bytes.size());
  const bool userDefined = charset == "x-user-defined";
  // The bytes are read as unsigned so that those from 0x80 up are not negative, which would break
  // the comparisons and the index. For example, A4 in ISO-8859-16 is entry 4, U+20AC; 80 in
  // x-user-defined becomes U+F780 and FF becomes U+F7FF.
  for (unsigned char c : bytes) {
    if (c < 0x80 || (c < 0xA0 && !userDefined))
      text.push_back(c);  // ISO-8859-16's C1 controls too
    else if (userDefined)
      text.push_back(static_cast<char16_t>(0xF780 + c - 0x80));
    else
      text.push_back(kIso885916High[c - 0xA0]);
  }
}

// Decodes straight to UTF-16, the form the parser reads.
bool Decode(std::string_view bytes, const std::string& charset, std::u16string& text) {
  if (charset == kReplacement) {
    text.clear();
    if (!bytes.empty()) text.push_back(u'\xFFFD');
    return true;
  }
  // Valid UTF-8 needs no ICU converter. Invalid UTF-8 goes on to ICU, where the callback replaces
  // the bad bytes.
  if (charset == "UTF-8" && IsValidUtf8(bytes)) {
    text = Utf8To16(bytes);
    return true;
  }
  const WebEncoding* encoding = FindEncoding(charset);
  // False tells DecodePage to try its next candidate.
  if (!encoding) return false;
  if (encoding->converter.empty()) {
    DecodeSingleByte(bytes, charset, text);
    return true;
  }
  UErrorCode error = U_ZERO_ERROR;
  // ucnv_open needs a terminated string, which a string_view does not promise; the temporary copy
  // lives until the call is done.
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(std::string(encoding->converter).c_str(), &error));
  if (U_FAILURE(error) || !converter) return false;
  ucnv_setToUCallBack(converter.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return false;
  text.clear();
  // A first guess, not a limit: 100 bytes start with 116 units, and the loop doubles that when it
  // is too small. The extra 16 also keep the size above zero for empty input, where doubling would
  // achieve nothing.
  text.resize(bytes.size() + 16);
  // ICU moves `source` past what it has consumed, so it is set once, outside the loop, and each
  // round continues where the last one stopped.
  const char* source = bytes.data();
  const char* sourceEnd = bytes.data() + bytes.size();
  size_t written = 0;
  while (true) {
    // Worked out anew in each round, because resize may have moved the buffer; `written` holds the
    // position as an offset, which survives that.
    UChar* target = reinterpret_cast<UChar*>(text.data()) + written;
    UChar* targetEnd = reinterpret_cast<UChar*>(text.data()) + text.size();
    // ICU functions return at once when they are given a failure code, so the overflow of the last
    // round must be cleared.
    error = U_ZERO_ERROR;
    // The flush argument is true because the whole input is at hand: a character cut off at the
    // end is then reported as an error instead of being held for more bytes.
    ucnv_toUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &error);
    written = target - reinterpret_cast<UChar*>(text.data());
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      text.resize(text.size() * 2);
      continue;
    }
    // `text` may hold a partial result here. Whatever DecodePage tries next clears or overwrites
    // it.
    if (U_FAILURE(error)) return false;
    break;
  }
  text.resize(written);
  return true;
}

}  // namespace

// Strict check: refuses overlong forms, surrogates, values above U+10FFFF and cut-off sequences.
// Empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    // The smallest value that needs this many bytes. A smaller one is an overlong form: E0 80 80
    // gives 0, below 0x800.
    uint32_t minimum;
    uint32_t value;
    // C0 and C1 could only start overlong forms of ASCII, and bytes from F5 up only values beyond
    // U+10FFFF, so these ranges leave them out.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      minimum = 0x80;
      value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      minimum = 0x800;
      value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      minimum = 0x10000;
      value = c & 0x07;
    } else {
      return false;
    }
    // Tested before the bytes that follow are read, so the inner loop stays within the text.
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
      value = (value << 6) | (s[i + k] & 0x3F);
    }
    // The lead byte alone does not rule these out: ED A0 80 gives the surrogate D800, and F4 90 80
    // 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Trims and lowers the label, then looks it up: " Latin1 " gives "windows-1252". `fromDeclaration`
// changes the answer just for the UTF-16 and x-user-defined labels, so a caller's label can still
// select those.
std::string CanonicalCharset(std::string_view label, bool fromDeclaration) {
  std::string name = LowerTrimmed(label);
  if (name.empty()) return {};
  if (HasLabel(kReplacementLabels, name)) return std::string(kReplacement);
  for (const WebEncoding& encoding : kWebEncodings) {
    if (!HasLabel(encoding.labels, name)) continue;
    if (fromDeclaration) {
      // A declaration read as ASCII cannot be in UTF-16: the bytes are ASCII-compatible.
      if (encoding.name == "UTF-16BE" || encoding.name == "UTF-16LE") return "UTF-8";
      if (encoding.name == "x-user-defined") return "windows-1252";
    }
    return std::string(encoding.name);
  }
  return {};
}

std::string DeclaredCharset(std::string_view bytes) {
  std::string_view start = bytes.substr(0, std::min<size_t>(bytes.size(), 4096));
  // An absent declaration and an unknown label both come out empty from CanonicalCharset, so
  // either one passes the search on to the next kind.
  if (std::string fromXml = XmlDeclarationCharset(start); !CanonicalCharset(fromXml, true).empty()) return fromXml;
  if (std::string fromHeader = CgiHeaderCharset(start); !CanonicalCharset(fromHeader, true).empty()) return fromHeader;
  // Needs no check here, as MetaPrescan has already tested the label it returns.
  return MetaPrescan(start);
}

DecodedText DecodePage(std::string_view bytes, std::string_view callerCharset) {
  DecodedText result;
  // Sets charset and source only after a successful decode, so a failed attempt leaves nothing
  // behind but text that the next one replaces.
  auto decodeAs = [&](const std::string& charset, std::string_view body, const char* source) {
    if (!Decode(body, charset, result.text)) return false;
    result.charset = charset;
    result.source = source;
    return true;
  };
  // The mark is cut off before decoding, so it does not turn up as a character at the start of the
  // text.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 && decodeAs("UTF-8", bytes.substr(3), "bom"))
    return result;
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0 && decodeAs("UTF-16LE", bytes.substr(2), "bom"))
    return result;
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0 && decodeAs("UTF-16BE", bytes.substr(2), "bom"))
    return result;
  // False keeps UTF-16 labels as they are: the caller's label was not read out of the bytes, so it
  // proves nothing about their being ASCII-compatible.
  if (std::string charset = CanonicalCharset(callerCharset, false);
      !charset.empty() && decodeAs(charset, bytes, "caller")) {
    return result;
  }
  // DeclaredCharset returns a label, not a canonical name, so it is mapped again here.
  if (std::string charset = CanonicalCharset(DeclaredCharset(bytes), true);
      !charset.empty() && decodeAs(charset, bytes, "declaration")) {
    return result;
  }
  // Pure ASCII and empty pages without a usable mark or label end here too, and are reported as
  // UTF-8.
  if (IsValidUtf8(bytes) && decodeAs("UTF-8", bytes, "utf-8 check")) return result;
  if (decodeAs("windows-1252", bytes, "default")) return result;
  // ICU without its tables: keep the ASCII bytes and replace the rest.
  result.text.clear();
  // Gives one unit for each byte, so a character of several bytes becomes several U+FFFD.
  for (unsigned char c : bytes) result.text.push_back(c < 0x80 ? static_cast<char16_t>(c) : u'\xFFFD');
  result.charset = "windows-1252";
  result.source = "default";
  return result;
}

}  // namespace html
