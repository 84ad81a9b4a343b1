// The subcommands of orvhtml. Each takes its own arguments (after the subcommand's name) and
// gives the program's exit status (host/exit_status.h).
#pragma once

#include <string>
#include <vector>

namespace host {

// The mode used when --mode is not given: the structured mode keeps every formatted part with its
// own translated slice, in the translation's order.
inline constexpr char kDefaultMode[] = "structured";

int TranslateCommand(const std::vector<std::string>& arguments);
int TextCommand(const std::vector<std::string>& arguments);
int RegisterCommand(const std::vector<std::string>& arguments, bool unregister);
int SettingsCommand(const std::vector<std::string>& arguments);
int MemoryCommand(const std::vector<std::string>& arguments);
int ReviewCommand(const std::vector<std::string>& arguments);
int PlanCommand(const std::vector<std::string>& arguments);

// "orvhtml: message" on standard error.
void PrintError(const std::string& message);

}  // namespace host
