// GNU-style parsing of one subcommand's arguments: "--name=value", "--name value", "-x value",
// "-xvalue", flags, "--" ending the options, and a lone "-" as an operand (standard input or
// output). Options may stand before, between or after the operands.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace host {

struct OptionSpec {
  const char* longName;  // without "--"
  char shortName;        // 0 for none
  bool takesValue;
};

struct ParsedArguments {
  std::map<std::string, std::vector<std::string>> values;  // long name -> each value given
  std::vector<std::string> operands;
  std::string error;  // set when the arguments do not parse

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The last value given for `name`, or `fallback`.
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
};

ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& options);

// --timeout SECONDS (its limits: host/option_table.cpp), kept to the millisecond; false with a
// message naming the limits.
bool ReadTimeout(const ParsedArguments& parsed, std::chrono::milliseconds& timeout, std::string& error);

}  // namespace host
