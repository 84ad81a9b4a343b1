// Every option of orvhtml, each defined once: its names, the commands that take it, the kind
// and limits of its value, its help text, and how it travels from a site run to its workers.
// The parser's list (OptionsOf), the commands' --help (OptionsHelp), the manual page and the bash
// completion (host/manual_page.h) are all made from it, and a test holds the README's synopsis
// to it, so none of them can name an option the others lack.
//
// Adding an option: add one Option to AllOptions() in host/option_table.cpp, next to its
// neighbours in help order: its long name (and short letter), the commands (a mask of
// CommandSet), the value (Value::None for a flag, else the kind, a placeholder such as "FILE" and
// the limits a number must keep), the help text (one sentence or two; it is wrapped), and
// `travel`: AsGiven when a site's worker needs it as the user gave it (it is then passed on
// word for word), ByTheRun when the run gives the worker a value of its own making, Never for
// what only the run itself uses. Read its value where the command reads its options; give it a
// place in the README's synopsis, which the test checks. Nothing else needs to change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/command_line.h"

namespace host {

// The commands, as bits, so that an option can belong to several.
enum CommandSet : unsigned {
  kTranslate = 1u << 0,
  kText = 1u << 1,
  kRegister = 1u << 2,  // register and unregister
  kSettings = 1u << 3,
  kMemory = 1u << 4,
  kWorker = 1u << 5,  // the hidden page-worker command: see host/page_worker.h
  kReview = 1u << 6,
  kPlan = 1u << 7,
};

// What an option's value is: for the help's placeholder, the manual and the completion.
enum class Value {
  None,       // a flag
  Text,       // any text
  File,       // a file name
  Folder,     // a folder name
  Count,      // a whole number within [least, most]
  Seconds,    // a decimal number of seconds within [least, most]
  Size,       // a size in bytes with a unit: 8G, 500M
  Choice,     // one of `choices`
  Language,   // a BCP 47 tag
  Engine,     // an engine (host help: Engines)
  Selectors,  // a list of selectors, separated by commas
};

// How a site run hands the option to a worker process.
enum class Travel {
  Never,     // the run's own (--jobs, --out-dir as given, --progress, ...)
  AsGiven,   // passed on word for word, as the user gave it: the worker reads it as a run of one page does
  ByTheRun,  // the run gives the worker a value of its own making (the memory it chose, its share of memory)
};

struct Option {
  const char* name;  // the long name, without "--"
  char letter;       // the short name, 0 for none
  unsigned commands;
  Value value;
  const char* placeholder;  // in help: "FILE"; null for a flag
  std::string help;
  Travel travel = Travel::Never;
  double least = 0, most = 0;     // a Count's or Seconds' limits
  const char* unit = nullptr;     // what a Count or Seconds counts, for messages: "a number of pages", "seconds"
  const char* choices = nullptr;  // a Choice's words, separated by '|'
  bool hidden = false;            // the worker's own: in no help
};

// The commands a user runs, in help order: name, operands, and what it does in a line.
struct CommandInfo {
  const char* name;
  CommandSet set;
  const char* operands;
  const char* summary;
};
const std::vector<CommandInfo>& AllCommands();

const std::vector<Option>& AllOptions();
// The option named `name` (long name); it must be in the table.
const Option& OptionNamed(std::string_view name);
// The parser's list of options for `command`.
std::vector<OptionSpec> OptionsOf(CommandSet command);
// The help lines of `command`'s options, in the table's order, wrapped to `width` columns.
std::string OptionsHelp(CommandSet command, size_t width = 100);

// The options of `parsed` that travel as given, again as arguments ("--name=value"), for a worker.
std::vector<std::string> ArgumentsAsGiven(const ParsedArguments& parsed);

// A Count or Seconds option's value within the table's limits; false with a message naming them.
bool ReadNumber(const ParsedArguments& parsed, std::string_view name, double& number, std::string& problem);
// Every Count or Seconds option of `parsed` within its limits, also one that this run has no use
// for (--jobs or --page-timeout with -o): a wrong value is never taken silently.
bool CheckNumbers(const ParsedArguments& parsed, std::string& problem);

}  // namespace host
