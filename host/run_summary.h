// What a site run did, added up over its pages, and the lines that tell the user at the end.
#pragma once

#include <string>

#include "host/engine_tally.h"

namespace host {

struct RunTotals {
  long pagesTranslated = 0;
  long pagesFailed = 0;
  long pagesSkipped = 0;    // not started: the run was stopped or refused first
  long filesCopied = 0;     // assets, linked or copied
  long filesUnchanged = 0;  // assets already in place from an earlier run
  long linksMade = 0;
  TextCounts texts;
  double seconds = 0;
};

void AddCounts(TextCounts& total, const TextCounts& more);

// Two lines, without the program's prefix: the pages and files, then the texts, words and speed.
std::string SummaryText(const RunTotals& totals);

}  // namespace host
