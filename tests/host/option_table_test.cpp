// The option table against what is made from it or must agree with it: the README's synopsis,
// and the worker's command line, which must carry every option a worker reads as it was given.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/option_table.h"

namespace {

using host::AllOptions;
using host::Option;

// The synopsis block of the README, as the lines of each command ("translate" -> its lines).
std::map<std::string, std::string> ReadmeSynopsis() {
  // A README that cannot be opened leaves the text empty, so the fence is not found and the caller
  // gets an empty map, not an exception.
  std::ifstream in(std::string(ORV_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const size_t begin = readme.find("```\norvhtml translate ");
  // The search starts three characters on, past the opening fence, or it would find that same
  // fence again.
  const size_t end = readme.find("```", begin + 3);
  std::map<std::string, std::string> commands;
  if (begin == std::string::npos || end == std::string::npos) return commands;
  // Four characters are skipped, the three backticks and the line break, so the first line read
  // begins with "orvhtml translate " and sets the command before any text is stored.
  std::istringstream block(readme.substr(begin + 4, end - begin - 4));
  std::string current;
  for (std::string line; std::getline(block, line);) {
    // The name runs from index 8, just past "orvhtml ", to the next space: in "orvhtml translate
    // page" that space is at 17, which gives 9 characters, "translate". With no further space the
    // length is huge and substr takes the rest of the line.
    if (line.starts_with("orvhtml ")) current = line.substr(8, line.find(' ', 8) - 8);
    // A line that does not start with "orvhtml " continues the command above it, and a command
    // with several synopsis lines gathers them all under one key.
    commands[current] += line + "\n";
  }
  return commands;
}

TEST(OptionTable, TheReadmeSynopsisNamesEveryOptionOfEveryCommand) {
  const std::map<std::string, std::string> synopsis = ReadmeSynopsis();
  ASSERT_FALSE(synopsis.empty()) << "no synopsis block in README.md";
  // "register" and "unregister" share one bit, so an option of that bit must be named in the lines
  // of both.
  const std::pair<const char*, unsigned> commands[] = {
      {"translate", host::kTranslate}, {"text", host::kText},         {"register", host::kRegister},
      {"unregister", host::kRegister}, {"settings", host::kSettings}, {"memory", host::kMemory},
      {"review", host::kReview},       {"plan", host::kPlan},
  };
  for (auto [name, bit] : commands) {
    // This must stop the test, since at() below throws for a command the map lacks.
    ASSERT_TRUE(synopsis.count(name)) << "the synopsis has no line for orvhtml " << name;
    for (const Option& option : AllOptions()) {
      // Every command takes --help, as the README says once.
      if (!(option.commands & bit) || option.hidden || option.name == std::string("help")) continue;
      const std::string& lines = synopsis.at(name);
      // An option that takes a value must be followed by a space, so that a search for "--engine "
      // is not satisfied by "--engine-procs N".
      const std::string after = option.placeholder ? " " : "";
      // Either spelling is enough; an option without a letter can be found by its long name only.
      const bool named = lines.find(std::string("--") + option.name + after) != std::string::npos ||
                         (option.letter && lines.find(std::string("-") + option.letter + after) != std::string::npos);
      EXPECT_TRUE(named) << "orvhtml " << name << " --" << option.name << " is missing from README.md's synopsis";
    }
  }
}

// A site run hands its workers the options they read as given; the worker must take each, and
// read the same values back.
TEST(OptionTable, WhatTravelsAsGivenReachesTheWorkerUnchanged) {
  // The list mixes the ways to write an option: value as the next argument, value after "=", a
  // short letter, a flag without value, a repeated option and values with spaces in them.
  const std::vector<std::string> given = {"page.html",
                                          "--mode",
                                          "quick",
                                          "-e",
                                          "command:a b",
                                          "--timeout=2.5",
                                          "--to",
                                          "pt-BR",
                                          "--keep",
                                          "div.api code",
                                          "--keep",
                                          "#x",
                                          "--translate-code",
                                          "--engine-procs",
                                          "3",
                                          "--jobs",
                                          "2",
                                          "--out-dir",
                                          "out",
                                          "--progress=plain"};
  host::ParsedArguments parsed = host::ParseArguments(given, host::OptionsOf(host::kTranslate));
  ASSERT_EQ(parsed.error, "");
  std::vector<std::string> passed = host::ArgumentsAsGiven(parsed);
  // The page goes in front as in the given list, so that the worker's line is parsed with its
  // positional argument too.
  passed.insert(passed.begin(), "page.html");
  host::ParsedArguments worker = host::ParseArguments(passed, host::OptionsOf(host::kWorker));
  ASSERT_EQ(worker.error, "");
  // The whole table is walked, not just the options given above, so an option that turns up at the
  // worker without having been given fails as well.
  for (const Option& option : AllOptions()) {
    if (option.travel == host::Travel::AsGiven) {
      EXPECT_TRUE(option.commands & host::kWorker) << "--" << option.name << " travels but no worker takes it";
      EXPECT_EQ(worker.Has(option.name), parsed.Has(option.name)) << option.name;
      if (parsed.Has(option.name)) {
        // The values are compared only for an option that was given, as at() throws for a missing
        // key.
        EXPECT_EQ(worker.values.at(option.name), parsed.values.at(option.name));
      }
    } else {
      EXPECT_FALSE(worker.Has(option.name)) << "--" << option.name << " is the run's own";
    }
  }
}

TEST(OptionTable, NumbersAreReadWithinTheirLimits) {
  struct Case {
    const char* option;
    const char* value;
    bool ok;
  };
  // The pairs sit on both sides of a limit or break the form: "1x" has a trailing letter, "1.5" is
  // a fraction where jobs wants a whole number, and an empty value is refused.
  const Case cases[] = {
      {"timeout", "0.001", true}, {"timeout", "0.0004", false}, {"timeout", "86401", false},
      {"timeout", "1x", false},   {"jobs", "0", false},         {"jobs", "1024", true},
      {"jobs", "1.5", false},     {"engine-procs", "", false},  {"page-timeout", "0.1", true},
  };
  for (const Case& c : cases) {
    host::ParsedArguments parsed;
    // The value is stored directly, without ParseArguments, so the verdict comes from ReadNumber
    // alone.
    parsed.values[c.option] = {c.value};
    double number = 0;
    std::string problem;
    EXPECT_EQ(host::ReadNumber(parsed, c.option, number, problem), c.ok) << c.option << " " << c.value;
    if (!c.ok) {
      // A refusal must name the option as the user types it: for 0.0004 the text contains
      // "--timeout takes ".
      EXPECT_NE(problem.find(std::string("--") + c.option + " takes "), std::string::npos) << problem;
    }
  }
}

}  // namespace
