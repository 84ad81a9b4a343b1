// ComPtr<T>: owns one reference to an interface and releases it on every way out.
//
//   ComPtr<IDispatch> item;
//   collection->item(index, empty, item.Out());           // Out() releases what is held first
//   ComPtr<IHTMLElement> element;
//   if (QueryInterfaceFor(item.Get(), element)) ...       // QueryInterface by U::iid
//   ComPtr<IHTMLBodyElement> body;
//   if (element.As(body)) ...                             // the same from a ComPtr
#pragma once

#include <utility>

#include "platform/unknown.h"

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference of its own to `object`.
  explicit ComPtr(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already owns.
  static ComPtr Attach(T* object) {
    ComPtr holder;
    holder.object_ = object;
    return holder;
  }
  T* Detach() { return std::exchange(object_, nullptr); }
  void Reset() {
    if (T* old = std::exchange(object_, nullptr)) old->Release();
  }

  // Out-parameter slots: release what is held and give the slot to fill.
  T** Out() {
    Reset();
    return &object_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const ComPtr& other) const { return object_ == other.object_; }

  // QueryInterface for U; true when it gave a non-null pointer.
  template <class U>
  bool As(ComPtr<U>& result) const {
    result.Reset();
    if (!object_) return false;
    return SUCCEEDED(object_->QueryInterface(U::iid, result.OutVoid())) && result;
  }
  // Hands out a new reference (for an out-parameter of an interface method).
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = object_;
    if (object_) object_->AddRef();
    return S_OK;
  }

 private:
  T* object_ = nullptr;
};

// QueryInterface on any interface pointer; true when it gave a non-null pointer.
template <class U>
bool QueryInterfaceFor(IUnknown* object, ComPtr<U>& result) {
  result.Reset();
  if (!object) return false;
  return SUCCEEDED(object->QueryInterface(U::iid, result.OutVoid())) && result;
}
