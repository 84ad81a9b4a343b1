/*
 * Turns the component's status events into terminal or log output. ProgressSink unpacks an event's
 * two arguments and passes them to ProgressDisplay::OnStatus, which draws or prints them and then
 * counts finished documents, so that the next event is shown under the right name. StartPage must
 * come before a page's events, since it sets the list and the index that the naming relies on.
 */
#include "host/progress_display.h"

#include "outside/component.h"

namespace host {

const char* ProgressDisplay::PhaseName(int phase) const {
  if (quickMode_) {
    switch (phase) {
      case 1:
        return "attributes";
      case 3:
        return "body text";
    }
  } else {
    switch (phase) {
      case 1:
        return "collecting elements";
      case 2:
        return "grouping";
      case 3:
        return "translating";
    }
  }
  return "working";
}

void ProgressDisplay::StartPage(std::vector<std::string> documents) {
  documents_ = std::move(documents);
  job_ = 0;
  lastPhase_ = -1;
  lastTenth_ = -1;
}

std::string ProgressDisplay::CurrentDocument() const {
  // Once more jobs have ended than StartPage listed, the name falls back to a plain "frame".
  return job_ < documents_.size() ? documents_[job_] : std::string("frame");
}

void ProgressDisplay::OnStatus(int percent, int phase) {
  if (style_ == ProgressStyle::Quiet) return;
  if (style_ == ProgressStyle::Bar) {
    constexpr int kWidth = 30;
    // Rounds down to whole cells: 50 percent fills 15 of the 30 and 99 percent fills 29, so the
    // bar is not full before 100.
    int filled = percent * kWidth / 100;
    std::fprintf(out_, "\r[%s%s] %3d%%  %-20s %s\x1b[K", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent, PhaseName(phase), CurrentDocument().c_str());
    lineOpen_ = true;
  } else {
    int tenth = percent / 10;
    // Percents 40 to 49 all give tenth 4, so a phase climbing through them prints one line, at the
    // first of them it reports.
    if (phase != lastPhase_ || tenth != lastTenth_) {
      std::fprintf(out_, "%s: %s %d%%\n", CurrentDocument().c_str(), PhaseName(phase), percent);
    }
    lastPhase_ = phase;
    lastTenth_ = tenth;
  }
  std::fflush(out_);
  if (percent >= 100 && phase == 3) {
    ++job_;
    // With -1 in both, the next document's first event prints even if its phase and tenth match
    // the last ones shown.
    lastPhase_ = -1;
    lastTenth_ = -1;
  }
}

void ProgressDisplay::Finish() {
  if (lineOpen_) std::fprintf(out_, "\n");
  lineOpen_ = false;
}

void* ProgressSink::QueryExtraInterface(REFIID riid) {
  return riid == DIID__IOrvHTMLParserObjEvents ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT ProgressSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (id != DISPID_ChangeStatus || !params || params->cArgs != 2 || !params->rgvarg) return DISP_E_MEMBERNOTFOUND;
  Variant proc, phase;
  // IDispatch passes arguments last first, so rgvarg[1] is the event's first argument, the
  // percentage, and rgvarg[0] its second, the phase.
  if (FAILED(VariantChangeType(proc.Get(), &params->rgvarg[1], 0, VT_I4)) ||
      FAILED(VariantChangeType(phase.Get(), &params->rgvarg[0], 0, VT_I4))) {
    return DISP_E_TYPEMISMATCH;
  }
  display_.OnStatus(proc.Get()->lVal, phase.Get()->lVal);
  return S_OK;
}

}  // namespace host
