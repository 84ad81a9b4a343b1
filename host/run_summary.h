// What a site run did, added up over its pages, and the lines that tell the user at the end.
#pragma once

#include <string>

#include "host/counting_engine.h"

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
  std::string part;  // which part of the site a run of one part was (empty: the whole site)
};

void AddCounts(TextCounts& total, const TextCounts& more);
// What was counted between `earlier` and `later`.
TextCounts SubtractCounts(const TextCounts& later, const TextCounts& earlier);

// Lines without the program's prefix, each short enough for 80 columns with it: the part of the
// site, the pages, the
// files (when there were any), the texts sent, those the memory served (repeats within the run
// apart from answers of earlier runs), those the stream sent ahead answered, then the words and
// the speed.
std::string SummaryText(const RunTotals& totals);

}  // namespace host
