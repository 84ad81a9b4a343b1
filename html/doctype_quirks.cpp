/*
 * Decides from a doctype token which of three layout modes a page gets, by the rules of the HTML
 * standard. The identifiers are lowered once and then compared with fixed lists in lower case. The
 * tests run from the strongest result to the weakest and the first that applies returns: quirks,
 * then limited quirks, then no quirks. Nothing is stored, so the same token gives the same answer
 * each time.
 */
#include "html/doctype_quirks.h"

#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace html {

namespace {

// Identifiers as ASCII lower case; anything past ASCII cannot match any list entry anyway.
std::string LowerAscii(std::u16string_view text) {
  // Each UTF-16 unit gives one char, so the length stays the same. A unit past ASCII becomes 0x7F,
  // which no list contains; simply dropping it could make a foreign identifier match.
  std::string lower;
  lower.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80)
      lower.push_back(static_cast<char>(AsciiLower(c)));
    else
      lower.push_back('\x7f');
  }
  return lower;
}

// Public identifiers that begin a quirks-mode doctype (lower case).
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// True if the text begins with at least one of the prefixes. They must be in lower case, as the
// text is.
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

QuirksMode QuirksModeOfDoctype(const Token& doctype) {
  // The name is compared exactly, so it must already be in lower case.
  if (doctype.forceQuirks || !doctype.hasName || doctype.name != "html") return QuirksMode::Quirks;
  // A missing identifier and an empty one both give an empty string here; where the difference
  // matters, the has flags are asked.
  const std::string publicId = doctype.hasPublicId ? LowerAscii(doctype.publicId) : std::string();
  const std::string systemId = doctype.hasSystemId ? LowerAscii(doctype.systemId) : std::string();
  if (doctype.hasPublicId) {
    // These must match as a whole. As a prefix, "html" would catch far too much.
    if (publicId == "-//w3o//dtd w3 html strict 3.0//en//" || publicId == "-/w3c/dtd html 4.0 transitional/en" ||
        publicId == "html") {
      return QuirksMode::Quirks;
    }
    // The list entries end in "//", so the language after them does not matter: "-//W3C//DTD HTML
    // 4.0 Transitional//EN" is caught. The same identifier with 4.01 is not, since its "1" stands
    // where the entry has a blank.
    for (std::string_view prefix : kQuirksPublicPrefixes) {
      if (publicId.starts_with(prefix)) return QuirksMode::Quirks;
    }
  }
  // This comes before the limited quirks tests, so the system identifier wins even beside an XHTML
  // 1.0 Transitional public one.
  if (doctype.hasSystemId && systemId == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") {
    return QuirksMode::Quirks;
  }
  const bool html401 = doctype.hasPublicId && StartsWithAny(publicId, {"-//w3c//dtd html 4.01 frameset//",
                                                                       "-//w3c//dtd html 4.01 transitional//"});
  // For these two 4.01 doctypes the system identifier decides: without one the page gets quirks,
  // with one, even an empty one, limited quirks further down.
  if (html401 && !doctype.hasSystemId) return QuirksMode::Quirks;
  // The XHTML doctypes get limited quirks with or without a system identifier.
  if (doctype.hasPublicId &&
      StartsWithAny(publicId, {"-//w3c//dtd xhtml 1.0 frameset//", "-//w3c//dtd xhtml 1.0 transitional//"})) {
    return QuirksMode::LimitedQuirks;
  }
  if (html401) return QuirksMode::LimitedQuirks;
  // Reached by "<!DOCTYPE html>", which has no identifiers, and by strict ones such as
  // "-//W3C//DTD HTML 4.01//EN". An unknown public identifier ends here too.
  return QuirksMode::NoQuirks;
}

}  // namespace html
