// The connection of a sink to the component object's progress events (ChangeStatus), for a run
// that follows them: the translate command's display and a site worker's relay both connect here.
//
// Ownership: the connection keeps a reference to the object's connection point from Connect on;
// the point keeps the sink for as long as it is advised. Disconnect unadvises it; nothing else
// does, so a run that gives up early leaves the sink to the object's own release.
#pragma once

#include "outside/component.h"
#include "platform/com_ptr.h"

namespace host {

class ProgressConnection {
 public:
  // Advises `sink` (not null) on the object's event interface. False when the object offers no
  // such events or refuses the sink; the run goes on without them. `object` may be null: false.
  bool Connect(IOrvHTMLParserObj* object, IUnknown* sink);
  // Unadvises the sink when Connect advised it; harmless otherwise, and when called again.
  void Disconnect();

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace host
