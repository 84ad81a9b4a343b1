// Serves IDispatch for one interface from its type information, so that an object's
// GetTypeInfoCount, GetTypeInfo, GetIDsOfNames and Invoke each forward in one line:
//
//   DispatchHelper dispatch_{LIBID_X, 1, 0, IID_IX};   // the registered library, loaded on first use
//   HRESULT Invoke(DISPID id, REFIID riid, ...) override {
//     return dispatch_.Invoke(static_cast<IX*>(this), id, riid, locale, flags, params, result, exception, error);
//   }
//
// The helper keeps the type information it loaded (one reference) until it is destroyed. When
// the library is not registered, GetTypeInfo gives TYPE_E_LIBNOTREGISTERED, and GetIDsOfNames
// and Invoke give that status too.
#pragma once

#include "platform/com_ptr.h"
#include "platform/typelib.h"

class DispatchHelper {
 public:
  DispatchHelper(const GUID& libid, WORD major, WORD minor, const IID& iid)
      : libid_(libid), major_(major), minor_(minor), iid_(iid) {}
  // Serves from `info` directly.
  explicit DispatchHelper(ComPtr<ITypeInfo> info) : info_(std::move(info)) {}

  HRESULT GetTypeInfoCount(UINT* count);
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info);
  // DISP_E_UNKNOWNINTERFACE unless `riid` is IID_NULL.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids);
  // `instance` is the object's pointer of the served interface.
  HRESULT Invoke(void* instance, DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError);

 private:
  HRESULT Load();

  GUID libid_{};
  WORD major_ = 0;
  WORD minor_ = 0;
  IID iid_{};
  ComPtr<ITypeInfo> info_;
};
