// The memory as translators' files see it: one unit per distinct text and languages, in the
// order the texts first appear in the site, with the places where each is used, what its
// placeholders stand for and the words the engine did not know. The PO and XLIFF files are
// written from units and read back into them (memory_po.h, memory_xliff.h).
//
//   std::vector<engines::CatalogUnit> units;
//   if (!engines::BuildCatalog(memory, units, error)) fail(error);
//   for (const CatalogUnit& unit : units) ... unit.Source() ... unit.Target() ...
//
// A unit stands for the entries of every engine between the same languages for the same text
// and runs (a person's correction among them, which gives the unit its answer), so that a
// correction made in one file holds for them all (the engines whose keys name no languages
// share units as well).
//
// In a unit's texts (the marked form translators edit), "{d}" and "{/d}" stand where run d
// starts and ends, "{kd}" stands for the whole of a kept run (code, names: restored as it is,
// whatever is typed around it), a "{" of the text is written "{{" and a carriage return "{r}"
// (gettext warns of one as it is). Run 0 is not marked
// when it covers the whole text, as it always does for the component's texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/translation_memory.h"

namespace engines {

// What a run of a unit stands for.
struct CatalogMark {
  size_t run = 0;
  bool kept = false;        // written {kd}
  std::string meaning;      // "link to /x", "bold", ... from where the text is used; may be empty
  std::u16string keptText;  // the kept run's text
};

struct CatalogUnit {
  MemoryKey key;                // the text and its runs; `engine` is the first engine entry's
  MemoryAnswer answer;          // the correction when there is one, else the first engine's answer
  std::string languages;        // " from=en to=es" as the keys carry them; the engine's key when it names none
  std::string target;           // the target language's code ("es"); empty when the key does not tell it
  std::string context;          // a readable context, only when another unit of the language has the same source
  std::vector<MemoryUse> uses;  // every place, by page and place (or those a file shows first)
  size_t usesLeftOut = 0;       // places not in `uses` (a file of one page lists only a few)
  std::vector<std::string> unknown;
  std::vector<CatalogMark> marks;  // runs 1.. in order
  std::vector<int64_t> ids;        // the entries it stands for
  int64_t order = 0;               // its place in the catalog

  bool Reviewed() const { return answer.reviewed; }
  std::string Source() const;
  std::string Target() const;
  // The key a person's answer for this unit is kept under.
  std::string ReviewedEngine() const;
};

// Every unit of the memory, in order: by the page of first use (pages by path), then by place;
// units used nowhere come last. Units whose text holds no letter are left out.
bool BuildCatalog(TranslationMemory& memory, std::vector<CatalogUnit>& units, std::string& error);

// The target language an engine's key names ("to=es", or an Apertium pair's second language),
// and the source language ("from=en", or the pair's first); empty when it names none.
std::string TargetLanguageOf(const std::string& engine);
std::string SourceLanguageOf(const std::string& engine);

// A unit's text in the marked form, and back. Unmark checks the marks against the unit's runs:
// false with the reason for a mark that does not read, a run lost, added or opened twice, or a
// kept run that is not written as {kd}. `runs` gets the unit's run values with their new places.
std::string MarkUnitText(const std::u16string& text, const std::vector<RunValues>& runs,
                         const std::vector<CatalogMark>& marks);
bool UnmarkUnitText(const std::string& marked, const CatalogUnit& unit, std::u16string& text,
                    std::vector<RunValues>& runs, std::string& error);

// The one marking both forms share: runs nest as "{d}"…"{/d}" and a "{" of the text is "{{".
// The catalog's form also writes kept runs as {kd}, a carriage return as {r}, and leaves out
// run 0 when it spans the whole text; the editor's form (memory_po.h's MarkText) marks every
// run, run 0 too, and keeps no run.
enum class MarkForm { Catalog, Editor };
std::string MarkRuns(const std::u16string& text, const std::vector<RunValues>& runs,
                     const std::vector<CatalogMark>& marks, MarkForm form);

// Whether a text holds a letter of any script.
bool HasLetter(std::u16string_view text);

}  // namespace engines
