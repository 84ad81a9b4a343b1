/*
 * Finds the object's progress event point, advises the sink on it and keeps the cookie that
 * Disconnect needs to undo this.
 */
#include "host/progress_connection.h"

namespace host {

bool ProgressConnection::Connect(IOrvHTMLParserObj* object, IUnknown* sink) {
  ComPtr<IConnectionPointContainer> container;
  if (ComPtr<IOrvHTMLParserObj>(object).As(container)) {
    container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point_.Out());
  }
  if (!point_ || FAILED(point_->Advise(sink, &cookie_))) {
    // Zero marks that nothing is advised, so Disconnect then has nothing to undo.
    cookie_ = 0;
    return false;
  }
  return true;
}

void ProgressConnection::Disconnect() {
  if (cookie_ != 0) point_->Unadvise(cookie_);
  cookie_ = 0;
}

}  // namespace host
