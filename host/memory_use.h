// How translate puts the chosen translation memory in front of its engine, and what it says
// about it at the end.
#pragma once

#include <string>

#include "host/memory_choice.h"
#include "host/session.h"

namespace host {

// Opens the memory `choice` names for the session's engine. A memory file the user named that
// cannot be used ends the run (false, with `status`); the default one is only warned about.
bool StartMemory(Session& session, const MemoryChoice& choice, const std::string& engineChoice, bool quiet,
                 int& status);

}  // namespace host
