// ComObject: the reference counting and QueryInterface of an object that implements one or
// more interfaces, so that an implementation writes only its own methods.
//
//   class Engine final : public ComObject<Engine, ITranslationEngine> { ... };
//   ComPtr<Engine> engine = Engine::Make(arguments...);   // reference count 1, owned by the holder
//
// QueryInterface answers IUnknown, IDispatch when the first interface derives from it, each
// listed interface's `iid`, and whatever the derived class adds in QueryExtraInterface. The
// IDispatch methods default to "no type information" answers; a class that serves dispatch
// calls overrides them. The reference count is a plain counter: objects live on one thread.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "platform/com_ptr.h"

// The IDispatch defaults below override the methods of every listed interface that derives from
// IDispatch, and are plain extra members for the others; so they cannot all say `override`, and
// an interface with methods of the same names (ITypeLib's GetTypeInfoCount) has them hidden on
// purpose, since its implementation defines its own.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif

template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  template <class... Arguments>
  static ComPtr<Derived> Make(Arguments&&... arguments) {
    Derived* object = new (std::nothrow) Derived(std::forward<Arguments>(arguments)...);
    if (!object) return ComPtr<Derived>();
    return ComPtr<Derived>(object);  // the holder's reference is the first one
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (std::is_base_of_v<IDispatch, First> && riid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(DispatchSelf());
    } else if (riid == First::iid) {
      *object = static_cast<First*>(this);
    } else {
      (void)((riid == Rest::iid ? (*object = static_cast<Rest*>(this), true) : false) || ...);
    }
    if (!*object) *object = static_cast<Derived*>(this)->QueryExtraInterface(riid);
    if (!*object) return E_NOINTERFACE;
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++referenceCount_; }
  ULONG Release() override {
    ULONG left = --referenceCount_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

  // IDispatch, for interfaces that derive from it.
  virtual HRESULT GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  virtual HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
  virtual HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }

  // An interface pointer of this object (not AddRef'ed) for an IID that the base does not list;
  // null when there is none.
  void* QueryExtraInterface(REFIID) { return nullptr; }

  IUnknown* Unknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  auto* DispatchSelf() {
    if constexpr (std::is_base_of_v<IDispatch, First>)
      return static_cast<IDispatch*>(static_cast<First*>(this));
    else
      return static_cast<IUnknown*>(static_cast<First*>(this));
  }
  ULONG referenceCount_ = 0;
};

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Our own object behind an interface pointer, found through a private IID that only our class
// answers (in its QueryExtraInterface, with a pointer to its interface `First`). Null for a null
// `object` and for every object that does not answer `iid`. Borrowed, not owned: the reference
// the query adds is given back at once, and the caller's reference to `object` keeps it alive.
//
//   void* QueryExtraInterface(REFIID riid) { return riid == kRangeIid ? Unknown() : nullptr; }
//   Range* range = ImplementationBehind<Range, IHTMLTxtRange>(object, kRangeIid);
template <class Implementation, class First = Implementation>
Implementation* ImplementationBehind(IUnknown* object, REFIID iid) {
  if (!object) return nullptr;
  void* found = nullptr;
  if (FAILED(object->QueryInterface(iid, &found)) || !found) return nullptr;
  auto* unknown = static_cast<IUnknown*>(found);
  Implementation* implementation = static_cast<Implementation*>(static_cast<First*>(unknown));
  unknown->Release();
  return implementation;
}
