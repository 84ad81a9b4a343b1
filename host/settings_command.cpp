// orvhtml settings: reads and writes the host settings that the component consults.
#include <cstdio>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/known_settings.h"
#include "host/option_table.h"
#include "platform/registry.h"

namespace host {
namespace {

// This is a printf format: its one %s takes the registry key, so a literal percent sign added here
// must be doubled.
constexpr char kHelp[] =
    "Usage: orvhtml settings [list | get NAME | set NAME VALUE] [--registry FILE]\n"
    "Reads and writes the host settings that the component reads before a whole-page run, under\n"
    "HKEY_CURRENT_USER\\%s in the registry file.\n"
    "\n"
    "Settings:\n";

const std::vector<OptionSpec> kOptions = OptionsOf(kSettings);

}  // namespace

// Results go to standard output, while complaints go through PrintError. Help is answered before a
// parse error is looked at, so it works beside a wrong option.
int SettingsCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::printf(kHelp, kHostSettingsKey);
    for (const SettingInfo& setting : KnownSettings()) std::printf("  %-10s %s\n", setting.name, setting.meaning);
    std::printf("\nOptions:\n%s", OptionsHelp(kSettings).c_str());
    return kExitTranslated;
  }
  // Returns the exit status as well, so that a caller can print the message and leave in one
  // statement.
  auto usage = [](const std::string& message) {
    PrintError(message + "\nTry 'orvhtml settings --help'.");
    return kExitUsage;
  };
  if (!parsed.error.empty()) return usage(parsed.error);
  // Must come before the first read or write, which would otherwise use another registry file.
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));
  const std::vector<std::string>& words = parsed.operands;
  std::string action = words.empty() ? "list" : words[0];
  std::string error;

  if (action == "list" && words.size() <= 1) {
    for (const SettingInfo& setting : KnownSettings()) {
      auto value = ReadSetting(setting, error);
      // An empty value alone is no failure: `error` tells an unreadable setting from one that is
      // not set. The first failure ends the list, with the earlier lines already printed.
      if (!error.empty()) {
        PrintError(error);
        return kExitInputOutput;
      }
      std::printf("%-10s %s\n", setting.name, value ? value->c_str() : "(not set)");
    }
    return kExitTranslated;
  }
  // The word counts are part of the test, so "get Busy 1" or "set Busy" falls through to the usage
  // message.
  if ((action == "get" && words.size() == 2) || (action == "set" && words.size() == 3)) {
    const SettingInfo* setting = FindSetting(words[1]);
    if (!setting) return usage("unknown setting \"" + words[1] + "\" (Context, PopUpWnd, Busy, QuickMode)");
    if (action == "get") {
      auto value = ReadSetting(*setting, error);
      if (!error.empty()) {
        PrintError(error);
        return kExitInputOutput;
      }
      if (!value) {
        // An unset value leaves standard output empty and gives a failing status, so a script does
        // not take it for a stored 0.
        PrintError(std::string(setting->name) + " is not set (the component reads it as 0)");
        return kExitInputOutput;
      }
      std::printf("%s\n", value->c_str());
      return kExitTranslated;
    }
    if (!WriteSetting(*setting, words[2], error)) {
      PrintError(error);
      return setting->isNumber ? kExitUsage : kExitInputOutput;
    }
    return kExitTranslated;
  }
  return usage("settings takes list, get NAME or set NAME VALUE");
}

}  // namespace host
