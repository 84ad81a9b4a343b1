/*
 * Attaches the chosen memory to a session and reports its counts; a failure to attach ends the run
 * only when the user named the memory.
 */
#include "host/memory_use.h"

#include "host/commands.h"
#include "host/exit_status.h"

namespace host {

// `status` is written only when the result is false.
bool StartMemory(Session& session, const MemoryChoice& choice, const std::string& engineChoice, bool quiet,
                 int& status) {
  if (!choice.use) return true;
  std::string error;
  if (session.UseMemory(choice.path, engineChoice, error)) return true;
  if (choice.given) {
    PrintError(error + " (translate without one with --no-memory)");
    status = kExitInputOutput;
    return false;
  }
  if (!quiet) PrintError("warning: " + error + "; translating without a memory");
  return true;
}

void ReportMemory(const Session& session) {
  const engines::MemoryEngine* memory = session.Memory();
  // With no text served or sent there is nothing to report.
  if (!memory || memory->Served() + memory->Sent() == 0) return;
  PrintError("memory: " + std::to_string(memory->Served()) + " text" + (memory->Served() == 1 ? "" : "s") +
             " served, " + std::to_string(memory->Sent()) + " sent to the engine");
}

}  // namespace host
