// The subcommands of orvhtml. Each takes its own arguments (after the subcommand's name) and
// gives the program's exit status (host/exit_status.h).
#pragma once

#include <string>
#include <vector>

namespace host {

// The mode used when --mode is not given. Quick until the structured mode works end to end.
inline constexpr char kDefaultMode[] = "quick";

int TranslateCommand(const std::vector<std::string>& arguments);
int TextCommand(const std::vector<std::string>& arguments);
int RegisterCommand(const std::vector<std::string>& arguments, bool unregister);
int SettingsCommand(const std::vector<std::string>& arguments);

// "orvhtml: message" on standard error.
void PrintError(const std::string& message);

}  // namespace host
