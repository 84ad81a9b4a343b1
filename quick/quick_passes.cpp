#include "quick/quick_passes.h"

#include "jobs/progress.h"
#include "quick/attribute_texts.h"
#include "quick/body_runs.h"

void RunQuickPasses(ComponentState& state, IHTMLElementCollection* all) {
  state.phase = JobPhase::AttributePass;
  TranslateAttributeTexts(state, all);
  if (state.stopRequested) return;
  state.progressDone = 0;
  ReportProgress(state);  // ChangeStatus(0, 1): phase is still 1 here

  state.phase = JobPhase::BodyPass;
  TranslateBodyRuns(state);
  // The body's elements were replaced: the answers found for the old ones would keep them alive.
  state.translateStates.Clear();
  // Sent also when the body pass ended because of a stop.
  state.progressDone = 1;
  state.progressTotal = 1;
  ReportProgress(state);
}
