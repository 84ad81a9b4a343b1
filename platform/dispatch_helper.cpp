/*
 * Answers an object's IDispatch calls from type information in a registered type library. Load
 * fetches it on the first call that needs it and keeps it in info_ for later calls;
 * GetTypeInfoCount answers without loading.
 */
#include "platform/dispatch_helper.h"

HRESULT DispatchHelper::Load() {
  if (info_) return S_OK;
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadRegTypeLib(libid_, major_, minor_, LOCALE_NEUTRAL, library.Out());
  // info_ is still null here, so the next call tries the library again.
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(iid_, info_.Out());
}

HRESULT DispatchHelper::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT DispatchHelper::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  // Gives the caller a reference of its own; the helper keeps the one in info_.
  return info_.CopyTo(info);
}

HRESULT DispatchHelper::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  return info_->GetIDsOfNames(names, count, ids);
}

HRESULT DispatchHelper::Invoke(void* instance, DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  return info_->Invoke(instance, id, flags, params, result, exception, argumentError);
}
