// EventRecorder: an event sink for _IOrvHTMLParserObjEvents that records ChangeStatus calls.
//
//   ComPtr<orvtest::EventRecorder> recorder = orvtest::EventRecorder::Make();
//   orvtest::SinkConnection connection(component.Get(), recorder.Get());   // Advise
//   recorder->OnEvent([&](const orvtest::StatusEvent& event) { component->StopTranslate(); });
//   ... run ...
//   recorder->Events();   // {proc, s_stat} in order
//
// The recorder answers IUnknown, IDispatch and the event interface. Invoke records every call
// of method 1 (DISPATCH_METHOD alone, IID_NULL, LOCALE_USER_DEFAULT) with two positional VT_I2
// arguments (arguments are stored last first: rgvarg[1] is proc,
// rgvarg[0] is s_stat) and answers S_OK; anything else is counted in UnexpectedCalls and
// answers DISP_E_MEMBERNOTFOUND (or the status set with FailInvoke, after recording).
#pragma once

#include <functional>
#include <vector>

#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace orvtest {

struct StatusEvent {
  SHORT proc = 0;    // percent
  SHORT s_stat = 0;  // phase
  bool operator==(const StatusEvent&) const = default;
};

class EventRecorder final : public ComObject<EventRecorder, IDispatch> {
 public:
  static ComPtr<EventRecorder> Make() { return ComObject::Make(); }

  const std::vector<StatusEvent>& Events() const { return events_; }
  int UnexpectedCalls() const { return unexpectedCalls_; }
  // Phases in the order they were first seen.
  std::vector<SHORT> Phases() const;
  void Clear() { events_.clear(); }
  // Runs inside Invoke after the event has been recorded; may call the component back
  // (StopTranslate, Unadvise through a SinkConnection).
  void OnEvent(std::function<void(const StatusEvent&)> handler) { handler_ = std::move(handler); }
  // Makes Invoke answer `status` for ChangeStatus (still recording it), as a failing sink does.
  void FailInvoke(HRESULT status) { invokeStatus_ = status; }

  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;
  void* QueryExtraInterface(REFIID riid);

 private:
  std::vector<StatusEvent> events_;
  std::function<void(const StatusEvent&)> handler_;
  HRESULT invokeStatus_ = S_OK;
  int unexpectedCalls_ = 0;
};

// Connects `sink` to the event connection point of `source` (FindConnectionPoint with the event
// interface, then Advise) and disconnects on destruction or Disconnect(). Status() tells why a
// connection failed; Connected() whether it holds one now.
class SinkConnection {
 public:
  SinkConnection(IUnknown* source, IUnknown* sink);
  ~SinkConnection() { Disconnect(); }
  SinkConnection(const SinkConnection&) = delete;
  SinkConnection& operator=(const SinkConnection&) = delete;

  HRESULT Disconnect();  // Unadvise; S_OK when there was nothing to do
  bool Connected() const { return cookie_ != 0; }
  HRESULT Status() const { return status_; }
  DWORD Cookie() const { return cookie_; }

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  HRESULT status_ = E_FAIL;
};

}  // namespace orvtest
