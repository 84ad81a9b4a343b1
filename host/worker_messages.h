// What a page worker tells the run that started it: one JSON object per line on its standard
// output, as the engines' protocol is; its standard error carries messages for the user.
//
//   {"documents": 3}                                      the page opened, with its frames
//   {"status": {"percent": 40, "phase": 3}}               the component's progress
//   {"end": {"outcome": "translated", "status": 0, "texts": {...}, "saved": ["out/a.html"]}}
//                                                         the last line: how the page ended
//
// An end names its outcome (translated, failed, stopped, refused), the worker's exit status,
// the refusal by its name (host/run_refusal.h) or the reason a page failed, the page's text
// counts and the files written.
#pragma once

#include <string>
#include <vector>

#include "host/counting_engine.h"
#include "host/run_refusal.h"

namespace host {

inline constexpr char kPageWorkerCommand[] = "page-worker";

enum class PageOutcome { Translated, Failed, Stopped, Refused };
const char* OutcomeWord(PageOutcome outcome);

// How one page's job ended, in the process that ran it or as its worker told it.
struct PageEnd {
  PageOutcome outcome = PageOutcome::Failed;
  int status = 0;                   // the exit status the page gives (host/exit_status.h)
  Refusal refusal = Refusal::None;  // with Refused
  long holder = 0;                  // with Refusal::RunUnderWay: the process that holds the run
  std::string reason;               // with Failed: why
  TextCounts counts;                // this page's texts
  std::vector<std::string> saved;   // the files written
};

std::string DocumentsMessage(size_t documents);
std::string StatusMessage(int percent, int phase);
std::string EndMessage(const PageEnd& end);

// One line of a worker, read. False for a line that is no message of ours.
struct WorkerMessage {
  enum class Kind { Documents, Status, End } kind = Kind::Status;
  size_t documents = 0;
  int percent = 0, phase = 0;
  PageEnd end;
};
bool ReadWorkerMessage(const std::string& line, WorkerMessage& message);

}  // namespace host
