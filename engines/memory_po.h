// The memory's units as a PO file, for translators in Poedit, Lokalize or Weblate:
//
//   #. {1}…{/1}: link to intro.html; {2}…{/2}: bold; {k3}: kept "ls -l", restored as it is
//   #. unknown: fiabilidad
//   #: help/intro.html:div#main/p[2] help/faq.html:body/p
//   #, fuzzy
//   msgid "Read the {1}guide{/1} and {2}run{/2} {k3} first."
//   msgstr "Lea la {1}guía{/1} y {2}ejecute{/2} {k3} primero."
//
// One entry per unit, in the catalog's order, with the standard header. The references give
// every place of the text (the page relative to the export's base, percent-encoded, and the
// element), up to kMostReferences; an engine's answer is fuzzy; a msgctxt only where the unit
// has a context. The marks are those of memory_catalog.h.
#pragma once

#include <string>
#include <vector>

#include "engines/memory_catalog.h"

namespace engines {

inline constexpr size_t kMostReferences = 10;

struct TranslationFileHeader {
  std::string project;   // Project-Id-Version, the XLIFF file's original
  std::string language;  // the target language's code
  std::string date;      // "2027-01-04 10:00+0000"
};

std::string WritePo(const std::vector<const CatalogUnit*>& units, const TranslationFileHeader& header,
                    const std::string& base);

// An entry of a translator's file as it was read, PO or XLIFF alike.
struct TranslatorEntry {
  int line = 0;       // where it starts
  bool ready = true;  // not fuzzy (PO), approved or translated/final/signed-off (XLIFF)
  bool hasContext = false;
  std::string context, source, target;  // in the marked form
};

// Reads a PO file's entries (the header and obsolete entries aside) and the header's Language.
// False with a message naming the line for a file that does not read.
bool ReadPo(const std::string& text, std::vector<TranslatorEntry>& entries, std::string& language, std::string& error);

// A text with every run marked "{d}" and "{/d}" (run 0 too) and a "{" of the text written
// "{{", and back: UnmarkText gives false with a message for marks that do not read or do not
// give exactly `runCount` runs (their other four values are left 0). The review's editor uses
// this form; translators' files use the catalog's (memory_catalog.h).
std::string MarkText(const std::u16string& text, const std::vector<RunValues>& runs);
bool UnmarkText(const std::string& marked, size_t runCount, std::u16string& text, std::vector<RunValues>& runs,
                std::string& error);

// How a page is shown in references: relative to `base` when inside it, with blanks and "%"
// percent-encoded (references are cut at blanks).
std::string ShownPage(const std::string& page, const std::string& base);
// The notes of a unit, one line each: what its placeholders stand for, its unknown words.
std::vector<std::string> UnitNotes(const CatalogUnit& unit);

}  // namespace engines
