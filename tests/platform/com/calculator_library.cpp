/*
 * Describes the calculator type library as constant tables and supplies the functions that turn a
 * late-bound call into a C++ call. The library lists the types, a type points to its methods, and
 * a method points to its parameters and to an Invoke function. The length beside each table
 * pointer is written by hand, so it must change together with its table.
 */
#include "tests/platform/com/calculator_library.h"

#include "platform/module_resources.h"

namespace {

// Reads lVal without looking at vt, so the caller must already have coerced both arguments to
// VT_I4 and filled in a missing b. The third declared parameter, sum, is not among the arguments:
// a local receives it and becomes the result, if the caller wants one.
HRESULT InvokeAdd(void* instance, VARIANT* arguments, VARIANT* result) {
  LONG sum = 0;
  HRESULT hr = static_cast<ICalculator*>(instance)->Add(arguments[0].lVal, arguments[1].lVal, &sum);
  if (SUCCEEDED(hr) && result) {
    result->vt = VT_I4;
    result->lVal = sum;
  }
  return hr;
}

HRESULT InvokeDescribe(void* instance, VARIANT* arguments, VARIANT*) {
  return static_cast<ICalculator*>(instance)->Describe(arguments[0].iVal, arguments[1].bstrVal, arguments[2].pdispVal);
}

// The variant holds the address of the caller's BSTR, so the string Swap stores lands directly in
// the caller's variable.
HRESULT InvokeSwap(void* instance, VARIANT* arguments, VARIANT*) {
  return static_cast<ICalculator*>(instance)->Swap(static_cast<BSTR*>(arguments[0].byref));
}

HRESULT InvokeTotal(void* instance, VARIANT*, VARIANT* result) {
  LONG total = 0;
  HRESULT hr = static_cast<ICalculator*>(instance)->get_Total(&total);
  if (SUCCEEDED(hr) && result) {
    result->vt = VT_I4;
    result->lVal = total;
  }
  return hr;
}

constexpr DefaultValueDescription kNone = {VT_EMPTY, 0, nullptr};

constexpr ParameterDescription kAddParameters[] = {
    {u"a", VT_I4, PARAMFLAG_FIN, kNone},
    {u"b", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, {VT_I4, 10, nullptr}},
    {u"sum", VARTYPE(VT_BYREF | VT_I4), PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, kNone},
};
// Optional parameters without PARAMFLAG_FHASDEFAULT have no value to fill in; left out, label and
// target reach Describe as null pointers.
constexpr ParameterDescription kDescribeParameters[] = {
    {u"count", VT_I2, PARAMFLAG_FIN, kNone},
    {u"label", VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOPT, kNone},
    {u"target", VT_DISPATCH, PARAMFLAG_FIN | PARAMFLAG_FOPT, kNone},
};
constexpr ParameterDescription kSwapParameters[] = {
    {u"text", VARTYPE(VT_BYREF | VT_BSTR), PARAMFLAG_FIN, kNone},
};
constexpr ParameterDescription kTotalParameters[] = {
    {u"total", VARTYPE(VT_BYREF | VT_I4), PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, kNone},
};

constexpr MethodDescription kMethods[] = {
    {u"Add", 1, INVOKE_FUNC, kAddParameters, 3, VT_HRESULT, u"method Add", &InvokeAdd},
    {u"Describe", 2, INVOKE_FUNC, kDescribeParameters, 3, VT_HRESULT, u"method Describe", &InvokeDescribe},
    {u"Swap", 3, INVOKE_FUNC, kSwapParameters, 1, VT_HRESULT, u"method Swap", &InvokeSwap},
    {u"Total", 4, INVOKE_PROPERTYGET, kTotalParameters, 1, VT_HRESULT, u"property Total", &InvokeTotal},
};
// The event is only described: it has no parameters and no function to invoke it with.
constexpr MethodDescription kEventMethods[] = {
    {u"Changed", 1, INVOKE_FUNC, nullptr, 0, VT_VOID, u"method Changed", nullptr},
};

// IDispatch is named by its IID but has no entry in kTypes, so this library cannot resolve a
// reference to it.
constexpr ImplementedTypeDescription kBase[] = {{&IID_IDispatch, 0}};
constexpr ImplementedTypeDescription kClassInterfaces[] = {
    {&ICalculator::iid, IMPLTYPEFLAG_FDEFAULT},
    {&DIID_CalculatorEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};

constexpr TypeDescription kTypes[] = {
    {TKIND_INTERFACE, u"ICalculator", ICalculator::iid,
     TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, u"ICalculator Interface", kMethods, 4, kBase,
     1},
    {TKIND_DISPATCH, u"_CalculatorEvents", DIID_CalculatorEvents, TYPEFLAG_FDISPATCHABLE, u"Calculator events",
     kEventMethods, 1, kBase, 1},
    {TKIND_COCLASS, u"Calculator", CLSID_Calculator, TYPEFLAG_FCANCREATE, u"Calculator Class", nullptr, 0,
     kClassInterfaces, 2},
};

const TypeLibraryDescription* const kLibraries[] = {&kCalculatorLibrary};
constexpr ModuleResources kResources = {1, nullptr, 0, kLibraries, 1};

}  // namespace

const TypeLibraryDescription kCalculatorLibrary = {
    1, u"CalculatorLib", LIBID_CalculatorLib, 1, 0, LOCALE_NEUTRAL, u"Calculator 1.0 Type Library", kTypes, 3,
};

// C linkage and default visibility keep the plain name exported, so it can be looked up in the
// loaded module.
extern "C" __attribute__((visibility("default"))) const ModuleResources* OrvModuleResources() { return &kResources; }
