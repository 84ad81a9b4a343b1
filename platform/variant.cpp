/*
 * Copies, releases and converts tagged values that may own a string or an interface reference, and
 * builds ready-made wrapper values. Coercion to a different number, boolean or string type goes
 * through one signed 64-bit integer: ReadInteger widens the source, then VariantChangeType checks
 * the target's range and narrows. Copying and converting both build the new value in a local, then
 * clear the destination and assign last, so a failure leaves the destination as it was. The
 * destination must already hold a valid value, because VariantClear acts on its tag.
 */
#include "platform/variant.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/unknown.h"

// Overwrites the fields without releasing anything, so it suits raw storage; used on a value that
// still owns a string or reference, it would leak it.
void VariantInit(VARIANT* value) {
  if (!value) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->reserved = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_DISPATCH:
      if (value->pdispVal) value->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (value->punkVal) value->punkVal->Release();
      break;
    default:
      break;
  }
  // Resets the tag together with the pointer, so clearing the same value twice releases its
  // content once.
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
  if (!destination || !source) return E_INVALIDARG;
  if (destination == source) return S_OK;
  VARIANT copy = *source;
  switch (source->vt) {
    case VT_BSTR:
      if (source->bstrVal) {
        // Copies by stored length, not up to the first NUL, so embedded NULs survive. A null
        // string stays null under the VT_BSTR tag.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_DISPATCH:
      if (copy.pdispVal) copy.pdispVal->AddRef();
      break;
    case VT_UNKNOWN:
      if (copy.punkVal) copy.punkVal->AddRef();
      break;
    default:
      break;
  }
  // The copy already holds its own string or reference here. Releasing the old content earlier
  // could destroy an object that the source depends on.
  VariantClear(destination);
  *destination = copy;
  return S_OK;
}

namespace {

bool ReadInteger(const VARIANT& v, int64_t& out) {
  switch (v.vt) {
    case VT_EMPTY:
      out = 0;
      return true;
    case VT_I2:
      out = v.iVal;
      return true;
    case VT_UI2:
      out = v.uiVal;
      return true;
    case VT_I4:
      out = v.lVal;
      return true;
    case VT_INT:
      out = v.intVal;
      return true;
    case VT_UI4:
      out = v.ulVal;
      return true;
    case VT_UINT:
      out = v.uintVal;
      return true;
    case VT_BOOL:
      // True reads as -1, the numeric value of VARIANT_TRUE, so it converts to -1 in signed types
      // and fails the range test of unsigned ones.
      out = v.boolVal ? -1 : 0;
      return true;
    case VT_ERROR:
      out = v.scode;
      return true;
    case VT_BSTR: {
      std::string digits = Utf16ToUtf8(v.bstrVal ? std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)) : u"");
      char* end = nullptr;
      errno = 0;
      long long parsed = std::strtoll(digits.c_str(), &end, 10);
      // The whole string must be a decimal number: "-12" gives -12, while "12x", "1.5" and an
      // empty or null string are refused. A number beyond 64 bits sets errno and is refused as
      // well.
      if (digits.empty() || *end != 0 || errno != 0) return false;
      out = parsed;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, WORD, VARTYPE type) {
  if (!destination || !source) return E_INVALIDARG;
  VARIANT result;
  VariantInit(&result);
  result.vt = type;
  // Equal types bypass the switch, so a type it does not list, such as VT_NULL, still converts to
  // itself. The local copy is complete before the destination is cleared, which keeps this right
  // when both pointers are the same.
  if (source->vt == type) {
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, source);
    if (FAILED(hr)) return hr;
    VariantClear(destination);
    *destination = copy;
    return S_OK;
  }
  int64_t number = 0;
  switch (type) {
    case VT_EMPTY:
      break;
    case VT_I2:
      if (!ReadInteger(*source, number)) return DISP_E_TYPEMISMATCH;
      // Tested in 64 bits before narrowing: 40000 is above 32767 and gives DISP_E_OVERFLOW, where
      // the bare cast would store -25536.
      if (number < SHRT_MIN || number > SHRT_MAX) return DISP_E_OVERFLOW;
      result.iVal = SHORT(number);
      break;
    case VT_UI2:
      if (!ReadInteger(*source, number)) return DISP_E_TYPEMISMATCH;
      if (number < 0 || number > USHRT_MAX) return DISP_E_OVERFLOW;
      result.uiVal = USHORT(number);
      break;
    case VT_I4:
    case VT_INT:
      if (!ReadInteger(*source, number)) return DISP_E_TYPEMISMATCH;
      if (number < INT_MIN || number > INT_MAX) return DISP_E_OVERFLOW;
      result.lVal = LONG(number);
      break;
    case VT_UI4:
    case VT_UINT:
      if (!ReadInteger(*source, number)) return DISP_E_TYPEMISMATCH;
      if (number < 0 || number > UINT_MAX) return DISP_E_OVERFLOW;
      result.ulVal = ULONG(number);
      break;
    case VT_BOOL:
      if (!ReadInteger(*source, number)) return DISP_E_TYPEMISMATCH;
      result.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_BSTR: {
      if (!ReadInteger(*source, number)) return DISP_E_TYPEMISMATCH;
      std::u16string text = Utf8ToUtf16(source->vt == VT_BOOL ? (number ? "True" : "False") : std::to_string(number));
      result.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
      if (!result.bstrVal) return E_OUTOFMEMORY;
      break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* object = nullptr;
      if (source->vt == VT_DISPATCH)
        object = source->pdispVal;
      else if (source->vt == VT_UNKNOWN)
        object = source->punkVal;
      else if (source->vt != VT_EMPTY && source->vt != VT_NULL)
        return DISP_E_TYPEMISMATCH;
      if (!object) {
        result.punkVal = nullptr;
        break;
      }
      void* asked = nullptr;
      HRESULT hr = object->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &asked);
      if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
      // QueryInterface has already added the reference that the result now owns, so no AddRef
      // follows.
      result.punkVal = static_cast<IUnknown*>(asked);
      break;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
  VariantClear(destination);
  *destination = result;
  return S_OK;
}

Variant Variant::Int32(LONG v) {
  Variant r;
  r.value_.vt = VT_I4;
  r.value_.lVal = v;
  return r;
}

Variant Variant::UInt(UINT v) {
  Variant r;
  r.value_.vt = VT_UINT;
  r.value_.uintVal = v;
  return r;
}

Variant Variant::Short(SHORT v) {
  Variant r;
  r.value_.vt = VT_I2;
  r.value_.iVal = v;
  return r;
}

Variant Variant::Bool(bool v) {
  Variant r;
  r.value_.vt = VT_BOOL;
  r.value_.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}

Variant Variant::String(std::u16string_view text) {
  Variant r;
  r.value_.vt = VT_BSTR;
  // The length is passed along because a view need not end in NUL.
  r.value_.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  return r;
}

Variant Variant::Dispatch(IDispatch* object) {
  Variant r;
  r.value_.vt = VT_DISPATCH;
  r.value_.pdispVal = object;
  // Balances the Release that the wrapper's destructor makes through VariantClear; the caller
  // keeps its own reference.
  if (object) object->AddRef();
  return r;
}
