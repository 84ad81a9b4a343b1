#include "quick/quick_passes.h"

void RunQuickPasses(ComponentState& state, IHTMLElementCollection* all) {
  state.phase = JobPhase::AttributePass;
  TranslateAttributeTexts(state, all);
  if (state.stopRequested) return;
  state.progressDone = 0;
  ReportProgress(state);  // ChangeStatus(0, 1): phase is still 1 here

  state.phase = JobPhase::BodyPass;
  TranslateBodyRuns(state);
  // Sent also when the body pass ended because of a stop.
  state.progressDone = 1;
  state.progressTotal = 1;
  ReportProgress(state);
}
