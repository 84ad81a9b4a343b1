// Shows the component's ChangeStatus events to the user.
//
// A ProgressSink is the event sink connected to the object; it hands each event to the
// display. Bar: one line on a terminal, redrawn (percentage, phase by name, the document being
// translated). Plain: one line per phase and per ten percent, for logs. Quiet: nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com_object.h"

namespace host {

enum class ProgressStyle { Bar, Plain, Quiet };

class ProgressDisplay {
 public:
  ProgressDisplay(ProgressStyle style, bool quickMode, FILE* out = stderr)
      : style_(style), quickMode_(quickMode), out_(out) {}

  // The documents of the page in the order the component translates them (top first, frames
  // depth first); a job ends with its 100 percent event of phase 3.
  void StartPage(std::vector<std::string> documents);
  void OnStatus(int percent, int phase);
  // Ends the bar's line, if one is drawn.
  void Finish();
  const char* PhaseName(int phase) const;

 private:
  std::string CurrentDocument() const;

  ProgressStyle style_;
  bool quickMode_;
  FILE* out_;
  std::vector<std::string> documents_;
  size_t job_ = 0;
  int lastPhase_ = -1;
  int lastTenth_ = -1;
  bool lineOpen_ = false;
};

class ProgressSink final : public ComObject<ProgressSink, IDispatch> {
 public:
  explicit ProgressSink(ProgressDisplay& display) : display_(display) {}
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;
  void* QueryExtraInterface(REFIID riid);

 private:
  ProgressDisplay& display_;
};

}  // namespace host
