// Reading the user's glossary for --glossary FILE: the terms of the run's language pair, each
// checked, ready to be handed to the component (outside/glossary_terms.h).
//
//   std::vector<GlossaryTerm> terms;
//   if (!ReadGlossaryFile("terms.csv", "en", "es", terms, error)) ...
//
// CSV (RFC 4180 quoting) or TSV (a tab in the first line) of `source,target[,pair][,ignore-case]`
// lines: an empty target keeps the term as it is, a pair ("en-es", "eng-spa", "pt-BR>es") limits
// the line to that pair of languages, and an ignore-case column of yes, 1, true or i matches the
// source ignoring ASCII case. A first line that starts with "source" names the columns instead
// (source, target, pair, ignore-case). Blank lines and lines starting with # are passed over.
// TBX (a file that starts with '<'): each term entry gives its terms in the source language, each
// translated as the first term in the target language; entries without both are passed over.
#pragma once

#include <string>
#include <vector>

#include "outside/glossary_terms.h"

namespace host {

// `from` and `to` are the run's BCP 47 tags, either may be empty (then lines with a pair are
// passed over, and a TBX file cannot be read). False, with the file and line in `error`, for a
// file that cannot be read or a line that is not such a term.
bool ReadGlossaryFile(const std::string& path, const std::string& from, const std::string& to,
                      std::vector<GlossaryTerm>& terms, std::string& error);

// A short digest of the terms, which the translation memory adds to its engine key: a changed
// glossary changes the answers.
std::string GlossaryIdentity(const std::vector<GlossaryTerm>& terms);

}  // namespace host
