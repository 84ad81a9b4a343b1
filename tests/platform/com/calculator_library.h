// A small type library for the tests: the dual interface ICalculator and a class that
// implements it, described in our format and carried by the test program as its type
// library 1.
#pragma once

#include <string>

#include "platform/bstr.h"
#include "platform/com_object.h"
#include "platform/dispatch_helper.h"
#include "platform/typelib_description.h"

inline constexpr GUID LIBID_CalculatorLib = {
    0x1B7A6C01, 0x2D3E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
inline constexpr CLSID CLSID_Calculator = {
    0x1B7A6C02, 0x2D3E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
inline constexpr IID DIID_CalculatorEvents = {
    0x1B7A6C04, 0x2D3E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};

// Add 1, Describe 2, Swap 3, Total (get) 4.
struct ICalculator : IDispatch {
  static constexpr IID iid = {0x1B7A6C03, 0x2D3E, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
  // b is optional with default 10; the sum is the return value.
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  // label optional without default (a null string), target optional dispatch.
  virtual HRESULT Describe(SHORT count, BSTR label, IDispatch* target) = 0;
  // Replaces *text (declared input) by "swapped".
  virtual HRESULT Swap(BSTR* text) = 0;
  virtual HRESULT get_Total(LONG* total) = 0;
};

extern const TypeLibraryDescription kCalculatorLibrary;

// Records what its methods received.
class Calculator final : public ComObject<Calculator, ICalculator> {
 public:
  explicit Calculator(ComPtr<ITypeInfo> info) : dispatch_(std::move(info)) {}

  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    lastB = b;
    total += a + b;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Describe(SHORT count, BSTR label, IDispatch* target) override {
    lastCount = count;
    lastLabelNull = label == nullptr;
    lastLabel = label ? std::u16string(label, SysStringLen(label)) : u"";
    lastTargetNull = target == nullptr;
    return S_FALSE;
  }
  HRESULT Swap(BSTR* text) override {
    SysFreeString(*text);
    *text = SysAllocString(u"swapped");
    return S_OK;
  }
  HRESULT get_Total(LONG* value) override {
    *value = total;
    return S_OK;
  }

  HRESULT GetTypeInfoCount(UINT* count) override { return dispatch_.GetTypeInfoCount(count); }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return dispatch_.GetIDsOfNames(riid, names, count, locale, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    return dispatch_.Invoke(static_cast<ICalculator*>(this), id, riid, locale, flags, params, result, exception,
                            argumentError);
  }

  LONG total = 0;
  LONG lastB = -1;
  SHORT lastCount = -1;
  bool lastLabelNull = false;
  std::u16string lastLabel;
  bool lastTargetNull = false;

 private:
  DispatchHelper dispatch_;
};
