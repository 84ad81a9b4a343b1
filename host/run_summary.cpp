/*
 * Adds up the text counts of a run and words its closing lines. AddCounts folds one set of counts
 * into a running total, and SummaryText formats finished totals, leaving out the parts on
 * unchanged files and links when they are zero.
 */
#include "host/run_summary.h"

#include <cstdio>

namespace host {

namespace {

// Only a count of 1 takes the singular: "1 page", but "0 pages" and "2 pages".
std::string Count(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void AddCounts(TextCounts& total, const TextCounts& more) {
  total.sent += more.sent;
  total.served += more.served;
  total.failed += more.failed;
  total.words += more.words;
}

std::string SummaryText(const RunTotals& totals) {
  std::string text = Count(totals.pagesTranslated, "page", "pages") + " translated, " +
                     std::to_string(totals.pagesFailed) + " failed, " + std::to_string(totals.pagesSkipped) +
                     " skipped; " + Count(totals.filesCopied, "file", "files") + " copied";
  if (totals.filesUnchanged > 0) text += ", " + std::to_string(totals.filesUnchanged) + " already in place";
  if (totals.linksMade > 0) text += ", " + Count(totals.linksMade, "link", "links") + " made";
  char speed[128];
  // A run with no measured time shows a speed of 0 instead of dividing by zero; 1200 words in 8
  // seconds give " in 8.0 s (150 words a second)".
  double perSecond = totals.seconds > 0 ? totals.texts.words / totals.seconds : 0;
  std::snprintf(speed, sizeof speed, " in %.1f s (%.0f words a second)", totals.seconds, perSecond);
  text += '\n';  // appended on its own: gcc 12 wrongly warns (-Wrestrict) on "\n" + std::string&&
  text += Count(totals.texts.sent, "text", "texts") + " sent to the engine, " + std::to_string(totals.texts.served) +
          " served from the memory, " + std::to_string(totals.texts.failed) + " failed; " +
          Count(totals.texts.words, "word", "words") + speed;
  return text;
}

}  // namespace host
