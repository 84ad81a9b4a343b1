/*
 * Sorts a subcommand's arguments into named values and operands in one pass, and reads the timeout
 * out of that result. Parsing stops at the first argument it cannot accept and leaves the message
 * in the result beside whatever was gathered before it, so a caller has to look at the error
 * before the values. Values are filed under the long name whichever form was typed, so lookups go
 * by long name.
 */
#include "host/command_line.h"

#include "host/option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

// A flag, or an option given as "--name=", is present with an empty value, so this gives the empty
// string for it and not the fallback.
std::string ParsedArguments::Value(const std::string& name, const std::string& fallback) const {
  auto found = values.find(name);
  return found == values.end() || found->second.empty() ? fallback : found->second.back();
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& options) {
  ParsedArguments parsed;
  auto fail = [&](std::string message) {
    if (parsed.error.empty()) parsed.error = std::move(message);
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionSpec* matched = nullptr;
    std::string value;
    bool hasInlineValue = false;
    std::string shown;
    if (argument.starts_with("--")) {
      std::string name = argument.substr(2);
      if (size_t equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
        hasInlineValue = true;
      }
      shown = "--" + name;
      for (const OptionSpec& option : options) {
        if (name == option.longName) matched = &option;
      }
    } else {
      // There is a second character here: a lone "-" has already gone to the operands.
      shown = argument.substr(0, 2);
      for (const OptionSpec& option : options) {
        if (option.shortName != 0 && argument[1] == option.shortName) matched = &option;
      }
      if (matched && argument.size() > 2) {
        if (!matched->takesValue) {
          fail("option " + shown + " takes no value (write short flags one by one)");
          break;
        }
        value = argument.substr(2);
        hasInlineValue = true;
      }
    }
    if (!matched) {
      fail("unknown option " + shown);
      break;
    }
    // An inline value counts even when empty, so "--name=" leaves the next argument alone. Without
    // one, the next argument is the value whatever it looks like, "--" included.
    if (matched->takesValue && !hasInlineValue) {
      if (i + 1 >= arguments.size()) {
        fail("option " + shown + " needs a value");
        break;
      }
      value = arguments[++i];
    } else if (!matched->takesValue && hasInlineValue) {
      fail("option " + shown + " takes no value");
      break;
    }
    parsed.values[matched->longName].push_back(value);
  }
  return parsed;
}

bool ReadTimeout(const ParsedArguments& parsed, std::chrono::milliseconds& timeout, std::string& error) {
  double seconds = 0;
  if (!ReadNumber(parsed, "timeout", seconds, error)) return false;
  // At least one millisecond: 0.0004 seconds would round to 0 and becomes 1, while 2.5 gives 2500.
  timeout = std::chrono::milliseconds(std::max(1LL, std::llround(seconds * 1000)));
  return true;
}

}  // namespace host
