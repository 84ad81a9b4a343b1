#include "host/stop_watcher.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "engines/child_process.h"
#include "host/exit_status.h"
#include "host/known_settings.h"

namespace host {
namespace {

constexpr char kWindowClass[] = "OrvHtmlHostWindow";
constexpr time_t kStopGraceSeconds = 3;

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A closed terminal and Ctrl-\ end a run as Ctrl-C does: cleanly, with Busy reset.
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGQUIT);
  sigaddset(&signals, SIGUSR1);  // wakes the watcher when the program ends
  return signals;
}

}  // namespace

void BlockStopSignals() {
  sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopWatcher::StopWatcher(Notes notes) : notes_(notes) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &StopWatcher::WindowProcedure;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);  // already registered on a second watcher: fine
  window_ = CreateWindowExA(0, kWindowClass, "orvhtml", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  watcher_ = std::thread([this] { Watch(); });
}

StopWatcher::~StopWatcher() {
  ending_ = true;
  pthread_kill(watcher_.native_handle(), SIGUSR1);
  watcher_.join();
  if (window_) DestroyWindow(window_);
  UnregisterClassA(kWindowClass, nullptr);
}

void StopWatcher::Watch() {
  sigset_t signals = StopSignals();
  for (;;) {
    int signal = 0;
    if (stopRequested_) {
      // A run that does not come to its stop in time (deep in one long step) is ended as a
      // second signal would end it: a signal sent once, as by `kill` or a service manager, must
      // not be left waiting.
      timespec grace{kStopGraceSeconds, 0};
      signal = sigtimedwait(&signals, nullptr, &grace);
      if (signal < 0 && errno == EAGAIN && !ending_) {
        EndAtOnce("\norvhtml: the run did not stop within " + std::to_string(kStopGraceSeconds) +
                      " s of the signal: ended; no output written for the page being translated",
                  kExitStopped);
      }
      if (signal < 0) continue;
    } else if (sigwait(&signals, &signal) != 0) {
      continue;
    }
    if (ending_) return;
    if (signal == SIGUSR1) continue;
    if (!stopRequested_.exchange(true)) {
      static const char kNote[] = "\norvhtml: stopping; press Ctrl-C again to quit at once\n";
      if (notes_ == Notes::Said) {
        ssize_t ignored = write(STDERR_FILENO, kNote, sizeof kNote - 1);
        (void)ignored;
      }
      if (window_) PostMessageA(window_, kStopMessage, 0, 0);
      // An engine call under way would hold the stop back until its timeout.
      engines::StopAllChildProcesses();
      continue;
    }
    EndAtOnce("\norvhtml: interrupted; no output written for the page being translated", kExitInterrupted);
  }
}

void StopWatcher::EndAtOnce(const std::string& note, int status) {
  std::lock_guard<std::mutex> waitForSave(saving_);
  std::string line = note;
  constexpr std::string_view kUnderWay = "no output written for the page being translated";
  if (size_t at = line.find(kUnderWay); at != std::string::npos) line.replace(at, kUnderWay.size(), WrittenNote());
  line += "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  // The run that set Busy will not reach its own reset.
  if (runHoldsBusy_) {
    std::string error;
    if (!WriteSetting(*FindSetting(kSettingBusy), "0", error)) {
      std::string message = "orvhtml: " + error + "\n";
      ignored = write(STDERR_FILENO, message.data(), message.size());
    }
  }
  // The engine's helpers run in process groups of their own, out of Ctrl-C's reach.
  engines::EndAllChildProcessGroups();
  _exit(status);
}

void StopWatcher::StartPage(const std::string& name) {
  std::lock_guard<std::mutex> lock(page_);
  pageName_ = name;
  pageWritten_ = false;
}

void StopWatcher::PageWritten() {
  std::lock_guard<std::mutex> lock(page_);
  pageWritten_ = true;
  ++pagesWritten_;
}

std::string StopWatcher::WrittenNote() {
  std::lock_guard<std::mutex> lock(page_);
  const std::string name = pageName_.empty() ? "the page being translated" : pageName_;
  if (pageWritten_) return name + " was written";
  std::string note = "no output written for " + name;
  if (pagesWritten_ > 0) {
    note += " (" + std::to_string(pagesWritten_) +
            (pagesWritten_ == 1 ? " page before it was" : " pages before it were") + " written)";
  }
  return note;
}

LRESULT StopWatcher::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStopMessage) {
    auto* self = reinterpret_cast<StopWatcher*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && self->target_) self->target_->StopTranslate();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace host
