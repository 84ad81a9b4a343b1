/*
 * Settles whether a run may go on when its translation memory cannot be opened: a file the user
 * gave ends it, any other costs only a warning.
 */
#include "host/memory_use.h"

#include "host/commands.h"
#include "host/exit_status.h"

namespace host {

bool StartMemory(Session& session, const MemoryChoice& choice, const std::string& engineChoice, bool quiet,
                 int& status) {
  if (!choice.use) return true;
  std::string error;
  if (session.UseMemory(choice.path, engineChoice, error)) {
    if (session.MemoryReadOnly() && !quiet) {
      PrintError("note: the translation memory " + choice.path +
                 " may not be written: its answers are used, and this run's new ones are not kept");
    }
    return true;
  }
  // status is set on this path alone, so a caller may read it only after false.
  if (choice.given) {
    PrintError(error + " (translate without one with --no-memory)");
    status = kExitInputOutput;
    return false;
  }
  if (!quiet || choice.chosenByRun) PrintError("warning: " + error + "; translating without a memory");
  return true;
}

}  // namespace host
