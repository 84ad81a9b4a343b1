// Bytes to text for pages: which charset a page is in, and decoding that never fails.
#pragma once

#include <string>
#include <string_view>

namespace html {

struct DecodedText {
  std::u16string text;  // the text, decoded straight to UTF-16
  std::string charset;  // canonical name of what was used ("UTF-8", "windows-1252", "ISO-8859-7", ...)
  std::string source;   // what decided it: "bom", "caller", "declaration", "utf-8 check", "default"
};

// A byte-order mark wins; then `callerCharset` (when not empty and known); then a declaration in
// the first bytes (meta charset, http-equiv Content-Type, an XML declaration, a CGI header line
// "Content-Type: text/html; charset=..." above the markup); then UTF-8 when the bytes are valid
// UTF-8; else windows-1252. Invalid bytes become U+FFFD.
DecodedText DecodePage(std::string_view bytes, std::string_view callerCharset);

// The label of the first declaration in the first bytes that names a known encoding, as
// written; empty when none does.
std::string DeclaredCharset(std::string_view bytes);

// The encoding to use for a label, as the web's encoding labels map (latin-1 and ASCII labels
// give windows-1252; in a declaration, UTF-16 labels give UTF-8 and x-user-defined windows-1252;
// iso-2022-kr, hz-gb-2312 and the other labels of the replacement encoding give "replacement",
// which decodes a page to one U+FFFD); empty when the label names none of the web's encodings
// (utf-7, cp037, utf-32, ...). Declarations with such labels are passed over.
std::string CanonicalCharset(std::string_view label, bool fromDeclaration);

bool IsValidUtf8(std::string_view bytes);

}  // namespace html
