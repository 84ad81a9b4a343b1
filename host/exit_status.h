// The exit statuses of orvhtml, one per kind of outcome, so that scripts can tell them apart.
#pragma once

namespace host {

enum ExitStatus : int {
  kExitTranslated = 0,
  kExitComponentError = 1,  // the component could not be registered, loaded or created
  kExitUsage = 2,           // wrong command line
  kExitInputOutput = 3,     // a page could not be read, or an output not written
  kExitStopped = 4,         // Ctrl-C stopped the run; nothing was written for the page
  kExitRefused = 5,         // TranslateAll2 refused the run because of a host setting
  kExitEngine = 6,          // the engine cannot work, or some of its calls failed
  kExitInterrupted = 130,   // a second Ctrl-C: ended at once
};

}  // namespace host
