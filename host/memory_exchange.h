// The memory's exchange with translators: export to PO or XLIFF files (the whole memory, the
// pages of a site or some pages, only what is not reviewed yet, one file per page in a tree
// that mirrors the site), import of those files back, and the list of unknown words.
//
// Ownership: borrows the memory for the call.
#pragma once

#include <string>
#include <vector>

#include "engines/translation_memory.h"

namespace host {

enum class ExchangeFormat { Po, Xliff };

// Which units, and where pages are shown from.
struct PageSelection {
  std::string site;                // a folder: the pages inside it; references relative to it
  std::vector<std::string> pages;  // these pages only
};

struct ExportRequest {
  std::string file;     // "-" for standard output; empty with perPage
  std::string perPage;  // a folder: one file per page, mirroring the site's tree
  PageSelection selection;
  bool unreviewed = false;
  std::string language;  // the target language to export, when the memory holds several
  ExchangeFormat format = ExchangeFormat::Po;
};

struct ImportRequest {
  std::string file;
  std::string report;    // a file that gets every problem, when not empty
  std::string language;  // stands in for the file's own
};

// Each gives the exit status, after saying what it did on standard error (the list on standard
// output for UnknownWords).
int ExportMemory(engines::TranslationMemory& memory, const ExportRequest& request);
int ImportMemory(engines::TranslationMemory& memory, const ImportRequest& request);
int ListUnknownWords(engines::TranslationMemory& memory, const PageSelection& selection);

// The format a file's name asks for: XLIFF for .xlf and .xliff, else PO.
ExchangeFormat FormatOfName(const std::string& name);
// How pages are named in the memory: absolute, links resolved.
std::string PageKey(const std::string& path);

}  // namespace host
