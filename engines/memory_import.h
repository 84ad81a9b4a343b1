// What a translator's file changes in the memory, as translators expect of an import:
// - an entry still fuzzy (not approved) is not applied, only counted;
// - an entry that is not fuzzy is a person's answer: reviewed from then on, and used in place of
//   any engine's for the same text between the same languages;
// - an entry that matches no unit of the memory is reported, never added;
// - an entry whose placeholders were lost, added or broken is refused, with its line and why;
// - nothing else is refused with it: the caller applies `changes` in one transaction.
//
//   ImportPlan plan = PlanImport(units, "es", entries);
//   if (!memory.Import(plan.changes, error)) ...
//   for (const std::string& problem : plan.problems) print(file + ":" + problem);
#pragma once

#include <string>
#include <vector>

#include "engines/memory_catalog.h"
#include "engines/memory_po.h"

namespace engines {

struct ImportPlan {
  std::vector<MemoryEntry> changes;  // under each unit's reviewed key
  int applied = 0;                   // entries that change the memory
  int unchanged = 0;                 // reviewed already, with the same answer
  int fuzzy = 0;                     // not ready, so not applied
  int untranslated = 0;              // an empty translation
  int unmatched = 0;                 // no unit of the memory has that source (and context)
  int refused = 0;                   // placeholders lost, added or broken
  // "LINE: reason" for every entry unmatched or refused, in the file's order.
  std::vector<std::string> problems;
};

// `language`: the file's target language; units of other languages are not matched (an empty
// one matches every unit; "es_ES" matches the units of "es" and of any other "es_...").
ImportPlan PlanImport(const std::vector<CatalogUnit>& units, const std::string& language,
                      const std::vector<TranslatorEntry>& entries);

}  // namespace engines
