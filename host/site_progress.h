// Where a run of pages stands, for the user: a site run and a run of pages given alone alike.
//
// Bar (on a terminal): one overall line (pages done of all, bytes done, time so far and an
// estimate of the time left) with a line for each page being translated below it, redrawn in
// place at most ten times a second; messages are printed above it. Plain (for logs): one line
// per page as it ends. Quiet: only failures.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "host/worker_messages.h"

namespace host {

enum class ProgressStyle { Bar, Plain, Quiet };

class SiteProgress {
 public:
  SiteProgress(ProgressStyle style, bool quickMode, size_t pages, std::uintmax_t bytes, FILE* out = stderr);

  void PageStarted(int slot, const std::string& name, std::uintmax_t size);
  void PageStatus(int slot, int percent, int phase);
  // `detail` says why a page failed, or what it cost when it was translated.
  // `written` names the files a translated page was saved to.
  void PageEnded(int slot, PageOutcome outcome, const std::string& detail, const std::string& written = {});
  // A line for the user, printed above the bar.
  void Message(const std::string& line);
  // Redraws the bar when it is due.
  void Tick();
  // Takes the bar away, for the summary.
  void Finish();

 private:
  struct Current {
    std::string name;
    std::uintmax_t size = 0;
    int percent = 0;
    int phase = 0;
    std::chrono::steady_clock::time_point started;
  };
  const char* PhaseName(int phase) const;
  void Erase();
  void Draw();
  std::string OverallLine() const;
  std::string Elapsed() const;

  ProgressStyle style_;
  bool quickMode_;
  FILE* out_;
  size_t pages_;
  std::uintmax_t bytes_;
  size_t done_ = 0;
  std::uintmax_t bytesDone_ = 0;
  std::map<int, Current> current_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDrawn_{};
  int linesDrawn_ = 0;
  bool dirty_ = false;
};

}  // namespace host
