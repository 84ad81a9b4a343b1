#include "jobs/frame_job.h"

#include "jobs/extra_attributes.h"
#include "jobs/page_language.h"
#include "quick/quick_passes.h"
#include "structured/structured_phases.h"

namespace {

void RunModeAndExtensions(ComponentState& state, IHTMLElementCollection* all) {
  if (!state.quickMode) {
    RunStructuredPhases(state, all);
  } else {
    RunQuickPasses(state, all);
  }
  // What the host settings switch on beyond the modes' own work; nothing without them.
  if (state.stopRequested) return;
  TranslateExtraAttributes(state, all);
  if (state.stopRequested) return;
  MarkPageLanguage(state, all);
}

}  // namespace

void RunFrameJob(ComponentState& state) {
  state.jobIdle = false;
  state.inAll.Reset();
  // The input document is only scrolled along by the structured mode; it is never changed.
  if (state.inDocument && FAILED(state.inDocument->get_all(state.inAll.Out()))) state.inAll.Reset();

  ComPtr<IHTMLElementCollection> all;
  if (state.outDocument && SUCCEEDED(state.outDocument->get_all(all.Out())) && all) {
    RunChosenMode(state, all.Get());
  }

  state.inAll.Reset();
  all.Reset();
  state.inDocument.Reset();
  state.outDocument.Reset();
  state.jobIdle = true;
}

void RunChosenMode(ComponentState& state, IHTMLElementCollection* all) {
  state.translateStates.Clear();
  RunModeAndExtensions(state, all);
  state.translateStates.Clear();
}
