/*
 * Turns the end of each page into a progress line and a share of the totals. Ended adds the page's
 * counts whatever its outcome and remembers whether any page was refused or failed. Summarise
 * belongs after the last page, as it takes the bar away and prints the totals.
 */
#include "host/run_report.h"

#include "host/commands.h"

namespace host {

RunReport::RunReport(ProgressStyle style, bool quickMode, size_t pages, std::uintmax_t bytes)
    : progress_(style, quickMode, pages, bytes) {}

void RunReport::Ended(int slot, const PageEnd& end) {
  AddCounts(totals_.texts, end.counts);
  std::string detail = end.reason;
  switch (end.outcome) {
    case PageOutcome::Translated:
      ++totals_.pagesTranslated;
      detail = std::to_string(end.counts.words) + (end.counts.words == 1 ? " word" : " words");
      if (end.counts.failed > 0) detail += ", " + std::to_string(end.counts.failed) + " texts kept as they were";
      break;
    case PageOutcome::Stopped:
      ++totals_.pagesSkipped;
      break;
    case PageOutcome::Refused:
      ++totals_.pagesFailed;
      // The flag is set only after this test, so the first refused page gets the full explanation.
      detail = refused_ ? "as the page before it" : ExplainRefusal(end.refusal, end.holder);
      refused_ = true;
      break;
    case PageOutcome::Failed:
      ++totals_.pagesFailed;
      failedPage_ = true;
      break;
  }
  std::string written;
  for (const std::string& file : end.saved) written += (written.empty() ? "" : ", ") + file;
  progress_.PageEnded(slot, end.outcome, detail, written);
}

void RunReport::Summarise(double seconds, bool quiet) {
  // Stands before the quiet test so that the bar is removed in either case.
  progress_.Finish();
  if (quiet) return;
  totals_.seconds = seconds;
  const std::string summary = SummaryText(totals_);
  // Each line goes to PrintError by itself to get its own prefix. Text ending in a newline would
  // add no empty line.
  for (size_t start = 0; start < summary.size();) {
    size_t end = summary.find('\n', start);
    if (end == std::string::npos) end = summary.size();
    PrintError(summary.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace host
