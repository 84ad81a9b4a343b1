// orvhtml memory: looks after the translation memory that translate keeps.
#include <cstdio>
#include <filesystem>

#include "engines/memory_location.h"
#include "engines/memory_transfer.h"

#include "engines/translation_memory.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/memory_choice.h"
#include "host/memory_exchange.h"
#include "host/option_table.h"

namespace host {
namespace {

constexpr char kHelp[] =
    "Usage: orvhtml memory ACTION [OPTIONS]\n"
    "Looks after the translation memory, where translate keeps every answer of the engine so that a text\n"
    "already translated never goes to the engine again, with where each text is used.\n"
    "\n"
    "  stats                 how many entries it holds, by engine, and how many a person reviewed\n"
    "  clear                 forget every entry\n"
    "  export FILE [PAGE...] write the entries (of these pages) to a PO file, an XLIFF 1.2 file for FILE.xlf\n"
    "                        (- for standard output), in the order they appear in the pages, with where each\n"
    "                        is used; an engine's answer is fuzzy (needs-review-translation in XLIFF)\n"
    "  import FILE           read a PO or XLIFF file back: an entry that is not fuzzy (approved, or\n"
    "                        translated, in XLIFF) is reviewed and used from then on in place of any\n"
    "                        engine's answer; fuzzy entries are not applied, entries that match nothing are\n"
    "                        not added, and entries whose placeholders were lost, added or broken are\n"
    "                        refused with their line; every other entry is applied, in one transaction\n"
    "  unknown [PAGE...]     the words the engine did not know, most frequent first, with a page of each\n"
    "  copy FROM TO          make memory FROM again in TO, which holds no entries yet (an SQLite file, or a\n"
    "                        PostgreSQL database as postgresql://USER@HOST:PORT/DATABASE, either way)\n"
    "  merge FROM TO         fold memory FROM into TO (shards that ran apart): a reviewed entry wins, an\n"
    "                        engine's answer never replaces a reviewed one, FROM's pages bring their uses\n"
    "\n"
    "A database's password is best kept out of the command line: libpq reads $PGPASSWORD and ~/.pgpass.\n"
    "\n";

const std::vector<OptionSpec> kOptions = OptionsOf(kMemory);

// A memory named as FROM must be there: opening a file that is not would make an empty one.
bool Exists(const std::string& location) {
  std::error_code failed;
  return engines::IsDatabaseAddress(location) || std::filesystem::exists(location, failed);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code failed;
  return !engines::IsDatabaseAddress(a) && !engines::IsDatabaseAddress(b) && std::filesystem::equivalent(a, b, failed);
}

int TransferCommand(engines::Transfer kind, const std::string& fromName, const std::string& toName) {
  const char* verb = kind == engines::Transfer::Copy ? "copied" : "merged";
  if (!Exists(fromName)) {
    PrintError("there is no translation memory " + fromName);
    return kExitInputOutput;
  }
  if (SameFile(fromName, toName)) {
    PrintError("FROM and TO are the same memory");
    return kExitUsage;
  }
  std::string error;
  auto from = engines::TranslationMemory::Open(fromName, error);
  auto to = from ? engines::TranslationMemory::Open(toName, error) : nullptr;
  engines::TransferCounts counts;
  if (!from || !to || !engines::TransferMemory(*from, *to, kind, counts, error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  std::printf("%s %lld entries and %lld uses from %s to %s\n", verb, static_cast<long long>(counts.entries),
              static_cast<long long>(counts.uses), from->Path().c_str(), to->Path().c_str());
  return kExitTranslated;
}

}  // namespace

int MemoryCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    std::fputs(OptionsHelp(kMemory).c_str(), stdout);
    return kExitTranslated;
  }
  auto usage = [](const std::string& message) {
    PrintError(message + "\nTry 'orvhtml memory --help'.");
    return kExitUsage;
  };
  if (!parsed.error.empty()) return usage(parsed.error);
  const std::vector<std::string>& words = parsed.operands;
  if (words.empty()) return usage("say what to do: stats, clear, export FILE, import FILE, unknown, copy or merge");
  const std::string& action = words[0];
  if (action != "stats" && action != "clear" && action != "export" && action != "import" && action != "unknown" &&
      action != "copy" && action != "merge") {
    return usage("unknown memory action \"" + action + "\"");
  }
  if (action == "copy" || action == "merge") {
    if (words.size() != 3) return usage(action + " takes two memories: FROM TO");
    if (parsed.Has("memory") || parsed.Has("site") || parsed.Has("per-page") || parsed.Has("report")) {
      return usage(action + " names both memories as FROM TO, and takes no other option");
    }
    return TransferCommand(action == "copy" ? engines::Transfer::Copy : engines::Transfer::Merge, words[1], words[2]);
  }
  const bool perPage = parsed.Has("per-page");
  const bool exporting = action == "export";
  const bool choosesPages = exporting || action == "unknown";
  if ((parsed.Has("site") || parsed.Has("unreviewed") || perPage || parsed.Has("format")) && !exporting &&
      !(action == "unknown" && parsed.Has("site") && !parsed.Has("unreviewed") && !perPage && !parsed.Has("format"))) {
    return usage("--site, --unreviewed, --per-page and --format are options of export (and --site of unknown)");
  }
  if (parsed.Has("report") && action != "import") return usage("--report is an option of import");
  if (parsed.Has("language") && !exporting && action != "import")
    return usage("--language is an option of export and import");
  if ((action == "stats" || action == "clear") && words.size() != 1) return usage(action + " takes no file");
  if (action == "import" && words.size() != 2) return usage("import takes one file");
  if (exporting && !perPage && words.size() < 2) return usage("export takes a file (or --per-page DIR)");
  PageSelection selection;
  if (choosesPages) {
    selection.site = parsed.Value("site");
    selection.pages.assign(words.begin() + (exporting && !perPage ? 2 : 1), words.end());
    if (!selection.site.empty() && !selection.pages.empty()) return usage("name pages or --site DIR, not both");
  }
  ExchangeFormat format = ExchangeFormat::Po;
  if (exporting) {
    const std::string named = parsed.Value("format");
    if (named == "xliff") {
      format = ExchangeFormat::Xliff;
    } else if (named == "po") {
      format = ExchangeFormat::Po;
    } else if (!named.empty()) {
      return usage("--format is po or xliff, not \"" + named + "\"");
    } else if (!perPage) {
      format = FormatOfName(words[1]);
    }
  }

  MemoryChoice choice;
  std::string error;
  if (!ChooseMemory(parsed, choice, error)) return usage(error);
  if (!choice.use) return usage("no memory is in use ($ORV_MEMORY_FILE is \"none\"); name one with --memory FILE");
  auto memory = engines::TranslationMemory::Open(choice.path, error);
  if (!memory) {
    PrintError(error);
    return kExitInputOutput;
  }

  if (action == "stats") {
    engines::MemoryStats stats;
    if (!memory->Stats(stats, error)) {
      PrintError(error);
      return kExitInputOutput;
    }
    std::printf("memory   %s\nentries  %lld (%lld reviewed)\n", memory->Path().c_str(),
                static_cast<long long>(stats.entries), static_cast<long long>(stats.reviewed));
    for (const auto& [engine, count] : stats.perEngine)
      std::printf("  %-24s %lld\n", engine.c_str(), static_cast<long long>(count));
    return kExitTranslated;
  }
  if (action == "clear") {
    if (!memory->Clear(error)) {
      PrintError(error);
      return kExitInputOutput;
    }
    return kExitTranslated;
  }
  if (action == "unknown") return ListUnknownWords(*memory, selection);
  if (exporting) {
    ExportRequest request;
    request.file = perPage ? std::string() : words[1];
    request.perPage = parsed.Value("per-page");
    request.selection = selection;
    request.unreviewed = parsed.Has("unreviewed");
    request.language = parsed.Value("language");
    request.format = format;
    return ExportMemory(*memory, request);
  }
  ImportRequest request;
  request.file = words[1];
  request.report = parsed.Value("report");
  request.language = parsed.Value("language");
  return ImportMemory(*memory, request);
}

}  // namespace host
