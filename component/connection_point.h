// The one connection point of OrvHTMLParserObj, for _IOrvHTMLParserObjEvents, and the
// enumerators that its container and it hand out.
//
// The connection point lives inside the object: its AddRef and Release are the object's (so a
// held connection point keeps the object alive), and its sinks are the object's SinkList. A
// sink is kept as the _IOrvHTMLParserObjEvents reference that Advise obtained; cookie k + 1
// names place k, and places are never reused.
#pragma once

#include "jobs/component_state.h"
#include "platform/unknown.h"

class EventConnectionPoint final : public IConnectionPoint {
 public:
  // `owner` is the object's controlling unknown (reference counts) and `container` its
  // container interface; both outlive this connection point.
  EventConnectionPoint(IUnknown*& owner, IConnectionPointContainer* container, SinkList& sinks)
      : owner_(owner), container_(container), sinks_(sinks) {}

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT GetConnectionInterface(IID* riid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

 private:
  IUnknown*& owner_;
  IConnectionPointContainer* container_;
  SinkList& sinks_;
};

// An enumerator over exactly `point` (which it keeps referenced).
HRESULT MakeConnectionPointEnumerator(IConnectionPoint* point, IEnumConnectionPoints** enumerator);
