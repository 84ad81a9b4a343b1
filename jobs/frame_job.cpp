#include "jobs/frame_job.h"

void RunFrameJob(ComponentState& state) {
  state.jobIdle = 0;
  state.jobIdle = 1;
}

void RunPhases(ComponentState&, IHTMLElementCollection*) {}
