/*
 * Keeps the event sinks of one object and lists them for hosts. Advise appends a sink to the
 * shared SinkList and hands out its place number plus one as the cookie; Unadvise empties that
 * place but leaves it in the list, so later cookies stay valid. EnumConnections copies the filled
 * places into an enumerator, which is then unaffected by further Advise and Unadvise calls. A
 * second enumerator serves the container and yields exactly one connection point.
 */
#include "component/connection_point.h"

#include <new>
#include <utility>
#include <vector>

#include "outside/component.h"
#include "platform/com_object.h"

namespace {

struct Connection {
  ComPtr<IUnknown> sink;
  DWORD cookie;
};

// Walks its own copy of the connections. Every copied sink is referenced, so it stays alive while
// the enumerator does, even after an Unadvise.
class ConnectionsEnumerator final : public ComObject<ConnectionsEnumerator, IEnumConnections> {
 public:
  ConnectionsEnumerator(std::vector<Connection> connections, size_t position)
      : connections_(std::move(connections)), position_(position) {}

  HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) override {
    // Without fetched the caller could not learn of a short result, so it may be null only when at
    // most one item is asked for.
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < connections_.size()) {
      const Connection& connection = connections_[position_++];
      items[given].pUnk = connection.sink.Get();
      // The caller receives its own reference and must release it; the enumerator keeps the one in
      // its list.
      items[given].pUnk->AddRef();
      items[given].dwCookie = connection.cookie;
      ++given;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // The position stops at the end: with 3 connections and position 2, Skip(5) finds 1 left,
    // moves to 3 and answers S_FALSE, while Skip(1) also moves to 3 but answers S_OK.
    size_t left = connections_.size() - position_;
    position_ += std::min<size_t>(left, count);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumConnections** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    try {
      // The copy starts at the current position and moves independently from there. Copying the
      // vector may throw, and the exception must not leave a COM method.
      ComPtr<ConnectionsEnumerator> made = ConnectionsEnumerator::Make(connections_, position_);
      if (!made) return E_OUTOFMEMORY;
      *copy = made.Detach();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  std::vector<Connection> connections_;
  size_t position_;
};

// A list of one item, so a single flag serves as the position: done_ is true once the point was
// given or skipped.
class PointsEnumerator final : public ComObject<PointsEnumerator, IEnumConnectionPoints> {
 public:
  PointsEnumerator(IConnectionPoint* point, bool done) : point_(point), done_(done) {}

  HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) override {
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    // At most one item is written however many are asked for: Next(3) on a fresh enumerator gives
    // 1 and S_FALSE, and a following Next(1) gives 0 and S_FALSE.
    if (count > 0 && !done_) {
      point_.CopyTo(&items[0]);
      done_ = true;
      given = 1;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    if (count == 0) return S_OK;
    bool had = !done_;
    done_ = true;
    // Only skipping exactly the one remaining item succeeds in full; Skip(2) also uses it up but
    // answers S_FALSE.
    return had && count == 1 ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    done_ = false;
    return S_OK;
  }
  HRESULT Clone(IEnumConnectionPoints** copy) override {
    if (!copy) return E_POINTER;
    ComPtr<PointsEnumerator> made = PointsEnumerator::Make(point_.Get(), done_);
    *copy = made.Detach();
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ComPtr<IConnectionPoint> point_;
  bool done_;
};

}  // namespace

HRESULT EventConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionInterface(IID* riid) {
  if (!riid) return E_POINTER;
  *riid = DIID__IOrvHTMLParserObjEvents;
  return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> events;
  // The sink must answer the event interface itself. The reference gained here is the one stored,
  // so firing an event needs no further query.
  if (FAILED(sink->QueryInterface(DIID__IOrvHTMLParserObjEvents, events.OutVoid())) || !events)
    return CONNECT_E_CANNOTCONNECT;
  try {
    // Always appended, even when earlier places are empty: with places 1 and 2 filled and 1 then
    // unadvised, the next cookie is 3, and the old cookie 1 can never reach a different sink.
    sinks_.places.push_back(std::move(events));
  } catch (const std::bad_alloc&) {
    return CONNECT_E_ADVISELIMIT;
  }
  *cookie = DWORD(sinks_.places.size());
  return S_OK;
}

HRESULT EventConnectionPoint::Unadvise(DWORD cookie) {
  // Cookies start at 1, so 0 is never valid. An empty place means the connection was already
  // ended, which makes a second Unadvise with the same cookie fail.
  if (cookie == 0 || cookie > sinks_.places.size() || !sinks_.places[cookie - 1]) return CONNECT_E_NOCONNECTION;
  // Emptied before the release: the sink's own release may come back here.
  ComPtr<IDispatch> released = std::move(sinks_.places[cookie - 1]);
  sinks_.places[cookie - 1].Reset();
  return S_OK;
}

HRESULT EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  *connections = nullptr;
  try {
    std::vector<Connection> snapshot;
    // Empty places are left out, but each cookie still comes from the place and not from the
    // position in the snapshot: if only places 0 and 2 are filled, the cookies are 1 and 3.
    for (size_t k = 0; k < sinks_.places.size(); ++k)
      if (sinks_.places[k]) snapshot.push_back({ComPtr<IUnknown>(sinks_.places[k].Get()), DWORD(k + 1)});
    ComPtr<ConnectionsEnumerator> made = ConnectionsEnumerator::Make(std::move(snapshot), 0);
    if (!made) return E_OUTOFMEMORY;
    *connections = made.Detach();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT MakeConnectionPointEnumerator(IConnectionPoint* point, IEnumConnectionPoints** enumerator) {
  if (!enumerator) return E_POINTER;
  ComPtr<PointsEnumerator> made = PointsEnumerator::Make(point, false);
  *enumerator = made.Detach();
  return *enumerator ? S_OK : E_OUTOFMEMORY;
}
