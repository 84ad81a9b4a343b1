// Bytes to text for pages: which charset a page is in, and decoding that never fails.
#pragma once

#include <string>
#include <string_view>

namespace html {

struct DecodedText {
  std::string utf8;     // the text, as UTF-8
  std::string charset;  // canonical name of what was used ("UTF-8", "windows-1252", "ISO-8859-7", ...)
  std::string source;   // what decided it: "bom", "caller", "declaration", "utf-8 check", "default"
};

// A byte-order mark wins; then `callerCharset` (when not empty and known); then a declaration in
// the first bytes (meta charset, http-equiv Content-Type, an XML declaration, a CGI header line
// "Content-Type: text/html; charset=..." above the markup); then UTF-8 when the bytes are valid
// UTF-8; else windows-1252. Invalid bytes become U+FFFD.
DecodedText DecodePage(std::string_view bytes, std::string_view callerCharset);

// The charset that a declaration in the first bytes names, as written; empty when none.
std::string DeclaredCharset(std::string_view bytes);

// The encoding to use for a label, as the HTML standard maps labels (latin-1 and ASCII labels
// give windows-1252, UTF-16 labels in a declaration give UTF-8); empty when the label is unknown.
std::string CanonicalCharset(std::string_view label, bool fromDeclaration);

bool IsValidUtf8(std::string_view bytes);

}  // namespace html
