// VARIANT: the tagged value of automation calls, and the argument block of IDispatch::Invoke.
//
// A VARIANT owns what it holds: a VT_BSTR its string, a VT_DISPATCH or VT_UNKNOWN one
// reference. VariantClear releases that and leaves VT_EMPTY; VariantCopy adds its own.
#pragma once

#include "platform/bstr.h"
#include "platform/types.h"

struct IUnknown;
struct IDispatch;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_USERDEFINED = 29,
  VT_BYREF = 0x4000,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    SHORT iVal;
    LONG lVal;
    INT intVal;
    UINT uintVal;
    USHORT uiVal;
    ULONG ulVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    VARIANT* pvarVal;
    void* byref;
    int64_t reserved;  // keeps the union 8 bytes on every build
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// Coerces `source` into `destination` as type `type` (flags are accepted and ignored). Supports
// the integer, boolean, string and interface types above; DISP_E_TYPEMISMATCH otherwise,
// DISP_E_OVERFLOW when a number does not fit. `destination` may equal `source`.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, WORD flags, VARTYPE type);

// Arguments of IDispatch::Invoke: stored last first, as the protocol has them.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  HRESULT scode;
};

// Owns one VARIANT and clears it on destruction.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant& other) {
    VariantInit(&value_);
    VariantCopy(&value_, &other.value_);
  }
  Variant& operator=(const Variant& other) {
    if (this != &other) VariantCopy(&value_, &other.value_);
    return *this;
  }
  ~Variant() { VariantClear(&value_); }

  static Variant Int32(LONG v);
  static Variant UInt(UINT v);
  static Variant Short(SHORT v);
  static Variant Bool(bool v);
  static Variant String(std::u16string_view text);
  static Variant Dispatch(IDispatch* object);  // adds a reference

  VARIANT* Get() { return &value_; }
  const VARIANT* Get() const { return &value_; }
  VARIANT* Out() {
    VariantClear(&value_);
    return &value_;
  }
  VARTYPE Type() const { return value_.vt; }

 private:
  VARIANT value_;
};
