// Progress events: the percentage of the job's counters, sent to every connected sink.
#include "jobs/progress.h"

#include <cmath>

#include "outside/component.h"

namespace {

// The event's 16-bit type keeps the low 16 bits of a value.
SHORT LowSixteenBits(int64_t value) { return SHORT(uint16_t(uint64_t(value) & 0xFFFFu)); }

}  // namespace

SHORT ProgressPercentage(int32_t done, int32_t total) {
  if (total == 0) return 0;
  // |done * 100 / total| stays below 2^31 * 100, so the quotient truncates into 64 bits
  // without leaving the integer range, whatever the counters hold.
  int64_t value = int64_t(std::trunc(double(done) * 100.0 / double(total)));
  SHORT percentage = LowSixteenBits(value);
  if (percentage < 0) return 0;
  if (percentage > 100) return 100;
  return percentage;
}

void ReportProgress(ComponentState& state) {
  FireChangeStatus(state, ProgressPercentage(state.progressDone, state.progressTotal),
                   LowSixteenBits(int32_t(state.phase)));
}

void FireChangeStatus(ComponentState& state, SHORT proc, SHORT s_stat) {
  // The argument block lives on the stack, so it cannot fail to be there. Arguments are
  // stored last first: proc, the method's first parameter, is argument 1.
  VARIANTARG arguments[2];
  VariantInit(&arguments[0]);
  VariantInit(&arguments[1]);
  // Counted once: sinks that connect during the event get the next one.
  const size_t count = state.sinks.places.size();
  for (size_t k = 0; k < count; ++k) {
    // The list may have changed from inside an earlier sink's handler.
    if (k >= state.sinks.places.size() || !state.sinks.places[k]) continue;
    ComPtr<IDispatch> sink = state.sinks.places[k];
    arguments[1].vt = VT_I2;
    arguments[1].iVal = proc;
    arguments[0].vt = VT_I2;
    arguments[0].iVal = s_stat;
    DISPPARAMS params = {arguments, nullptr, 2, 0};
    sink->Invoke(DISPID_ChangeStatus, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
  }
  VariantClear(&arguments[0]);
  VariantClear(&arguments[1]);
}
