/*
 * Settles whether a whole-page run may start and puts a refusal into words. A run begins with
 * TakeRunLock, which takes the lock, reads the settings, clears a Busy left by a dead run and
 * predicts the outcome. If the component turns the run down after all, RefusalAfterRun judges by
 * those same saved settings before it looks at Busy afresh. The reason found either way can be
 * given to ExplainRefusal.
 */
#include "host/run_refusal.h"

#include "host/commands.h"
#include "host/known_settings.h"
#include "platform/registry.h"

namespace host {
namespace {

bool IsOne(const std::optional<std::string>& value) { return value && SettingNumber(*value) == 1; }

// `name` must be in the settings table, since the result of FindSetting is dereferenced. The error
// text is dropped, so an unreadable setting looks like one that is not set.
std::optional<std::string> Read(const char* name) {
  std::string error;
  return ReadSetting(*FindSetting(name), error);
}

}  // namespace

SettingsBeforeRun ReadSettingsBeforeRun() {
  return {Read(kSettingContext), Read(kSettingPopUpWnd), Read(kSettingBusy)};
}

Refusal PredictRefusal(const SettingsBeforeRun& before) {
  if (IsOne(before.context) && (!before.popUp || SettingNumber(*before.popUp) == 0)) return Refusal::Context;
  if (IsOne(before.busy)) return Refusal::Busy;
  return Refusal::None;
}

Refusal RefusalAfterRun(const SettingsBeforeRun& before) {
  // The saved values are needed here: the component resets Context to 0 as it ignores the request,
  // so a fresh read would miss that reason.
  const Refusal predicted = PredictRefusal(before);
  if (predicted != Refusal::None) return predicted;
  return IsOne(Read(kSettingBusy)) ? Refusal::Busy : Refusal::Unexplained;
}

std::string ExplainRefusal(Refusal refusal, long process) {
  switch (refusal) {
    case Refusal::Context:
      return "the host setting Context was 1 and PopUpWnd is 0, which tells the component to ignore the request "
             "(it has now reset Context to 0, so the next run goes ahead; to keep it from coming back: " +
             SettingsAdvice("set PopUpWnd 1") + ")";
    case Refusal::Busy:
      return "the host setting Busy is 1 in " + RegistryFile() +
             ", and no run of ours holds it: another program set it, or marks a run of its own; if nothing else is "
             "translating, clear it with: " +
             SettingsAdvice("set Busy 0");
    case Refusal::RunUnderWay: {
      std::string text = "the host setting Busy: another run";
      if (process != 0) text += " (process " + std::to_string(process) + ")";
      text += " is translating with the registry " + RegistryFile() + "; try again when it has ended";
      return text;
    }
    case Refusal::None:
    case Refusal::Unexplained:
      break;
  }
  return "the component did not run (TranslateAll2 gave S_OK); check the host settings with: " + SettingsAdvice("list");
}

RunStart TakeRunLock(RunLock& lock) {
  RunStart start;
  start.taken = lock.Take(true);
  // The settings stay unread and `refusal` stays None on this path, so a caller must look at
  // `taken` first.
  if (start.taken == RunLock::Taken::NotAFile) return start;
  SettingsBeforeRun& before = start.before;
  before = ReadSettingsBeforeRun();
  if (start.taken == RunLock::Taken::HeldByOther) {
    start.refusal = Refusal::RunUnderWay;
    return start;
  }
  // With Busy at 1 and process 4321 left in the file, a successful write turns before.busy into
  // "0" and the prediction below no longer sees it. After a failed write it stays at 1, and the
  // run is refused as Busy unless Context comes first.
  if (IsOne(before.busy) && lock.LeftByProcess() != 0) {
    std::string who = "process ";
    who += std::to_string(lock.LeftByProcess());
    if (std::string error; WriteSetting(*FindSetting(kSettingBusy), "0", error)) {
      PrintError("note: the host setting Busy was left at 1 by an earlier run (" + who +
                 ") that ended during its run; it is cleared");
      before.busy.emplace(1, '0');
    } else {
      PrintError("warning: the host setting Busy was left at 1 by an earlier run (" + who +
                 ") that ended during its run, and cannot be cleared: " + error);
    }
  }
  start.refusal = PredictRefusal(before);
  return start;
}

}  // namespace host
