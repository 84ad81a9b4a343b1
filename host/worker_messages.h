// What a page worker tells the run that started it: one line per message on its standard
// output, a word first, then its values separated by blanks (a reason or a path takes the
// rest of the line). The worker's standard error carries messages for the user.
//
//   documents N                    the page opened, with N documents (its frames included)
//   status PERCENT PHASE           the component's progress on the current document
//   saved PATH                     an output written
//   texts SENT SERVED FAILED WORDS what went to the engine
//   result KIND [REASON]           the last line: translated, failed, stopped or refused
#pragma once

namespace host {

inline constexpr char kPageWorkerCommand[] = "page-worker";

enum class PageOutcome { Translated, Failed, Stopped, Refused };

inline const char* OutcomeWord(PageOutcome outcome) {
  switch (outcome) {
    case PageOutcome::Translated:
      return "translated";
    case PageOutcome::Failed:
      return "failed";
    case PageOutcome::Stopped:
      return "stopped";
    case PageOutcome::Refused:
      return "refused";
  }
  return "failed";
}

}  // namespace host
