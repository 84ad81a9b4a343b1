#include "html/charset.h"

#include "html/utf.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace html {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string LowerTrimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  std::string result(text.substr(begin, end - begin));
  for (char& c : result) c = Lower(c);
  return result;
}

bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// The value after "charset=" in a content attribute, as the HTML standard extracts it.
std::string CharsetFromContent(std::string_view content) {
  size_t position = 0;
  while (true) {
    size_t found = std::string_view::npos;
    for (size_t i = position; i + 7 <= content.size(); ++i) {
      if (StartsWithIgnoringCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return {};
    size_t i = found + 7;
    while (i < content.size() && IsSpace(content[i])) ++i;
    if (i >= content.size() || content[i] != '=') {
      position = found + 7;
      continue;
    }
    ++i;
    while (i < content.size() && IsSpace(content[i])) ++i;
    if (i >= content.size()) return {};
    char quote = content[i];
    if (quote == '"' || quote == '\'') {
      size_t close = content.find(quote, i + 1);
      if (close == std::string_view::npos) return {};
      return std::string(content.substr(i + 1, close - i - 1));
    }
    size_t end = i;
    while (end < content.size() && !IsSpace(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(i, end - i));
  }
}

struct TagAttribute {
  std::string name;
  std::string value;
};

// Reads one attribute of a tag at `i`, as the standard's prescan does; false at the tag's end.
bool ReadAttribute(std::string_view text, size_t& i, TagAttribute& attribute) {
  while (i < text.size() && (IsSpace(text[i]) || text[i] == '/')) ++i;
  if (i >= text.size() || text[i] == '>') return false;
  attribute.name.clear();
  attribute.value.clear();
  while (i < text.size()) {
    char c = text[i];
    if (c == '=' && !attribute.name.empty()) break;
    if (IsSpace(c) || c == '/' || c == '>') break;
    attribute.name.push_back(Lower(c));
    ++i;
  }
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return true;
  ++i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size()) return true;
  char quote = text[i];
  if (quote == '"' || quote == '\'') {
    size_t close = text.find(quote, i + 1);
    if (close == std::string_view::npos) close = text.size();
    attribute.value = std::string(text.substr(i + 1, close - i - 1));
    i = close + 1;
    return true;
  }
  while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') attribute.value.push_back(text[i++]);
  return true;
}

std::string MetaPrescan(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) return {};
    i = lt;
    if (text.compare(i, 4, "<!--") == 0) {
      size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) return {};
      i = close + 3;
      continue;
    }
    if (StartsWithIgnoringCase(text, i, "<meta") && i + 5 < text.size() && (IsSpace(text[i + 5]) || text[i + 5] == '/')) {
      i += 5;
      TagAttribute attribute;
      std::string charset;
      std::string content;
      bool httpEquivContentType = false;
      while (ReadAttribute(text, i, attribute)) {
        if (attribute.name == "charset" && charset.empty()) charset = LowerTrimmed(attribute.value);
        else if (attribute.name == "content" && content.empty()) content = attribute.value;
        else if (attribute.name == "http-equiv") httpEquivContentType = LowerTrimmed(attribute.value) == "content-type";
      }
      if (!charset.empty()) return charset;
      if (httpEquivContentType) {
        std::string fromContent = CharsetFromContent(content);
        if (!fromContent.empty()) return LowerTrimmed(fromContent);
      }
      continue;
    }
    // Any other tag: skip its attributes so that a '>' in a value does not end it.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '/' || std::isalpha(static_cast<unsigned char>(text[j])))) {
      while (j < text.size() && !IsSpace(text[j]) && text[j] != '>') ++j;
      TagAttribute attribute;
      while (ReadAttribute(text, j, attribute)) {
      }
      i = j + 1;
    } else if (j < text.size() && (text[j] == '!' || text[j] == '?')) {
      size_t close = text.find('>', j);
      if (close == std::string_view::npos) return {};
      i = close + 1;
    } else {
      i = j;
    }
  }
  return {};
}

std::string XmlDeclarationCharset(std::string_view text) {
  if (text.compare(0, 5, "<?xml") != 0) return {};
  size_t close = text.find("?>");
  if (close == std::string_view::npos) return {};
  std::string_view declaration = text.substr(0, close);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t i = at + 8;
  while (i < declaration.size() && IsSpace(declaration[i])) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  while (i < declaration.size() && IsSpace(declaration[i])) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  size_t end = declaration.find(declaration[i], i + 1);
  if (end == std::string_view::npos) return {};
  return LowerTrimmed(declaration.substr(i + 1, end - i - 1));
}

// Header lines that some generated pages carry above their markup.
std::string CgiHeaderCharset(std::string_view text) {
  size_t lt = text.find('<');
  std::string_view head = text.substr(0, lt == std::string_view::npos ? text.size() : lt);
  size_t line = 0;
  while (line < head.size()) {
    size_t end = head.find('\n', line);
    if (end == std::string_view::npos) end = head.size();
    std::string_view current = head.substr(line, end - line);
    size_t start = 0;
    while (start < current.size() && IsSpace(current[start])) ++start;
    if (StartsWithIgnoringCase(current, start, "content-type:")) {
      std::string charset = CharsetFromContent(current.substr(start + 13));
      if (!charset.empty()) return LowerTrimmed(charset);
    }
    line = end + 1;
  }
  return {};
}

void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* arguments, const char*, int32_t, UConverterCallbackReason reason,
                          UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(arguments, &kReplacement, 1, 0, error);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

bool IsValidUtf8Bytes(std::string_view bytes);

bool Decode(std::string_view bytes, const std::string& charset, std::string& utf8) {
  if (charset == "UTF-8" && IsValidUtf8Bytes(bytes)) {
    utf8.assign(bytes);
    return true;
  }
  std::u16string text;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset.c_str(), &error));
  if (U_FAILURE(error) || !converter) return false;
  ucnv_setToUCallBack(converter.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return false;
  text.clear();
  text.resize(bytes.size() + 16);
  const char* source = bytes.data();
  const char* sourceEnd = bytes.data() + bytes.size();
  size_t written = 0;
  while (true) {
    UChar* target = reinterpret_cast<UChar*>(text.data()) + written;
    UChar* targetEnd = reinterpret_cast<UChar*>(text.data()) + text.size();
    error = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &error);
    written = target - reinterpret_cast<UChar*>(text.data());
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      text.resize(text.size() * 2);
      continue;
    }
    if (U_FAILURE(error)) return false;
    break;
  }
  text.resize(written);
  utf8 = Utf16To8(text);
  return true;
}

bool IsValidUtf8Bytes(std::string_view bytes) { return IsValidUtf8(bytes); }

}  // namespace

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
    uint32_t minimum;
    uint32_t value;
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
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      value = (value << 6) | (s[i + k] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string CanonicalCharset(std::string_view label, bool fromDeclaration) {
  std::string name = LowerTrimmed(label);
  if (name.empty()) return {};
  static constexpr std::string_view kLatin1[] = {
      "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1",
      "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252", "iso8859_1",
      "8859-1", "iso-latin-1"};
  if (std::find(std::begin(kLatin1), std::end(kLatin1), name) != std::end(kLatin1)) return "windows-1252";
  if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8" || name == "x-unicode20utf8") return "UTF-8";
  if (name == "utf-16" || name == "utf-16le" || name == "utf-16be" || name == "unicode" || name == "ucs-2") {
    // A declaration read as ASCII cannot be in UTF-16: the bytes are ASCII-compatible.
    if (fromDeclaration) return "UTF-8";
    return name == "utf-16be" ? "UTF-16BE" : "UTF-16LE";
  }
  if (name == "x-user-defined") return "windows-1252";
  // Labels that the HTML standard reads as a wider encoding than their name says.
  static constexpr std::pair<std::string_view, std::string_view> kWider[] = {
      {"gb2312", "GBK"},           {"gbk", "GBK"},                {"x-gbk", "GBK"},
      {"chinese", "GBK"},          {"csgb2312", "GBK"},           {"iso-ir-58", "GBK"},
      {"gb_2312-80", "GBK"},       {"euc-kr", "windows-949"},     {"ks_c_5601-1987", "windows-949"},
      {"korean", "windows-949"},   {"csksc56011987", "windows-949"}, {"iso-8859-9", "windows-1254"},
      {"iso8859-9", "windows-1254"}, {"latin5", "windows-1254"},  {"l5", "windows-1254"},
      {"iso-8859-11", "windows-874"}, {"tis-620", "windows-874"}, {"big5", "Big5-HKSCS"},
      {"x-x-big5", "Big5-HKSCS"},  {"cn-big5", "Big5-HKSCS"},     {"csbig5", "Big5-HKSCS"},
  };
  for (const auto& [label, encoding] : kWider) {
    if (name == label) return std::string(encoding);
  }
  // The name as ICU's own tables know it; ucnv_open accepts any alias of it.
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &error);
  if (U_FAILURE(error) || !converter) return {};
  const char* internalName = ucnv_getName(converter, &error);
  const char* standardName = U_SUCCESS(error) ? ucnv_getStandardName(internalName, "MIME", &error) : nullptr;
  if (!standardName || U_FAILURE(error)) {
    error = U_ZERO_ERROR;
    standardName = ucnv_getStandardName(internalName, "IANA", &error);
  }
  std::string result = standardName && U_SUCCESS(error) ? standardName : name;
  ucnv_close(converter);
  return result;
}

std::string DeclaredCharset(std::string_view bytes) {
  std::string_view start = bytes.substr(0, std::min<size_t>(bytes.size(), 4096));
  if (std::string fromXml = XmlDeclarationCharset(start); !fromXml.empty()) return fromXml;
  if (std::string fromHeader = CgiHeaderCharset(start); !fromHeader.empty()) return fromHeader;
  return MetaPrescan(start);
}

DecodedText DecodePage(std::string_view bytes, std::string_view callerCharset) {
  DecodedText result;
  auto decodeAs = [&](const std::string& charset, std::string_view body, const char* source) {
    if (!Decode(body, charset, result.utf8)) return false;
    result.charset = charset;
    result.source = source;
    return true;
  };
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 && decodeAs("UTF-8", bytes.substr(3), "bom")) return result;
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0 && decodeAs("UTF-16LE", bytes.substr(2), "bom")) return result;
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0 && decodeAs("UTF-16BE", bytes.substr(2), "bom")) return result;
  if (std::string charset = CanonicalCharset(callerCharset, false); !charset.empty() && decodeAs(charset, bytes, "caller")) {
    return result;
  }
  if (std::string charset = CanonicalCharset(DeclaredCharset(bytes), true);
      !charset.empty() && decodeAs(charset, bytes, "declaration")) {
    return result;
  }
  if (IsValidUtf8(bytes) && decodeAs("UTF-8", bytes, "utf-8 check")) return result;
  if (decodeAs("windows-1252", bytes, "default")) return result;
  // ICU without its tables: keep the ASCII bytes and replace the rest.
  result.utf8.clear();
  for (unsigned char c : bytes) {
    if (c < 0x80) result.utf8.push_back(static_cast<char>(c));
    else result.utf8 += "\xEF\xBF\xBD";
  }
  result.charset = "windows-1252";
  result.source = "default";
  return result;
}

}  // namespace html
