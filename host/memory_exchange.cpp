#include "host/memory_exchange.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engines/memory_catalog.h"
#include "engines/memory_import.h"
#include "engines/memory_po.h"
#include "engines/memory_xliff.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/output_plan.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using engines::CatalogUnit;

// Problems shown on the terminal at most; --report FILE gets them all.
constexpr size_t kShownProblems = 20;

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return !in.bad();
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &parts);
  return text;
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool Inside(const std::string& page, const std::string& folder) {
  return page.size() > folder.size() && page.compare(0, folder.size(), folder) == 0 && page[folder.size()] == '/';
}

// The pages a selection takes (absolute), and whether a page is among them.
struct Chosen {
  std::string site;
  std::set<std::string> pages;
  bool all = true;
  bool Takes(const std::string& page) const {
    if (all) return true;
    if (!site.empty()) return Inside(page, site);
    return pages.count(page) > 0;
  }
};

Chosen Choose(const PageSelection& selection) {
  Chosen chosen;
  if (!selection.site.empty()) {
    chosen.all = false;
    chosen.site = PageKey(selection.site);
  } else if (!selection.pages.empty()) {
    chosen.all = false;
    for (const std::string& page : selection.pages) chosen.pages.insert(PageKey(page));
  }
  return chosen;
}

// The folder that holds every page, for showing pages relative to it.
std::string CommonFolder(const std::vector<std::string>& pages) {
  if (pages.empty()) return {};
  std::string common = fs::path(pages[0]).parent_path().string();
  for (const std::string& page : pages) {
    while (!common.empty() && common != "/" && !Inside(page, common)) common = fs::path(common).parent_path().string();
  }
  return common == "/" ? std::string() : common;
}

bool LoadCatalog(engines::TranslationMemory& memory, std::vector<CatalogUnit>& units) {
  std::string error;
  if (!engines::BuildCatalog(memory, units, error)) {
    PrintError(error);
    return false;
  }
  return true;
}

// A unit as the file of `page` shows it: the places on that page first, and no more places than
// a file lists (a text of every page has hundreds; copying them all for each page was slow).
CatalogUnit PageUnit(const CatalogUnit& unit, const std::string& page) {
  CatalogUnit shown;
  shown.key = unit.key;
  shown.answer = unit.answer;
  shown.languages = unit.languages;
  shown.target = unit.target;
  shown.context = unit.context;
  shown.unknown = unit.unknown;
  shown.marks = unit.marks;
  shown.ids = unit.ids;
  shown.order = unit.order;
  for (int pass = 0; pass < 2; ++pass) {
    for (const engines::MemoryUse& use : unit.uses) {
      if (shown.uses.size() == engines::kMostReferences) break;
      if ((use.page == page) == (pass == 0)) shown.uses.push_back(use);
    }
  }
  shown.usesLeftOut = unit.uses.size() + unit.usesLeftOut - shown.uses.size();
  return shown;
}

}  // namespace

ExchangeFormat FormatOfName(const std::string& name) {
  const std::string extension = fs::path(name).extension().string();
  return extension == ".xlf" || extension == ".xliff" ? ExchangeFormat::Xliff : ExchangeFormat::Po;
}

std::string PageKey(const std::string& path) {
  std::error_code failed;
  fs::path absolute = fs::absolute(path, failed);
  fs::path resolved = fs::weakly_canonical(absolute, failed);
  std::string key = (failed ? absolute.lexically_normal() : resolved).generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

int ExportMemory(engines::TranslationMemory& memory, const ExportRequest& request) {
  std::vector<CatalogUnit> units;
  if (!LoadCatalog(memory, units)) return kExitInputOutput;
  const Chosen chosen = Choose(request.selection);
  std::vector<const CatalogUnit*> selected;
  std::set<std::string> languages;
  for (const CatalogUnit& unit : units) {
    if (request.unreviewed && unit.Reviewed()) continue;
    if (!request.language.empty() && unit.target != request.language) continue;
    if (!chosen.all && std::none_of(unit.uses.begin(), unit.uses.end(),
                                    [&](const engines::MemoryUse& use) { return chosen.Takes(use.page); })) {
      continue;
    }
    selected.push_back(&unit);
    languages.insert(unit.target);
  }
  if (languages.size() > 1) {
    std::string names;
    for (const std::string& language : languages)
      names += (names.empty() ? "" : ", ") + (language.empty() ? "(none named)" : language);
    PrintError("the memory holds translations into several languages (" + names + "); choose one with --language LANG");
    return kExitUsage;
  }
  engines::TranslationFileHeader header;
  header.language = !request.language.empty() ? request.language : languages.empty() ? "" : *languages.begin();
  if (header.language.empty()) header.language = "und";
  header.date = Now();
  std::vector<std::string> pages;
  for (const CatalogUnit* unit : selected) {
    for (const engines::MemoryUse& use : unit->uses) pages.push_back(use.page);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  const std::string base = !chosen.site.empty() ? chosen.site : CommonFolder(pages);
  header.project = "orvhtml " + (base.empty() ? std::string("translation memory") : fs::path(base).filename().string());
  auto write = [&](const std::vector<const CatalogUnit*>& some) {
    return request.format == ExchangeFormat::Xliff ? engines::WriteXliff(some, header, base)
                                                   : engines::WritePo(some, header, base);
  };
  std::string error;
  if (request.perPage.empty()) {
    if (!SaveFile(request.file, write(selected), error)) {
      PrintError(error);
      return kExitInputOutput;
    }
    if (request.file != "-") {
      std::fprintf(stderr, "%s -> %s\n", Plural(selected.size(), "entry", "entries").c_str(), request.file.c_str());
    }
    return kExitTranslated;
  }
  // One file per page, beside where the page stands in the site: page.html -> DIR/page.html.po.
  std::map<std::string, std::vector<std::pair<int64_t, const CatalogUnit*>>> byPage;
  for (const CatalogUnit* unit : selected) {
    std::set<std::string> seen;
    for (const engines::MemoryUse& use : unit->uses) {
      if (chosen.Takes(use.page) && seen.insert(use.page).second) byPage[use.page].push_back({use.place, unit});
    }
  }
  const char* extension = request.format == ExchangeFormat::Xliff ? ".xlf" : ".po";
  size_t files = 0;
  for (auto& [page, placed] : byPage) {
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each entry's places on this page come first in its references.
    std::vector<CatalogUnit> local;
    local.reserve(placed.size());
    std::vector<const CatalogUnit*> some;
    for (const auto& [place, unit] : placed) {
      local.push_back(PageUnit(*unit, page));
      some.push_back(&local.back());
    }
    fs::path relative = base.empty() ? fs::path(page).relative_path() : fs::path(page).lexically_relative(base);
    fs::path target = fs::path(request.perPage) / (relative.generic_string() + extension);
    std::error_code failed;
    fs::create_directories(target.parent_path(), failed);
    engines::TranslationFileHeader pageHeader = header;
    pageHeader.project = "orvhtml " + relative.generic_string();
    const std::string bytes = request.format == ExchangeFormat::Xliff ? engines::WriteXliff(some, pageHeader, base)
                                                                      : engines::WritePo(some, pageHeader, base);
    if (failed || !SaveFile(target.string(), bytes, error)) {
      PrintError(failed ? "cannot make the folder " + target.parent_path().string() + ": " + failed.message() : error);
      return kExitInputOutput;
    }
    ++files;
  }
  std::fprintf(stderr, "%s of %s -> %s\n", Plural(selected.size(), "entry", "entries").c_str(),
               Plural(files, "page", "pages").c_str(), request.perPage.c_str());
  return kExitTranslated;
}

int ImportMemory(engines::TranslationMemory& memory, const ImportRequest& request) {
  std::string input;
  if (!ReadWhole(request.file, input)) {
    PrintError("cannot read " + request.file);
    return kExitInputOutput;
  }
  std::vector<engines::TranslatorEntry> entries;
  std::string language, error;
  const bool xliff = FormatOfName(request.file) == ExchangeFormat::Xliff || input.rfind("<?xml", 0) == 0;
  if (!(xliff ? engines::ReadXliff(input, entries, language, error)
              : engines::ReadPo(input, entries, language, error))) {
    PrintError(request.file + ": " + error + "; nothing was imported");
    return kExitInputOutput;
  }
  if (!request.language.empty()) language = request.language;
  if (language == "und") language.clear();
  std::vector<CatalogUnit> units;
  if (!LoadCatalog(memory, units)) return kExitInputOutput;
  engines::ImportPlan plan = engines::PlanImport(units, language, entries);
  if (!memory.Import(plan.changes, error)) {
    PrintError(error + "; nothing was imported");
    return kExitInputOutput;
  }
  std::string summary = request.file + ": " + Plural(plan.applied, "entry", "entries") + " applied as reviewed";
  if (plan.unchanged) summary += ", " + std::to_string(plan.unchanged) + " unchanged";
  if (plan.fuzzy) summary += ", " + Plural(plan.fuzzy, "fuzzy entry", "fuzzy entries") + " not applied";
  if (plan.untranslated) summary += ", " + std::to_string(plan.untranslated) + " untranslated";
  if (plan.unmatched) summary += ", " + std::to_string(plan.unmatched) + " matching nothing (not added)";
  if (plan.refused) summary += ", " + std::to_string(plan.refused) + " refused";
  std::fprintf(stderr, "%s\n", summary.c_str());
  for (size_t k = 0; k < plan.problems.size() && k < kShownProblems; ++k) {
    std::fprintf(stderr, "%s:%s\n", request.file.c_str(), plan.problems[k].c_str());
  }
  if (plan.problems.size() > kShownProblems) {
    std::fprintf(stderr, "... and %zu more%s\n", plan.problems.size() - kShownProblems,
                 request.report.empty() ? "; --report FILE lists them all" : "");
  }
  if (!request.report.empty()) {
    std::string report;
    for (const std::string& problem : plan.problems) report += request.file + ":" + problem + "\n";
    if (!SaveFile(request.report, report, error)) {
      PrintError(error);
      return kExitInputOutput;
    }
  }
  return plan.problems.empty() ? kExitTranslated : kExitInputOutput;
}

int ListUnknownWords(engines::TranslationMemory& memory, const PageSelection& selection) {
  std::vector<CatalogUnit> units;
  if (!LoadCatalog(memory, units)) return kExitInputOutput;
  const Chosen chosen = Choose(selection);
  struct Word {
    size_t count = 0;
    std::string page;
    size_t first = 0;  // the order it was first met in
  };
  std::map<std::string, Word> words;
  std::vector<std::string> pages;
  for (const CatalogUnit& unit : units) {
    if (unit.unknown.empty()) continue;
    size_t places = 0;
    std::string page;
    for (const engines::MemoryUse& use : unit.uses) {
      if (!chosen.Takes(use.page)) continue;
      ++places;
      if (page.empty()) page = use.page;
    }
    if (places == 0 && !chosen.all) continue;
    if (page.empty() && !unit.uses.empty()) page = unit.uses[0].page;
    for (const std::string& text : unit.unknown) {
      auto [at, added] = words.try_emplace(text);
      if (added) at->second.first = words.size();
      at->second.count += std::max<size_t>(places, 1);
      if (at->second.page.empty()) at->second.page = page;
    }
    if (!page.empty()) pages.push_back(page);
  }
  const std::string base = !chosen.site.empty() ? chosen.site : CommonFolder(pages);
  std::vector<std::pair<std::string, Word>> sorted(words.begin(), words.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
  });
  for (const auto& [text, word] : sorted) {
    std::printf("%6zu  %s  %s\n", word.count, text.c_str(),
                word.page.empty() ? "" : engines::ShownPage(word.page, base).c_str());
  }
  return kExitTranslated;
}

}  // namespace host
