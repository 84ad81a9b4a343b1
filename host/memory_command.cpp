// orvhtml memory: looks after the translation memory that translate keeps.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engines/memory_po.h"
#include "engines/translation_memory.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/memory_choice.h"
#include "host/option_table.h"
#include "host/output_plan.h"

namespace host {
namespace {

constexpr char kHelp[] =
    "Usage: orvhtml memory (stats | clear | export FILE | import FILE) [--memory FILE]\n"
    "Looks after the translation memory, where translate keeps every answer of the engine so that a text\n"
    "already translated never goes to the engine again.\n"
    "\n"
    "  stats          how many entries it holds, by engine, and how many a person reviewed\n"
    "  clear          forget every entry\n"
    "  export FILE    write every entry to a PO file (- for standard output); an engine's answer is marked\n"
    "                 fuzzy\n"
    "  import FILE    read entries from a PO file: an entry without the fuzzy flag counts as reviewed and\n"
    "                 is used from then on in place of the engine's answer\n"
    "\n";

const std::vector<OptionSpec> kOptions = OptionsOf(kMemory);

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return !in.bad();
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
  if (words.empty()) return usage("say what to do: stats, clear, export FILE or import FILE");
  const std::string& action = words[0];
  const bool takesFile = action == "export" || action == "import";
  if (action != "stats" && action != "clear" && !takesFile) return usage("unknown memory action \"" + action + "\"");
  if (words.size() != (takesFile ? 2u : 1u)) {
    return usage(takesFile ? action + " takes one file" : action + " takes no file");
  }

  MemoryChoice choice;
  std::string error;
  if (!ChooseMemory(parsed, choice, error)) return usage(error);
  if (!choice.use) return usage("no memory is in use ($ORV_MEMORY_FILE is \"none\"); name one with --memory FILE");

  std::string input;
  if (action == "import" && !ReadWhole(words[1], input)) {
    PrintError("cannot read " + words[1]);
    return kExitInputOutput;
  }
  auto memory = engines::TranslationMemory::OpenFile(choice.path, error);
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
    std::printf("memory   %s\nentries  %lld (%lld reviewed)\n", choice.path.c_str(),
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
  if (action == "export") {
    std::vector<engines::MemoryEntry> entries;
    if (!memory->ForEach([&](const engines::MemoryEntry& entry) { entries.push_back(entry); }, error) ||
        !SaveFile(words[1], engines::WritePo(entries), error)) {
      PrintError(error);
      return kExitInputOutput;
    }
    if (words[1] != "-") std::fprintf(stderr, "%zu entries -> %s\n", entries.size(), words[1].c_str());
    return kExitTranslated;
  }
  std::vector<engines::MemoryEntry> entries;
  int skipped = 0;
  std::string problem;
  if (!engines::ReadPo(input, entries, skipped, problem, error)) {
    PrintError(words[1] + ": " + error);
    return kExitInputOutput;
  }
  if (!memory->Import(entries, error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  size_t reviewed = 0;
  for (const auto& entry : entries) reviewed += entry.answer.reviewed;
  std::fprintf(stderr, "%s: %zu entries read (%zu reviewed)\n", words[1].c_str(), entries.size(), reviewed);
  if (skipped > 0) {
    PrintError(words[1] + ": " + std::to_string(skipped) + " entr" + (skipped == 1 ? "y was" : "ies were") +
               " left out; the first: " + problem);
    return kExitInputOutput;
  }
  return kExitTranslated;
}

}  // namespace host
