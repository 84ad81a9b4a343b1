// What a run of pages tells the user as its pages end, and the totals it sums up at the end:
// the same lines whether the pages ran in this process or in a site's workers. It shows the
// run's progress (host/site_progress.h), adds up each page's end (host/worker_messages.h) and
// prints the summary (host/run_summary.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/run_summary.h"
#include "host/site_progress.h"
#include "host/worker_messages.h"

namespace host {

class RunReport {
 public:
  RunReport(ProgressStyle style, bool quickMode, size_t pages, std::uintmax_t bytes);

  SiteProgress& Progress() { return progress_; }
  RunTotals& Totals() { return totals_; }
  // The page in `slot` ended: its counts are added, its line shown. The first refusal is
  // explained, the later ones only counted.
  void Ended(int slot, const PageEnd& end);
  bool Refused() const { return refused_; }
  bool PageFailed() const { return failedPage_; }
  // The summary lines, after the bar is taken away (nothing with `quiet`).
  void Summarise(double seconds, bool quiet);

 private:
  SiteProgress progress_;
  RunTotals totals_;
  bool refused_ = false;
  bool failedPage_ = false;
};

}  // namespace host
