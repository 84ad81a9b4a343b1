/*
 * Builds one table of options and derives from it what the parser accepts, what the help prints,
 * which arguments are passed on to a worker and which numbers are legal. The table and the command
 * list are made on first use and never change afterwards, so references into them stay valid for
 * the rest of the run. The queries filter the table by command bit, kind of value or way of
 * travelling, and walk it from top to bottom, so its order shows in the help, in the worker's
 * arguments and in which wrong number is reported first.
 */
#include "host/option_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/commands.h"

namespace host {
namespace {

constexpr unsigned kPageRuns = kTranslate | kWorker;  // a run of pages and each of a site's workers
// What a review must be given as the translate run was, so that its texts and answers are found.
constexpr unsigned kAsTranslated = kPageRuns | kReview;

// Entries fill Option by position, in the order its fields are declared, so reaching a late field
// means spelling out the ones before it: mode gives 0, 0 and nullptr for the limits and unit to
// get to its choices, and the worker's entries add one more nullptr to get to hidden. Moving a
// field in Option without moving it in each entry could still compile and mean something else.
std::vector<Option> MakeTable() {
  const std::string memoryDefault =
      "(a file, or a postgresql:// address shared by several machines; default: $ORV_MEMORY_URL, else "
      "$ORV_MEMORY_FILE, else ~/.cache/orvhtmlparser/memory.db)";
  return {
      {"output", 'o', kTranslate, Value::File, "OUT",
       "write the (single) page to OUT, its frames beside it (- for standard output)"},
      {"out-dir", 'd', kPageRuns, Value::Folder, "DIR",
       "write every page and frame under DIR, keeping their relative paths", Travel::ByTheRun},
      {"in-place", 0, kPageRuns, Value::None, nullptr, "overwrite each page and frame with its translation",
       Travel::ByTheRun},
      {"mode", 'm', kAsTranslated, Value::Choice, "MODE",
       std::string("structured or quick (default: ") + kDefaultMode + ")", Travel::AsGiven, 0, 0, nullptr,
       "structured|quick"},
      {"engine", 'e', kAsTranslated | kText, Value::Engine, "ENGINE",
       "the translation engine (default: pseudo); see Engines", Travel::AsGiven},
      {"timeout", 0, kPageRuns | kText, Value::Seconds, "SECONDS",
       "how long one engine call may take (apertium, command; default 10)", Travel::AsGiven, 0.001, 86400, "seconds"},
      {"charset", 0, kAsTranslated, Value::Text, "NAME", "read the pages in this charset, whatever they declare",
       Travel::AsGiven},
      {"max-memory", 0, kTranslate, Value::Size, "SIZE",
       "how much memory the run may take (8G, 500M; default: what is available); pages that would need more are "
       "refused before they are opened, and a run that takes more is ended",
       Travel::ByTheRun},
      {"from", 0, kAsTranslated, Value::Language, "LANG",
       "the pages' language, a BCP 47 tag (default: the Apertium pair's source)", Travel::AsGiven},
      {"to", 0, kAsTranslated, Value::Language, "LANG",
       "the translation's language: the pages' lang and dir say it afterwards (default: the Apertium pair's target)",
       Travel::AsGiven},
      {"translate-code", 0, kAsTranslated, Value::None, nullptr,
       "translate code, kbd, samp, var and pre elements too (kept as they are by default)", Travel::AsGiven},
      {"keep", 0, kAsTranslated, Value::Selectors, "SELECTORS",
       "keep these elements as they are too: tag, .class, #id, [attr], [attr=value] and descendants of these "
       "(\"div.api code\"), separated by commas",
       Travel::AsGiven},
      {"keep-only", 0, kAsTranslated, Value::Selectors, "SELECTORS",
       "keep these instead of code, kbd, samp, var and pre (or the host setting KeptElements); \"\" keeps none",
       Travel::AsGiven},
      {"translate-identifiers", 0, kAsTranslated, Value::None, nullptr,
       "translate what looks like code in running text too: names with an underscore or dots, calls, options, "
       "dot-commands, paths, URLs and e-mail addresses (kept as they are by default)",
       Travel::AsGiven},
      {"glossary", 0, kAsTranslated, Value::File, "FILE",
       "terms that are never translated (no target) or always translated so: CSV or TSV of "
       "source,target[,pair][,ignore-case], or TBX",
       Travel::AsGiven},
      {"as-specified", 0, kAsTranslated, Value::None, nullptr,
       "none of the above: the component's own behaviour only (no translate attribute, no extra attributes, no lang)",
       Travel::AsGiven},
      {"progress", 0, kTranslate, Value::Choice, "STYLE",
       "bar (default on a terminal), plain (one line per page, for logs), none", Travel::Never, 0, 0, nullptr,
       "bar|plain|none"},
      {"quiet", 'q', kTranslate, Value::None, nullptr, "print nothing but errors"},
      {"memory", 0, kPageRuns | kText | kMemory | kReview, Value::File, "FILE",
       "the translation memory " + memoryDefault + "; a text found there never goes to the engine", Travel::ByTheRun},
      {"no-memory", 0, kPageRuns | kText, Value::None, nullptr,
       "translate without a memory file ($ORV_MEMORY_FILE=none does the same)", Travel::ByTheRun},
      {"prefetch", 0, kPageRuns, Value::None, nullptr,
       "send every text the job will need to the engine ahead, many in flight (apertium: the default; command: when "
       "this or --engine-procs is given)",
       Travel::AsGiven},
      {"no-prefetch", 0, kPageRuns, Value::None, nullptr, "ask the engine one text at a time, as the job goes",
       Travel::AsGiven},
      {"engine-procs", 0, kPageRuns, Value::Count, "N",
       "spread the texts sent ahead over N copies of the engine's program (default 1)", Travel::AsGiven, 1, 64,
       "a number of engine processes"},
      {"jobs", 'j', kTranslate, Value::Count, "N",
       "translate N pages at once, each in a process of its own (default: one per core)", Travel::Never, 1, 1024,
       "a number of pages"},
      {"shard", 0, kTranslate, Value::Text, "K/N",
       "translate only the K-th of N parts of the site (K from 1, or from 0 with --shard-base 0): the parts are the "
       "same on every machine, and N runs, one per part, write what one run writes",
       Travel::Never},
      {"shard-base", 0, kTranslate | kPlan, Value::Choice, "0|1",
       "what K of --shard K/N counts from: 1 (default) or 0, as a Kubernetes job's index or a Slurm array from 0 does",
       Travel::Never, 0, 0, nullptr, "0|1"},
      {"shards", 0, kPlan, Value::Count, "N", "the number of parts to plan", Travel::Never, 1, 100000,
       "a number of parts"},
      {"sniff", 0, kTranslate | kPlan, Value::None, nullptr,
       "in folders, also translate files whose content looks like HTML, whatever their names"},
      {"page-timeout", 0, kTranslate, Value::Seconds, "SECONDS",
       "give up a page whose worker shows no sign of life this long (default 120, or three times --timeout if that "
       "is longer)",
       Travel::Never, 0.1, 604800, "seconds"},
      {"source", 0, kReview, Value::File, "SRC", "the pages OUT was translated from (a folder, or a page for a page)"},
      {"port", 0, kReview, Value::Count, "N", "listen on 127.0.0.1:N (default: a free port); the address is printed",
       Travel::Never, 1, 65535, "a port number"},
      {"open", 0, kReview, Value::None, nullptr, "open the address in the desktop's browser"},
      {"write", 0, kReview, Value::None, nullptr,
       "write each corrected page into OUT as it is saved, as translate writes it"},
      {"site", 0, kMemory, Value::Folder, "DIR",
       "export or unknown: only the entries of the pages inside DIR, shown relative to it"},
      {"unreviewed", 0, kMemory, Value::None, nullptr, "export: only the entries no person reviewed yet"},
      {"per-page", 0, kMemory, Value::Folder, "DIR",
       "export: one file per page instead of FILE, in a tree of folders under DIR that mirrors the site"},
      {"format", 0, kMemory, Value::Choice, "FORMAT", "export: po or xliff (default: by FILE's name)", Travel::Never, 0,
       0, nullptr, "po|xliff"},
      {"language", 0, kMemory, Value::Language, "LANG",
       "export: the target language, when the memory holds several; import: stands in for the file's own"},
      {"report", 0, kMemory, Value::File, "FILE", "import: write every problem to FILE (the terminal shows 20)"},
      {"component", 'c', kRegister, Value::File, "FILE", "the component file (default: the one beside orvhtml)"},
      {"registry", 0, kTranslate | kText | kRegister | kSettings, Value::File, "FILE",
       "the registry file (default: $ORV_REGISTRY_FILE, else the per-user file)"},
      {"help", 'h', kTranslate | kText | kRegister | kSettings | kMemory | kReview | kPlan, Value::None, nullptr,
       "this text"},
      // The worker's own, given by the run that starts it (host/page_worker.h).
      {"root", 0, kWorker, Value::Folder, "FOLDER", "no document is opened outside it", Travel::Never, 0, 0, nullptr,
       nullptr, true},
      {"name", 0, kWorker, Value::Text, "SHOWN", "the page's name in messages", Travel::Never, 0, 0, nullptr, nullptr,
       true},
      {"pages", 0, kWorker, Value::File, "FILE", "the run's pages, one a line", Travel::Never, 0, 0, nullptr, nullptr,
       true},
      {"claims", 0, kWorker, Value::Folder, "FOLDER", "the run's frame claims", Travel::Never, 0, 0, nullptr, nullptr,
       true},
      {"memory-share", 0, kWorker, Value::Text, "BYTES,WORKERS", "this worker's share of the run's memory",
       Travel::Never, 0, 0, nullptr, nullptr, true},
      {"memory-since", 0, kWorker, Value::Text, "ROW", "where the run's entries of the memory begin", Travel::Never, 0,
       0, nullptr, nullptr, true},
  };
}

// "  -o, --output OUT" in a column of 25, then the help wrapped below it.
std::string HelpLines(const Option& option, size_t width) {
  constexpr size_t kColumn = 25;
  std::string head = option.letter ? std::string("  -") + option.letter + ", --" : std::string("      --");
  head += option.name;
  if (option.placeholder) head += std::string(" ") + option.placeholder;
  std::string text = head;
  size_t lineStart = 0;
  // At least two spaces must part head and help. --max-memory SIZE makes a head of 23 characters,
  // which still fits and is padded to 25; --translate-identifiers makes 29, so it gets two spaces
  // and its help begins after 31.
  if (text.size() + 2 > kColumn) {
    text += "  ";
  } else {
    text.resize(kColumn, ' ');
  }
  size_t begin = 0;
  const std::string& help = option.help;
  bool firstWord = true;
  while (begin < help.size()) {
    size_t end = help.find(' ', begin);
    if (end == std::string::npos) end = help.size();
    const std::string word = help.substr(begin, end - begin);
    // The 1 is the space before the word. At width 100, a line of 95 takes a word of 4 but sends
    // one of 5 to the next line. The first word is never moved and no word is split, so a long one
    // can pass the width.
    if (!firstWord && text.size() - lineStart + 1 + word.size() > width) {
      text += "\n" + std::string(kColumn, ' ');
      lineStart = text.size() - kColumn;
    } else if (!firstWord) {
      text += ' ';
    }
    text += word;
    firstWord = false;
    begin = end + 1;
  }
  return text + "\n";
}

// Prints limits without trailing zeros: 0.001 and 604800 come out as written. %g keeps six
// significant digits, so a limit of 1000000 would appear as 1e+06.
std::string Shown(double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", number);
  return text;
}

}  // namespace

// register and unregister share one bit and so take the same options. A set with no entry here,
// such as kWorker, still works as a filter for the options.
const std::vector<CommandInfo>& AllCommands() {
  static const std::vector<CommandInfo> commands = {
      {"translate", kTranslate, "PAGE|FOLDER...",
       "translate pages and whole sites (-o OUT, --out-dir DIR or --in-place)"},
      {"text", kText, "TEXT...", "translate plain texts (no TEXT: each line of standard input)"},
      {"register", kRegister, "", "register the component file in the registry"},
      {"unregister", kRegister, "", "remove its registration"},
      {"settings", kSettings, "[list | get NAME | set NAME VALUE]",
       "list, get or set the host settings (Context, PopUpWnd, Busy, QuickMode, ...)"},
      {"memory", kMemory, "stats | clear | export FILE | import FILE | unknown | copy FROM TO | merge FROM TO",
       "look after the translation memory"},
      {"plan", kPlan, "FOLDER...",
       "show the parts of a site that --shard K/N translates: pages, bytes and words of each"},
      {"review", kReview, "OUT", "correct a translated site on its pages, in the browser (a local web page)"},
  };
  return commands;
}

const std::vector<Option>& AllOptions() {
  static const std::vector<Option> table = MakeTable();
  return table;
}

// A name missing from the table ends the program, since there would be no entry to return a
// reference to; text typed by a user must be checked before it gets here.
const Option& OptionNamed(std::string_view name) {
  for (const Option& option : AllOptions()) {
    if (name == option.name) return option;
  }
  std::fprintf(stderr, "orvhtml: no option --%.*s in the table\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

// Hidden options are included, unlike in OptionsHelp, because the worker's parser has to know
// them. The last field is true for all kinds of value but None.
std::vector<OptionSpec> OptionsOf(CommandSet command) {
  std::vector<OptionSpec> specs;
  for (const Option& option : AllOptions()) {
    if (option.commands & command) specs.push_back({option.name, option.letter, option.value != Value::None});
  }
  return specs;
}

std::string OptionsHelp(CommandSet command, size_t width) {
  std::string text;
  for (const Option& option : AllOptions()) {
    // One shared bit is enough: --timeout, with kPageRuns | kText, is listed for translate and
    // text but not for review.
    if ((option.commands & command) && !option.hidden) text += HelpLines(option, width);
  }
  return text;
}

// Rebuilds the arguments in the table's order, not the order the user typed; several values of one
// option keep their stored order. Options that travel ByTheRun are skipped here, so whoever starts
// the worker has to add those.
std::vector<std::string> ArgumentsAsGiven(const ParsedArguments& parsed) {
  std::vector<std::string> arguments;
  for (const Option& option : AllOptions()) {
    if (option.travel != Travel::AsGiven || !parsed.Has(option.name)) continue;
    for (const std::string& value : parsed.values.at(option.name)) {
      // Name and value are joined into one argument, so that a value that is empty or begins with
      // a dash stays attached to its option: an empty keep-only becomes --keep-only=. A flag gives
      // its name alone, as in --translate-code.
      arguments.push_back(std::string("--") + option.name + (option.value == Value::None ? "" : "=" + value));
    }
  }
  return arguments;
}

// number is written only on success and problem only on failure. The option has to be a Count or
// Seconds: the message appends its unit, and the other kinds leave that null, which must not be
// added to a string.
bool ReadNumber(const ParsedArguments& parsed, std::string_view name, double& number, std::string& problem) {
  const Option& option = OptionNamed(name);
  const std::string text = parsed.Value(option.name);
  char* end = nullptr;
  // A Count is read in base 10 and stops at the point of 2.5, which the next test then refuses,
  // while a Seconds value may be 2.5 or 1e3. A Count too large for long comes back as the largest
  // long, which is beyond each Count's limit in the table.
  const double read = option.value == Value::Count ? static_cast<double>(std::strtol(text.c_str(), &end, 10))
                                                   : std::strtod(text.c_str(), &end);
  // Empty text needs its own test, as it reads as 0 with end on the terminator. The range is
  // tested in the positive and then negated so that nan, which strtod accepts and which fails both
  // comparisons, is refused too.
  if (text.empty() || *end != '\0' || !(read >= option.least && read <= option.most)) {
    // For --jobs=0 this gives: --jobs takes a number of pages from 1 to 1024, not "0".
    problem = std::string("--") + option.name + " takes " + option.unit + " from " + Shown(option.least) + " to " +
              Shown(option.most) + ", not \"" + text + "\"";
    return false;
  }
  number = read;
  return true;
}

bool CheckNumbers(const ParsedArguments& parsed, std::string& problem) {
  for (const Option& option : AllOptions()) {
    // Options not given are skipped, so defaults are not tested here; nor is --max-memory, whose
    // kind is Size.
    if ((option.value != Value::Count && option.value != Value::Seconds) || !parsed.Has(option.name)) continue;
    double number = 0;
    // The first wrong option in table order ends the check, so problem holds one message. The
    // number itself is dropped and must be read again where it is used.
    if (!ReadNumber(parsed, option.name, number, problem)) return false;
  }
  return true;
}

}  // namespace host
