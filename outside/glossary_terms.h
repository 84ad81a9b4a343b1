// The run's glossary as the host hands it to the component: a UTF-8 file that the Glossary
// setting names, one term a line, "SOURCE<TAB>TARGET<TAB>FLAGS", FLAGS "i" when the source is
// matched ignoring ASCII case. An empty TARGET means the term is never translated. The host
// writes it from the user's glossary (CSV, TSV or TBX) with the terms of the run's language pair
// only, so the component reads nothing but this.
//
// Plain values; the caller owns what it is given and gets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bstr.h"

struct GlossaryTerm {
  std::u16string source;
  std::u16string target;  // empty: never translated
  bool ignoreCase = false;
  bool operator==(const GlossaryTerm&) const = default;
};

// A term's text cannot hold a tab or a line end: such a term is the host's to refuse.
inline std::string FormatGlossaryTerms(const std::vector<GlossaryTerm>& terms) {
  std::string bytes;
  for (const GlossaryTerm& term : terms) {
    bytes += Utf16ToUtf8(term.source) + "\t" + Utf16ToUtf8(term.target) + "\t" + (term.ignoreCase ? "i" : "") + "\n";
  }
  return bytes;
}

// Lines without a source are passed over.
inline std::vector<GlossaryTerm> ParseGlossaryTerms(std::string_view bytes) {
  std::vector<GlossaryTerm> terms;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = bytes.find('\n', begin);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) continue;
    const size_t flags = line.find('\t', tab + 1);
    GlossaryTerm term;
    term.source = Utf8ToUtf16(line.substr(0, tab));
    term.target = Utf8ToUtf16(line.substr(tab + 1, flags == std::string_view::npos ? line.npos : flags - tab - 1));
    term.ignoreCase = flags != std::string_view::npos && line.substr(flags + 1) == "i";
    terms.push_back(std::move(term));
  }
  return terms;
}
