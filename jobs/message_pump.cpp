#include "jobs/message_pump.h"

#include "platform/user.h"

void PumpMessages() {
  // Everything goes through, a quit message included: taken here, it is consumed.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
