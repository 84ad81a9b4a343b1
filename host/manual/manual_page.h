// The manual page orvhtml(1) and the bash completion of orvhtml, both made from the option table
// (host/option_table.h) at build time by the program orvhtml_manual, and installed beside orvhtml.
#pragma once

#include <string>

namespace host {

// The page in roff (man(7)) for `version`: every command with its options, the engines, the exit
// statuses, the environment and the files.
std::string ManualPage(const std::string& version);
// A bash completion script: commands, each command's options, and values by their kind.
std::string BashCompletion();

}  // namespace host
