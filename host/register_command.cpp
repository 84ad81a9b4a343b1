// orvhtml register / unregister: the component file's own registration entry points.
#include <cstdio>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/component_loader.h"
#include "host/exit_status.h"
#include "host/option_table.h"
#include "host/run_lock.h"
#include "platform/registry.h"

namespace host {

// Serves both commands with one option table, so unregister takes what register takes. Help is
// looked at before errors, so --help is answered even beside a bad argument.
int RegisterCommand(const std::vector<std::string>& arguments, bool unregister) {
  const char* name = unregister ? "unregister" : "register";
  ParsedArguments parsed = ParseArguments(arguments, OptionsOf(kRegister));
  if (parsed.Has("help")) {
    std::printf(
        "Usage: orvhtml %s [--component FILE] [--registry FILE]\n"
        "Calls %s of the component file (default: %s) so that hosts %s it through the registry.\n\n%s",
        name, unregister ? "DllUnregisterServer" : "DllRegisterServer", DefaultComponentFile().c_str(),
        unregister ? "no longer find" : "find", OptionsHelp(kRegister).c_str());
    return kExitTranslated;
  }
  if (!parsed.error.empty() || !parsed.operands.empty()) {
    PrintError((parsed.error.empty() ? "unexpected argument " + parsed.operands[0] : parsed.error) + "\nTry 'orvhtml " +
               name + " --help'.");
    return kExitUsage;
  }
  // The registry file must be set before the component registers itself and before RegistryFile()
  // is asked for the closing message.
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));
  std::string file = parsed.Value("component", DefaultComponentFile());
  std::string error;
  // The lock is a local of the function, so it is held until the return, over the whole
  // registration and the message after it.
  RunLock lock;  // never beside a run's first-use registration
  lock.Take(false);
  // On failure `error` carries the text to print, and the exit status tells a component error from
  // a usage error.
  if (!RegisterComponentFile(file, unregister, error)) {
    PrintError(error);
    return kExitComponentError;
  }
  std::fprintf(stderr, "orvhtml: %s %s (registry %s)\n", unregister ? "unregistered" : "registered", file.c_str(),
               RegistryFile().c_str());
  return kExitTranslated;
}

}  // namespace host
