// Kept apart from the run classes so that code using only those needs no COM runtime.
#include "engines/run_list.h"
#include "platform/com_runtime.h"

namespace engines {

FormatRunClassRegistration::FormatRunClassRegistration() {
  ComPtr<FormatRunFactory> factory = FormatRunFactory::Make();
  if (!factory) {
    status_ = E_OUTOFMEMORY;
    return;
  }
  DWORD cookie = 0;
  status_ =
      CoRegisterClassObject(CLSID_FormatRun, factory->Unknown(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  if (SUCCEEDED(status_)) cookie_ = cookie;
}

FormatRunClassRegistration::~FormatRunClassRegistration() {
  if (cookie_ != 0) CoRevokeClassObject(cookie_);
}

}  // namespace engines
