/*
 * Describes a COM type library as constant tables and supplies the functions that carry a
 * late-bound call to the parser object. The tables nest by pointer: library, types, methods,
 * parameters. A method entry pairs its declared parameters with an invoker that reads the
 * arguments by position, so the two must change together. Array lengths are written by hand beside
 * the pointers and must follow every added or removed entry.
 */
#include "component/type_library.h"

#include "outside/component.h"

namespace {

// Invokers: the arguments arrive coerced to the declared types, in declaration order.
HRESULT InvokeTranslateFrame(void* instance, VARIANT* arguments, VARIANT*) {
  // The cast from void* is unchecked: `instance` must have been an IOrvHTMLParserObj pointer when
  // it was passed in. Three arguments must be present even if the caller omitted the optional
  // DocIn.
  return static_cast<IOrvHTMLParserObj*>(instance)->TranslateFrame(arguments[0].pdispVal, arguments[1].pdispVal,
                                                                   arguments[2].pdispVal);
}

HRESULT InvokeStopTranslate(void* instance, VARIANT*, VARIANT*) {
  return static_cast<IOrvHTMLParserObj*>(instance)->StopTranslate();
}

HRESULT InvokeTranslateText(void* instance, VARIANT* arguments, VARIANT*) {
  // TextOut is declared VT_BYREF | VT_BSTR, so its variant carries the address of a BSTR in
  // `byref`, not a string in `bstrVal`.
  return static_cast<IOrvHTMLParserObj*>(instance)->TranslateText(arguments[0].pdispVal, arguments[1].bstrVal,
                                                                  static_cast<BSTR*>(arguments[2].byref));
}

HRESULT InvokeTranslateAll2(void* instance, VARIANT* arguments, VARIANT*) {
  return static_cast<IOrvHTMLParserObj*>(instance)->TranslateAll2(arguments[0].pdispVal, arguments[1].pdispVal);
}

constexpr DefaultValueDescription kNoDefault = {VT_EMPTY, 0, nullptr};
// A null object pointer as default, unlike VT_EMPTY above: DocIn pairs it with
// PARAMFLAG_FHASDEFAULT.
constexpr DefaultValueDescription kNullDispatch = {VT_DISPATCH, 0, nullptr};

constexpr ParameterDescription kTranslateFrameParameters[] = {
    {u"pIVet", VT_DISPATCH, PARAMFLAG_FIN, kNoDefault},
    {u"DocOut", VT_DISPATCH, PARAMFLAG_FIN, kNoDefault},
    {u"DocIn", VT_DISPATCH, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, kNullDispatch},
};
constexpr ParameterDescription kTranslateTextParameters[] = {
    {u"pIVet", VT_DISPATCH, PARAMFLAG_FIN, kNoDefault},
    {u"TextIn", VT_BSTR, PARAMFLAG_FIN, kNoDefault},
    // A BSTR* that the interface declares as an input.
    {u"TextOut", VARTYPE(VT_BYREF | VT_BSTR), PARAMFLAG_FIN, kNoDefault},
};
constexpr ParameterDescription kTranslateAll2Parameters[] = {
    {u"pIVet", VT_DISPATCH, PARAMFLAG_FIN, kNoDefault},
    {u"pDocOut", VT_DISPATCH, PARAMFLAG_FIN, kNoDefault},
};
constexpr ParameterDescription kChangeStatusParameters[] = {
    {u"proc", VT_I2, PARAMFLAG_FIN, kNoDefault},
    {u"s_stat", VT_I2, PARAMFLAG_FIN, kNoDefault},
};

// The number after each name is its DISPID, which late-bound clients may have stored, so existing
// numbers must stay; 2 is not in use here.
constexpr MethodDescription kParserMethods[] = {
    {u"TranslateFrame", 1, INVOKE_FUNC, kTranslateFrameParameters, 3, VT_HRESULT, u"method TranslateFrame",
     &InvokeTranslateFrame},
    {u"StopTranslate", 3, INVOKE_FUNC, nullptr, 0, VT_HRESULT, u"method StopTranslate", &InvokeStopTranslate},
    {u"TranslateText", 4, INVOKE_FUNC, kTranslateTextParameters, 3, VT_HRESULT, u"method TranslateText",
     &InvokeTranslateText},
    {u"TranslateAll2", 5, INVOKE_FUNC, kTranslateAll2Parameters, 2, VT_HRESULT, u"method TranslateAll2",
     &InvokeTranslateAll2},
};
// No invoker, since events run the other way: the component calls them on the client's sink.
constexpr MethodDescription kEventMethods[] = {
    {u"ChangeStatus", DISPID_ChangeStatus, INVOKE_FUNC, kChangeStatusParameters, 2, VT_VOID, u"method ChangeStatus",
     nullptr},
};

constexpr ImplementedTypeDescription kParserBase[] = {{&IID_IDispatch, 0}};
constexpr ImplementedTypeDescription kEventsBase[] = {{&IID_IDispatch, 0}};
// FSOURCE marks the interface the class calls rather than implements; each direction has its own
// default.
constexpr ImplementedTypeDescription kClassInterfaces[] = {
    {&IID_IOrvHTMLParserObj, IMPLTYPEFLAG_FDEFAULT},
    {&DIID__IOrvHTMLParserObjEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};

constexpr TypeDescription kTypes[] = {
    {TKIND_INTERFACE, u"IOrvHTMLParserObj", IID_IOrvHTMLParserObj,
     TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, u"IOrvHTMLParserObj Interface", kParserMethods,
     4, kParserBase, 1},
    {TKIND_DISPATCH, u"_IOrvHTMLParserObjEvents", DIID__IOrvHTMLParserObjEvents, TYPEFLAG_FDISPATCHABLE,
     u"_IOrvHTMLParserObjEvents Interface", kEventMethods, 1, kEventsBase, 1},
    {TKIND_COCLASS, u"OrvHTMLParserObj", CLSID_OrvHTMLParserObj, TYPEFLAG_FCANCREATE, u"OrvHTMLParserObj Class",
     nullptr, 0, kClassInterfaces, 2},
};

}  // namespace

// Version 1.0, language neutral; the closing 3 is the number of entries in kTypes.
const TypeLibraryDescription kOrvHTMLParserTypeLibrary = {
    1, u"ORVHTMLPARSERLib", LIBID_ORVHTMLPARSERLib, 1, 0, LOCALE_NEUTRAL, u"OrvHTMLParser 1.0 Type Library", kTypes, 3,
};
