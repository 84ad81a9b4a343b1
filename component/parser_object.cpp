/*
 * Implements the host's object and its creation, with support for COM aggregation. Every interface
 * except the inner unknown sends its IUnknown calls to controlling_, which is the outer object or,
 * without one, the inner unknown that holds the real count. The translation calls work on one
 * shared ComponentState: they test its idle flag or stop flag, place the engine and documents
 * there and run the job on it. Calls that run a job hold a reference to the controlling unknown,
 * since code called during the job may release the object.
 */
#include "component/parser_object.h"

#include <new>

#include "component/connection_point.h"
#include "component/module.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "jobs/page_run.h"
#include "outside/component.h"
#include "platform/dispatch_helper.h"
#include "platform/typelib.h"

namespace {

class OrvHTMLParserObj final : public IOrvHTMLParserObj,
                               public IProvideClassInfo2,
                               public ISupportErrorInfo,
                               public IConnectionPointContainer {
 public:
  // The count starts at 0 here; CreateParserObject takes the first reference. The connection point
  // gets controlling_ by reference and the sink list of state_, both declared before it.
  explicit OrvHTMLParserObj(IUnknown* outer)
      : inner_(*this), controlling_(outer ? outer : &inner_), point_(controlling_, this, state_.sinks) {
    state_.componentFile = ComponentModule();
    ComponentObjectCreated();
  }
  ~OrvHTMLParserObj() {
    // Sinks first, taken out of the list before they are released.
    SinkList sinks = std::move(state_.sinks);
    sinks.places.clear();
    // Counted out only after the sinks are released, so the unload test still sees this object
    // while their code runs.
    ComponentObjectDestroyed();
  }

  IUnknown* Inner() { return &inner_; }

  // IUnknown of every outer-facing interface: the controlling unknown's.
  HRESULT QueryInterface(REFIID riid, void** object) override { return controlling_->QueryInterface(riid, object); }
  ULONG AddRef() override { return controlling_->AddRef(); }
  ULONG Release() override { return controlling_->Release(); }

  // IDispatch, from the registered type library.
  HRESULT GetTypeInfoCount(UINT* count) override { return dispatch_.GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return dispatch_.GetTypeInfo(index, locale, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return dispatch_.GetIDsOfNames(riid, names, count, locale, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    return dispatch_.Invoke(static_cast<IOrvHTMLParserObj*>(this), id, riid, locale, flags, params, result, exception,
                            argumentError);
  }

  HRESULT TranslateFrame(IDispatch* pIVet, IDispatch* DocOut, IDispatch* DocIn) override;
  HRESULT StopTranslate() override {
    // Only raises a flag and returns at once. TranslateFrame tests it before anything else and
    // then starts no job.
    state_.stopRequested = true;
    return S_OK;
  }
  HRESULT TranslateText(IDispatch* pIVet, BSTR TextIn, BSTR* TextOut) override;
  HRESULT TranslateAll2(IDispatch* pIVet, IDispatch* pDocOut) override {
    // Keeps the object and its state_ alive until the run has returned, even if the host drops its
    // last reference meanwhile.
    ComPtr<IUnknown> keepAlive(controlling_);
    return ::TranslateAll2(state_, this, pIVet, pDocOut);
  }

  // IProvideClassInfo2
  HRESULT GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    ComPtr<ITypeLib> library;
    // Reads version 1.0 of the library through the registry, so it fails until the library has
    // been registered. The version must match the one given to dispatch_ and to the registration
    // code.
    HRESULT hr = LoadRegTypeLib(LIBID_ORVHTMLPARSERLib, 1, 0, LOCALE_NEUTRAL, library.Out());
    if (FAILED(hr)) return hr;
    return library->GetTypeInfoOfGuid(CLSID_OrvHTMLParserObj, info);
  }
  // Hosts find the event interface through the class's type information or the container.
  HRESULT GetGUID(DWORD, GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    return E_FAIL;
  }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IOrvHTMLParserObj ? S_OK : S_FALSE; }

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return MakeConnectionPointEnumerator(&point_, points);
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != DIID__IOrvHTMLParserObjEvents) return CONNECT_E_NOCONNECTION;
    *point = &point_;
    // Counts on the controlling unknown, so a host that holds only the connection point still
    // keeps the whole object alive.
    point_.AddRef();
    return S_OK;
  }

 private:
  // The object's own identity and reference count; the outer object's when aggregated.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(OrvHTMLParserObj& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** object) override { return owner_.InnerQuery(riid, object); }
    ULONG AddRef() override { return ++owner_.references_; }
    // The inner unknown is a member of the object it deletes, so the count is copied first and no
    // member is touched after the delete.
    ULONG Release() override {
      ULONG left = --owner_.references_;
      if (left == 0) delete &owner_;
      return left;
    }

   private:
    OrvHTMLParserObj& owner_;
  };

  HRESULT InnerQuery(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown gets the inner unknown and not this: an outer object needs a pointer whose count is
    // the object's own, whereas the other interfaces answer through the outer object.
    if (riid == IID_IUnknown)
      *object = &inner_;
    else if (riid == IID_IOrvHTMLParserObj || riid == IID_IDispatch)
      *object = static_cast<IOrvHTMLParserObj*>(this);
    else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2)
      *object = static_cast<IProvideClassInfo2*>(this);
    else if (riid == IID_ISupportErrorInfo)
      *object = static_cast<ISupportErrorInfo*>(this);
    else if (riid == IID_IConnectionPointContainer)
      *object = static_cast<IConnectionPointContainer*>(this);
    else
      return E_NOINTERFACE;
    // Called through the pointer just stored, so the right count goes up: the object's own for the
    // inner unknown, the controlling unknown's for any other interface.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
  }

  InnerUnknown inner_;
  // Deliberately a plain pointer: the outer object owns the inner one, and a counted reference
  // back would form a cycle that keeps both alive.
  IUnknown* controlling_;
  ULONG references_ = 0;
  ComponentState state_;
  EventConnectionPoint point_;
  DispatchHelper dispatch_{LIBID_ORVHTMLPARSERLib, 1, 0, IID_IOrvHTMLParserObj};
};

HRESULT OrvHTMLParserObj::TranslateFrame(IDispatch* pIVet, IDispatch* DocOut, IDispatch* DocIn) {
  // Calls that are turned away answer S_OK and a call that ran the job answers S_FALSE, so both
  // pass a SUCCEEDED test and only the exact value tells them apart.
  if (state_.stopRequested) return S_OK;
  if (!state_.jobIdle) return S_OK;
  if (!DocOut || !pIVet) return S_OK;
  // The engine is replaced even when a later test turns the call away.
  state_.engine.Reset();
  if (!QueryInterfaceFor(pIVet, state_.engine)) return S_OK;
  if (!QueryInterfaceFor(DocOut, state_.outDocument)) return S_OK;
  // The input document is optional, and the result of the query is not tested: the job runs with
  // or without it.
  if (DocIn) QueryInterfaceFor(DocIn, state_.inDocument);
  // A sink or a message handler may let go of the object while the job runs.
  ComPtr<IUnknown> keepAlive(controlling_);
  RunFrameJob(state_);
  // If the job is still under way when RunFrameJob returns, the documents stay in state_ for it.
  if (state_.jobIdle) {
    // The documents belong to one job only.
    state_.inAll.Reset();
    state_.inDocument.Reset();
    state_.outDocument.Reset();
  }
  return S_FALSE;
}

// As in TranslateFrame, S_OK means that nothing was done and S_FALSE that the engine was called.
// pIVet is only tested for null; the engine used is the one already held in state_.
HRESULT OrvHTMLParserObj::TranslateText(IDispatch* pIVet, BSTR TextIn, BSTR* TextOut) {
  if (!state_.jobIdle) return S_OK;
  if (!pIVet) return S_OK;
  if (TextLength(TextIn) == 0) return S_OK;
  if (!state_.engine) return S_OK;
  // Nowhere to put a translation: nothing to do.
  if (!TextOut) return S_OK;
  // A reference of its own keeps the engine alive through the call, even if a nested
  // TranslateFrame replaces state_.engine.
  ComPtr<ITranslationEngine> engine = state_.engine;
  *TextOut = nullptr;  // the caller's string is the caller's
  engine->TranslateString(TextIn, TextOut);
  return S_FALSE;
}

}  // namespace

HRESULT CreateParserObject(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // An aggregating caller must receive the inner unknown, as any other interface would lead it
  // back to its own IUnknown.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* made = new (std::nothrow) OrvHTMLParserObj(outer);
  if (!made) return E_OUTOFMEMORY;
  IUnknown* inner = made->Inner();
  // A temporary reference guards the query. On success the count goes 0, 1, 2 and back to 1, which
  // the caller owns; on failure it goes 0, 1, 0 and the object deletes itself.
  inner->AddRef();
  HRESULT hr = inner->QueryInterface(riid, object);
  inner->Release();  // destroys the object when the query failed
  return hr;
}
