/*
 * Turns a translator's entries into the changes to store in the memory, without storing them
 * itself. Units of the file's language are indexed by marked source text, then each entry passes
 * the checks in turn: empty, matched, ready, placeholders, already reviewed. The first check that
 * stops an entry decides the one counter it raises; what passes them becomes a change under the
 * unit's reviewed key.
 */
#include "engines/memory_import.h"

#include <unordered_map>

namespace engines {
namespace {

std::string Excerpt(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c == '\n' ? ' ' : c;
  if (shown.size() > 50) {
    // 47 bytes plus the dots stay within 50; stepping back over UTF-8 continuation bytes keeps a
    // character from being split.
    size_t cut = 47;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  return "\"" + shown + "\"";
}

// "es" of "es_ES", "es-419" or "ES".
std::string BaseLanguage(const std::string& language) {
  std::string base = language.substr(0, language.find_first_of("_-@."));
  for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return base;
}

}  // namespace

ImportPlan PlanImport(const std::vector<CatalogUnit>& units, const std::string& language,
                      const std::vector<TranslatorEntry>& entries) {
  ImportPlan plan;
  // The pointers lead into `units`, which must stay unchanged during the call.
  std::unordered_map<std::string, std::vector<const CatalogUnit*>> bySource;
  // An editor may name the language more closely than the export did ("es_ES" for "es").
  const std::string base = BaseLanguage(language);
  for (const CatalogUnit& unit : units) {
    if (!language.empty() && unit.target != language && BaseLanguage(unit.target) != base) continue;
    bySource[unit.Source()].push_back(&unit);
  }
  auto problem = [&](const TranslatorEntry& entry, const std::string& why) {
    plan.problems.push_back(std::to_string(entry.line) + ": " + why);
  };
  for (const TranslatorEntry& entry : entries) {
    if (entry.target.empty()) {
      ++plan.untranslated;
      continue;
    }
    const CatalogUnit* unit = nullptr;
    if (auto found = bySource.find(entry.source); found != bySource.end()) {
      // A lone unit is taken when the entry has no context. Among several units with one source
      // only an equal context decides, so an entry without one stays unmatched.
      if (found->second.size() == 1 && (!entry.hasContext || found->second[0]->context == entry.context)) {
        unit = found->second[0];
      } else {
        for (const CatalogUnit* candidate : found->second) {
          if (entry.hasContext && candidate->context == entry.context) unit = candidate;
        }
      }
    }
    if (!unit) {
      ++plan.unmatched;
      problem(entry, "matches no entry of the memory" +
                         std::string(entry.hasContext ? " (context \"" + entry.context + "\")" : "") + ": " +
                         Excerpt(entry.source) + "; it was not added");
      continue;
    }
    // Checked after matching, so a fuzzy entry without a unit is reported as unmatched.
    if (!entry.ready) {
      ++plan.fuzzy;
      continue;
    }
    MemoryEntry change;
    std::string why;
    if (!UnmarkUnitText(entry.target, *unit, change.answer.text, change.answer.runs, why)) {
      ++plan.refused;
      problem(entry, "refused: " + why);
      continue;
    }
    change.answer.reviewed = true;
    // An engine's identical answer still counts as a change, because accepting it makes it
    // reviewed.
    if (unit->Reviewed() && change.answer.text == unit->answer.text && change.answer.runs == unit->answer.runs) {
      ++plan.unchanged;
      continue;
    }
    change.key = unit->key;
    change.key.engine = unit->ReviewedEngine();
    change.unknown = unit->unknown;
    plan.changes.push_back(std::move(change));
    ++plan.applied;
  }
  return plan;
}

}  // namespace engines
