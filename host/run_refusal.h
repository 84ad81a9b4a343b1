// Whether the component takes a whole-page run, and why not: the host settings it decides by
// (Context, PopUpWnd, Busy), read as it reads them, and the words that tell the user why and how
// to clear it. The component keeps its own test; this is the host's one reading of the same
// rule, for every run of ours (a page of this process, a site's worker, the prefetch).
//
// A run of ours holds the run lock beside the registry (host/run_lock.h) while the component
// runs, so a Busy of 1 can be told apart: a live run of ours (the lock is held, its process is
// known), one of ours that died during its run (cleared here, the process named), or something
// else's (the component refuses, and so do we).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/run_lock.h"

namespace host {

enum class Refusal {
  None,         // the component takes the run
  Context,      // Context was 1 and PopUpWnd 0: the request is ignored once (Context is reset to 0)
  Busy,         // Busy is 1, and no run of ours holds it
  RunUnderWay,  // another run of ours holds the run lock
  Unexplained,  // the component gave S_OK with none of the above
};

// The settings as they stood just before the run; nullopt when not set or not readable.
struct SettingsBeforeRun {
  std::optional<std::string> context, popUp, busy;
};
SettingsBeforeRun ReadSettingsBeforeRun();

// The component's rule over `before`: Context first, then Busy.
Refusal PredictRefusal(const SettingsBeforeRun& before);
// After a run that the component turned down: the predicted reason, else Busy as it is now
// (another program may have set it in between), else Unexplained.
Refusal RefusalAfterRun(const SettingsBeforeRun& before);
// Why, and how to clear it, for the registry in use; `process` the holder of a RunUnderWay.
std::string ExplainRefusal(Refusal refusal, long process = 0);

// Takes `lock` for a whole-page run and reads the settings before it. A Busy of 1 that a run of
// ours left when it died during its run is cleared and said so, naming the process (as no run
// holds it any more). RunUnderWay when another run of ours holds the lock (lock.OtherProcess()).
struct RunStart {
  RunLock::Taken taken = RunLock::Taken::Unavailable;
  Refusal refusal = Refusal::None;  // predicted
  SettingsBeforeRun before;
};
RunStart TakeRunLock(RunLock& lock);

}  // namespace host
