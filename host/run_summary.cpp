/*
 * Does the arithmetic on text counts and words the closing summary. AddCounts gathers the counts
 * of pages into a total, SubtractCounts gives the difference between two readings of a growing
 * count, and SummaryText turns the finished totals into lines. All three work on values alone and
 * print nothing.
 */
#include "host/run_summary.h"

#include <cstdio>

namespace host {

namespace {

std::string Count(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Goes field by field, as does SubtractCounts: a new field of TextCounts has to be added to both,
// or it is silently left out.
void AddCounts(TextCounts& total, const TextCounts& more) {
  total.sent += more.sent;
  total.served += more.served;
  total.remembered += more.remembered;
  total.failed += more.failed;
  total.words += more.words;
  total.asked += more.asked;
  total.servedAhead += more.servedAhead;
}

TextCounts SubtractCounts(const TextCounts& later, const TextCounts& earlier) {
  TextCounts counts;
  counts.sent = later.sent - earlier.sent;
  counts.served = later.served - earlier.served;
  counts.remembered = later.remembered - earlier.remembered;
  counts.failed = later.failed - earlier.failed;
  counts.words = later.words - earlier.words;
  counts.asked = later.asked - earlier.asked;
  counts.servedAhead = later.servedAhead - earlier.servedAhead;
  return counts;
}

std::string SummaryText(const RunTotals& totals) {
  std::string pages = Count(totals.pagesTranslated, "page", "pages") + " translated, " +
                      std::to_string(totals.pagesFailed) + " failed, " + std::to_string(totals.pagesSkipped) +
                      " skipped";
  std::string files;
  // Unchanged files alone still bring in the copied count, as in "0 files copied, 5 already in
  // place".
  if (totals.filesCopied > 0 || totals.filesUnchanged > 0) {
    files = Count(totals.filesCopied, "file", "files") + " copied";
    if (totals.filesUnchanged > 0) files += ", " + std::to_string(totals.filesUnchanged) + " already in place";
  }
  if (totals.linksMade > 0) files += (files.empty() ? "" : ", ") + Count(totals.linksMade, "link", "links") + " made";
  const TextCounts& texts = totals.texts;
  char speed[128];
  // A run without measured time shows a speed of 0 instead of dividing by zero; 300 words in 60 s
  // give 5.
  const double perSecond = totals.seconds > 0 ? texts.words / totals.seconds : 0;
  std::snprintf(speed, sizeof speed, " in %.1f s (%.0f words a second)", totals.seconds, perSecond);
  // One short line each, so that none wraps on a terminal of 80 columns after the prefix.
  std::string text = totals.part.empty() ? std::string() : totals.part + '\n';
  text += pages;
  text += '\n';  // appended on its own: gcc 12 wrongly warns (-Wrestrict) on "\n" + std::string&&
  if (!files.empty()) text += files + '\n';
  text += Count(texts.sent, "text", "texts") + " sent to the engine, " + std::to_string(texts.failed) + " failed\n";
  if (texts.served > 0) {
    // `remembered` is a part of `served`: 10 served with 4 remembered reads as 6 repeats and 4
    // earlier answers.
    text += "memory: " + std::to_string(texts.served - texts.remembered) + " repeats within this run, " +
            std::to_string(texts.remembered) + " answers of earlier runs\n";
  }
  if (texts.asked > 0) {
    text += "streamed ahead: " + std::to_string(texts.servedAhead) + " of " + std::to_string(texts.asked) +
            " engine requests (" + std::to_string(100 * texts.servedAhead / texts.asked) + "%)\n";
  }
  text += Count(texts.words, "word", "words") + speed;
  return text;
}

}  // namespace host
