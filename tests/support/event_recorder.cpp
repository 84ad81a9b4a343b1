/*
 * Provides a sink that stores the status events it receives and a guard that ties a sink to a
 * source's connection point. The source calls Invoke, which checks the shape of the call, records
 * the event and then runs the test's handler. SinkConnection advises on construction and drops the
 * point again when any step fails.
 */
#include "tests/support/event_recorder.h"

#include <algorithm>

#include "outside/component.h"

namespace orvtest {

std::vector<SHORT> EventRecorder::Phases() const {
  std::vector<SHORT> phases;
  for (const StatusEvent& event : events_) {
    if (std::find(phases.begin(), phases.end(), event.s_stat) == phases.end()) phases.push_back(event.s_stat);
  }
  return phases;
}

void* EventRecorder::QueryExtraInterface(REFIID riid) {
  // The event interface is a dispinterface, so its calls arrive through IDispatch::Invoke and the
  // IDispatch pointer serves for it.
  if (riid == DIID__IOrvHTMLParserObjEvents) return static_cast<IDispatch*>(this);
  return nullptr;
}

HRESULT EventRecorder::Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                              UINT*) {
  // As a sink built from the type library would: ChangeStatus is a method with two positional
  // 16-bit arguments, called with the user's locale.
  if (id != DISPID_ChangeStatus || riid != IID_NULL || locale != LOCALE_USER_DEFAULT || !(flags & DISPATCH_METHOD) ||
      (flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) || !params ||
      params->cArgs != 2 || params->cNamedArgs != 0 || !params->rgvarg || params->rgvarg[0].vt != VT_I2 ||
      params->rgvarg[1].vt != VT_I2) {
    ++unexpectedCalls_;
    return DISP_E_MEMBERNOTFOUND;
  }
  StatusEvent event{params->rgvarg[1].iVal, params->rgvarg[0].iVal};
  events_.push_back(event);
  // Keep this sink alive while the handler runs: it may unadvise it.
  ComPtr<EventRecorder> self(this);
  // The handler gets the local event, not the stored element, so its reference stays valid even if
  // it clears or grows events_.
  if (handler_) handler_(event);
  return invokeStatus_;
}

SinkConnection::SinkConnection(IUnknown* source, IUnknown* sink) {
  ComPtr<IConnectionPointContainer> container;
  if (!QueryInterfaceFor(source, container)) {
    status_ = E_NOINTERFACE;
    return;
  }
  status_ = container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point_.Out());
  if (FAILED(status_) || !point_) {
    point_.Reset();
    // A success status without a point becomes E_FAIL, so Status() shows that the connection
    // failed.
    if (SUCCEEDED(status_)) status_ = E_FAIL;
    return;
  }
  DWORD cookie = 0;
  status_ = point_->Advise(sink, &cookie);
  if (SUCCEEDED(status_)) {
    cookie_ = cookie;
  } else {
    point_.Reset();
  }
}

HRESULT SinkConnection::Disconnect() {
  // After a first Disconnect the cookie is 0, so the destructor does not unadvise twice.
  if (!point_ || cookie_ == 0) return S_OK;
  HRESULT status = point_->Unadvise(cookie_);
  cookie_ = 0;
  point_.Reset();
  return status;
}

}  // namespace orvtest
