// Ctrl-C for a running translation, the way the host's own window would stop it.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked in every thread (call BlockStopSignals first thing in the
// command, before any thread starts) and taken by one watching thread with sigwait. The first signal
// posts kStopMessage to the program's message-only window; its window procedure, run by the
// component's message pump, calls StopTranslate on the object; the engines' programs are ended
// at once, so that a call waiting for a hung engine fails now rather than at its timeout. The second signal ends the
// program at once with kExitInterrupted, but not in the middle of writing an output file:
// the exit waits for the file being saved (a few milliseconds), so no partial file is left,
// says whether the page under way was written, and resets Busy when the run under way set it. A
// run still going a few seconds after the first signal is ended the same way, with kExitStopped.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "outside/component.h"
#include "platform/user.h"

namespace host {

void BlockStopSignals();

class StopWatcher {
 public:
  // Whether the watcher tells the user of the first signal; a site's worker leaves that to the
  // run that stops it, which says it once for all its pages.
  enum class Notes { Said, Left };
  explicit StopWatcher(Notes notes = Notes::Said);
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

  // The object whose StopTranslate the window calls (borrowed; null to forget it).
  void SetTarget(IOrvHTMLParserObj* object) { target_ = object; }
  bool StopRequested() const { return stopRequested_.load(); }
  // Held while an output file is written: the immediate exit waits for it.
  std::mutex& SavingLock() { return saving_; }
  HWND Window() const { return window_; }
  // Whether a TranslateAll2 call under way has set Busy (it was free when the call began).
  void SetRunHoldsBusy(bool holds) { runHoldsBusy_ = holds; }
  // Ends the program now, as a second signal does, after `note` on standard error (any thread).
  // Where the note says "no output written for the page being translated", it is said once the
  // save under way is done, naming the page and whether it was written after all.
  [[noreturn]] void EndAtOnce(const std::string& note, int status);
  // The page being translated, not written yet; then, under SavingLock, that it was written.
  void StartPage(const std::string& name);
  void PageWritten();

 private:
  static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Watch();
  std::string WrittenNote();

  const Notes notes_;
  HWND window_ = nullptr;
  IOrvHTMLParserObj* target_ = nullptr;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> ending_{false};
  std::atomic<bool> runHoldsBusy_{false};
  std::mutex saving_;
  std::mutex page_;  // guards the three below
  std::string pageName_;
  bool pageWritten_ = false;
  int pagesWritten_ = 0;
  std::thread watcher_;
};

inline constexpr UINT kStopMessage = WM_APP + 1;

}  // namespace host
