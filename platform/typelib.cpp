// ITypeLib and ITypeInfo over the static descriptions that component files carry.
#include "platform/typelib.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/com_object.h"
#include "platform/module_resources.h"

namespace {

// Reference to an implemented interface that the library does not describe (IDispatch).
constexpr HREFTYPE kOutsideReference = 0x80000000u;

// Compares two names letter by letter, ignoring case for ASCII letters as AsciiLower does. A null
// on either side never matches, so a description entry without a name cannot be found by name.
bool SameName(const char16_t* described, const OLECHAR* asked) {
  if (!described || !asked) return false;
  size_t k = 0;
  for (; described[k] && asked[k]; ++k)
    if (AsciiLower(described[k]) != AsciiLower(asked[k])) return false;
  // The loop stops at the shorter name's end, so both must have ended here. "Item" against "Items"
  // stops at k = 4 with an 's' still left, and the answer is false.
  return described[k] == 0 && asked[k] == 0;
}

// Hands a description's static text to the caller as a BSTR that the caller must free. A null
// `out` means the caller does not want this text, and a null `text` gives a null BSTR; both count
// as success, so the one failure is running out of memory.
HRESULT CopyText(const char16_t* text, BSTR* out) {
  if (!out) return S_OK;
  *out = nullptr;
  if (!text) return S_OK;
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Builds the value a parameter takes when the caller leaves it out: first a VARIANT in the type
// the default was described with, then a conversion if the parameter has another type. GetFuncDesc
// uses it to publish defaults and Invoke to fill gaps. The result belongs to the caller, who must
// clear it.
HRESULT MakeDefault(const ParameterDescription& parameter, VARIANT* value) {
  VariantInit(value);
  const DefaultValueDescription& given = parameter.defaultValue;
  // Without PARAMFLAG_FHASDEFAULT the described type is ignored and the parameter's own type is
  // used instead, so a plain optional VT_I4 gets a VT_I4 built from the description's integer
  // field.
  VARTYPE type = (parameter.flags & PARAMFLAG_FHASDEFAULT) ? given.type : parameter.type;
  if (parameter.type == VT_VARIANT && !(parameter.flags & PARAMFLAG_FHASDEFAULT)) {
    // An optional VARIANT without a default arrives as "not given".
    value->vt = VT_ERROR;
    value->scode = DISP_E_PARAMNOTFOUND;
    return S_OK;
  }
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = type;
  switch (type) {
    case VT_I2:
      raw.iVal = SHORT(given.integer);
      break;
    case VT_I4:
    case VT_INT:
      raw.lVal = LONG(given.integer);
      break;
    case VT_UI4:
    case VT_UINT:
      raw.ulVal = ULONG(given.integer);
      break;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so the integer is mapped rather than copied: a described 1 has to
      // become -1 here.
      raw.boolVal = given.integer ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_BSTR:
      // A null BSTR is a valid empty string in COM, so a missing text is no error; a failed
      // allocation is told apart by checking that there was a text to copy.
      raw.bstrVal = given.text ? SysAllocString(given.text) : nullptr;
      if (given.text && !raw.bstrVal) return E_OUTOFMEMORY;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      raw.punkVal = nullptr;
      break;
    default:
      break;
  }
  // A VARIANT parameter takes the default in whatever type it was described with. Ownership of any
  // string moves to `value` with the plain copy, so `raw` must not be cleared on this path.
  if (type == parameter.type || parameter.type == VT_VARIANT) {
    *value = raw;
    return S_OK;
  }
  // The conversion writes a separate value, for example the BSTR "5" from a VT_I4 default of 5, so
  // `raw` still owns its own contents and is cleared whether or not the conversion worked.
  HRESULT hr = VariantChangeType(value, &raw, 0, parameter.type);
  VariantClear(&raw);
  return hr;
}

class TypeLibrary;

// ITypeInfo and ITypeLib have methods named like IDispatch's (GetIDsOfNames, Invoke,
// GetTypeInfoCount, GetTypeInfo) with other parameters; they hide the base's dispatch defaults,
// which these classes never serve.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif

// Describes one type of a library and calls its methods. It holds no description data itself, just
// an index and a counted pointer to the TypeLibrary, and looks the description up through these on
// each use. That pointer also keeps the module with the descriptions and invokers loaded for as
// long as a type information object lives.
class TypeInformation final : public ComObject<TypeInformation, ITypeInfo> {
 public:
  TypeInformation(ComPtr<TypeLibrary> library, UINT index);

  HRESULT GetTypeAttr(TYPEATTR** attributes) override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC** description) override;
  HRESULT GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override;
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                 UINT* argumentError) override;
  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override;
  HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override;
  HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }
  void ReleaseFuncDesc(FUNCDESC* description) override;

 private:
  const TypeDescription& Type() const;
  UINT BaseMethodCount() const;
  // Returns the first method with this id whatever its kind. Property accessors can share an id,
  // so Invoke does its own search that also looks at the kind.
  const MethodDescription* FindMember(MEMBERID id) const;

  ComPtr<TypeLibrary> library_;
  UINT index_;
};

// Serves the static description of a whole library and makes TypeInformation objects on request.
// The description and its texts may lie inside the loaded module, so the module handle is given up
// no earlier than the destructor, after every TypeInformation has dropped its reference.
class TypeLibrary final : public ComObject<TypeLibrary, ITypeLib> {
 public:
  TypeLibrary(const TypeLibraryDescription* description, void* keepLoaded)
      : description_(description), keepLoaded_(keepLoaded) {}

  UINT GetTypeInfoCount() override { return description_->typeCount; }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index >= description_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
    // Each call makes a new object, so two requests for the same index give different pointers;
    // Detach passes the one reference on to the caller.
    ComPtr<TypeInformation> made = TypeInformation::Make(ComPtr<TypeLibrary>(this), index);
    if (!made) return E_OUTOFMEMORY;
    *info = made.Detach();
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= description_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
    *kind = description_->types[index].kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    int index = IndexOf(guid);
    if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
    return GetTypeInfo(UINT(index), info);
  }
  HRESULT GetLibAttr(TLIBATTR** attributes) override {
    if (!attributes) return E_INVALIDARG;
    *attributes = new (std::nothrow)
        TLIBATTR{description_->libid, description_->lcid, description_->majorVersion, description_->minorVersion, 0};
    return *attributes ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    // Index -1 asks about the library itself, while 0 and up ask about its types. It has to be
    // handled before the range check, which rejects negative numbers.
    if (index == -1) {
      HRESULT hr = CopyText(description_->name, name);
      if (SUCCEEDED(hr)) hr = CopyText(description_->helpString, docString);
      return hr;
    }
    if (index < 0 || UINT(index) >= description_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
    const TypeDescription& type = description_->types[index];
    HRESULT hr = CopyText(type.name, name);
    if (SUCCEEDED(hr)) hr = CopyText(type.helpString, docString);
    return hr;
  }
  void ReleaseTLibAttr(TLIBATTR* attributes) override { delete attributes; }

  const TypeLibraryDescription& Description() const { return *description_; }
  // The position found here doubles as the HREFTYPE that GetRefTypeOfImplType gives out and
  // GetRefTypeInfo takes back. If two types had the same GUID, the first would win.
  int IndexOf(REFGUID guid) const {
    for (UINT k = 0; k < description_->typeCount; ++k)
      if (description_->types[k].guid == guid) return int(k);
    return -1;
  }

 private:
  // The destructor is private so that these objects end through reference counting; the base
  // template needs friendship to reach it.
  friend class ComObject<TypeLibrary, ITypeLib>;
  ~TypeLibrary() override {
    // The handle is null when the creator passed no module to keep loaded, and then there is
    // nothing to close.
    if (keepLoaded_) dlclose(keepLoaded_);
  }

  const TypeLibraryDescription* description_;
  void* keepLoaded_;
};

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

TypeInformation::TypeInformation(ComPtr<TypeLibrary> library, UINT index)
    : library_(std::move(library)), index_(index) {}

const TypeDescription& TypeInformation::Type() const { return library_->Description().types[index_]; }

// The number of vtable slots before the type's own methods: 3 for an interface whose first listed
// base is IUnknown, otherwise 7, which is IUnknown's 3 plus IDispatch's 4. Deeper bases are not
// counted, so an interface's description must list its methods from that point on.
UINT TypeInformation::BaseMethodCount() const {
  const TypeDescription& type = Type();
  if (type.kind != TKIND_INTERFACE) return 7;
  if (type.implementedCount > 0 && *type.implemented[0].iid == IID_IUnknown) return 3;
  return 7;
}

const MethodDescription* TypeInformation::FindMember(MEMBERID id) const {
  const TypeDescription& type = Type();
  for (UINT k = 0; k < type.methodCount; ++k)
    if (type.methods[k].id == id) return &type.methods[k];
  return nullptr;
}

HRESULT TypeInformation::GetTypeAttr(TYPEATTR** attributes) {
  if (!attributes) return E_INVALIDARG;
  const TypeDescription& type = Type();
  const TypeLibraryDescription& library = library_->Description();
  // The vtable size stays 0 for kinds that are neither interface nor dispatch. With 8-byte
  // pointers, an IUnknown-based interface with 2 methods gives (3 + 2) * 8 = 40, and a dispatch
  // type gives 7 * 8 = 56, as its members are reached through Invoke and have no slots of their
  // own.
  WORD vft = 0;
  if (type.kind == TKIND_INTERFACE)
    vft = WORD((BaseMethodCount() + type.methodCount) * sizeof(void*));
  else if (type.kind == TKIND_DISPATCH)
    vft = WORD(7 * sizeof(void*));
  *attributes = new (std::nothrow) TYPEATTR{type.guid,
                                            library.lcid,
                                            type.kind,
                                            WORD(type.methodCount),
                                            0,
                                            WORD(type.implementedCount),
                                            vft,
                                            type.flags,
                                            library.majorVersion,
                                            library.minorVersion};
  return *attributes ? S_OK : E_OUTOFMEMORY;
}

// Builds a heap copy of one method's description. The caller must give it back through
// ReleaseFuncDesc, which knows about the parameter array and the default values inside it.
HRESULT TypeInformation::GetFuncDesc(UINT index, FUNCDESC** description) {
  if (!description) return E_INVALIDARG;
  *description = nullptr;
  const TypeDescription& type = Type();
  if (index >= type.methodCount) return TYPE_E_ELEMENTNOTFOUND;
  const MethodDescription& method = type.methods[index];
  auto* made = new (std::nothrow) FUNCDESC{};
  if (!made) return E_OUTOFMEMORY;
  made->memid = method.id;
  made->invkind = method.kind;
  made->cParams = SHORT(method.parameterCount);
  // The byte offset of the method's slot: method 2 of an IUnknown-based interface is at (3 + 2) *
  // 8 = 40 with 8-byte pointers. This relies on the description listing methods in vtable order.
  made->oVft = type.kind == TKIND_INTERFACE ? SHORT((BaseMethodCount() + index) * sizeof(void*)) : 0;
  made->returnType = method.returnType;
  if (method.parameterCount > 0) {
    made->lprgelemdescParam = new (std::nothrow) ELEMDESC[method.parameterCount];
    if (!made->lprgelemdescParam) {
      delete made;
      return E_OUTOFMEMORY;
    }
    for (UINT k = 0; k < method.parameterCount; ++k) {
      const ParameterDescription& parameter = method.parameters[k];
      ELEMDESC& element = made->lprgelemdescParam[k];
      element.vt = parameter.type;
      element.wParamFlags = parameter.flags;
      // Every element is initialised, with or without a default, because ReleaseFuncDesc clears
      // them all.
      VariantInit(&element.defaultValue);
      if (parameter.flags & PARAMFLAG_FHASDEFAULT) MakeDefault(parameter, &element.defaultValue);
      // Only PARAMFLAG_FOPT counts here; a parameter that merely has a default is not added,
      // although Invoke lets the caller omit that one too.
      if (parameter.flags & PARAMFLAG_FOPT) ++made->cParamsOpt;
    }
  }
  *description = made;
  return S_OK;
}

void TypeInformation::ReleaseFuncDesc(FUNCDESC* description) {
  if (!description) return;
  // Defaults may own strings, so they are cleared before the array goes. The null check covers
  // methods without parameters, for which no array was allocated.
  for (SHORT k = 0; k < description->cParams && description->lprgelemdescParam; ++k)
    VariantClear(&description->lprgelemdescParam[k].defaultValue);
  delete[] description->lprgelemdescParam;
  delete description;
}

// Writes the method's name first and then its parameters' names in declared order, as many as fit.
// With two parameters and a capacity of 2, the caller gets the method and the first parameter, and
// a count of 2.
HRESULT TypeInformation::GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const MethodDescription* method = FindMember(id);
  if (!method) return TYPE_E_ELEMENTNOTFOUND;
  std::vector<const char16_t*> all{method->name};
  for (UINT k = 0; k < method->parameterCount; ++k) all.push_back(method->parameters[k].name);
  for (UINT k = 0; k < all.size() && k < capacity; ++k) {
    HRESULT hr = CopyText(all[k], &names[k]);
    if (FAILED(hr)) {
      // CopyText has already set the failed entry to null, so just the earlier ones are freed, and
      // nulled so that the caller cannot free them again.
      for (UINT j = 0; j < k; ++j) SysFreeString(std::exchange(names[j], nullptr));
      return hr;
    }
    ++*count;
  }
  return S_OK;
}

HRESULT TypeInformation::GetRefTypeOfImplType(UINT index, HREFTYPE* reference) {
  if (!reference) return E_INVALIDARG;
  const TypeDescription& type = Type();
  if (index >= type.implementedCount) return TYPE_E_ELEMENTNOTFOUND;
  // An interface outside this library gets kOutsideReference. That number is far above any real
  // index, so GetRefTypeInfo answers TYPE_E_ELEMENTNOTFOUND for it instead of returning a wrong
  // type.
  int found = library_->IndexOf(*type.implemented[index].iid);
  *reference = found >= 0 ? HREFTYPE(found) : kOutsideReference;
  return S_OK;
}

HRESULT TypeInformation::GetImplTypeFlags(UINT index, INT* flags) {
  if (!flags) return E_INVALIDARG;
  const TypeDescription& type = Type();
  if (index >= type.implementedCount) return TYPE_E_ELEMENTNOTFOUND;
  *flags = type.implemented[index].flags;
  return S_OK;
}

// The first name is looked up among the methods and the rest among that method's parameters, whose
// ids are their positions: for a method with parameters (path, mode), the names {method, mode}
// give {method id, 1}.
HRESULT TypeInformation::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  if (!names || !ids) return E_INVALIDARG;
  if (count == 0) return S_OK;
  // Filled in advance so that unresolved names read as MEMBERID_NIL on return; the loop below also
  // uses this to notice a parameter that was not found.
  for (UINT k = 0; k < count; ++k) ids[k] = MEMBERID_NIL;
  const TypeDescription& type = Type();
  const MethodDescription* method = nullptr;
  for (UINT k = 0; k < type.methodCount && !method; ++k)
    if (SameName(type.methods[k].name, names[0])) method = &type.methods[k];
  if (!method) return DISP_E_UNKNOWNNAME;
  ids[0] = method->id;
  HRESULT hr = S_OK;
  for (UINT k = 1; k < count; ++k) {
    for (UINT p = 0; p < method->parameterCount; ++p)
      if (SameName(method->parameters[p].name, names[k])) ids[k] = MEMBERID(p);
    // The loop goes on after an unknown name, so the caller still gets the ids of the names that
    // do exist along with the error.
    if (ids[k] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// Calls a member in four steps: pick the method, match the caller's arguments to parameters,
// convert each into an array laid out like the description, then run the method's invoker on it.
// Nothing reaches `instance` until all arguments have been accepted.
HRESULT TypeInformation::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO*, UINT* argumentError) {
  if (!instance || !params) return E_INVALIDARG;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  // The first test also protects the unsigned subtraction for `positional` below, which would wrap
  // round if there were more named arguments than arguments.
  if (params->cNamedArgs > params->cArgs || (params->cNamedArgs > 0 && !params->rgdispidNamedArgs)) return E_INVALIDARG;
  const TypeDescription& type = Type();
  const MethodDescription* method = nullptr;
  // A getter and a setter can share an id, so the kind must match one of the requested flags as
  // well.
  for (UINT k = 0; k < type.methodCount && !method; ++k)
    if (type.methods[k].id == id && (WORD(type.methods[k].kind) & flags)) method = &type.methods[k];
  if (!method || !method->invoker) return DISP_E_MEMBERNOTFOUND;

  // Parameters that the caller supplies (a return value is the invoker's own business).
  std::vector<UINT> callable;
  for (UINT k = 0; k < method->parameterCount; ++k)
    if (!(method->parameters[k].flags & PARAMFLAG_FRETVAL)) callable.push_back(k);
  const UINT n = UINT(callable.size());
  // This limit keeps every positional index below within `given`.
  if (params->cArgs > n) return DISP_E_BADPARAMCOUNT;

  // Which argument (as an index into rgvarg, which is stored last first) fills each parameter.
  constexpr UINT kNotGiven = UINT_MAX;
  // Example: a property put with two indexes and a value has cArgs 3 and one named argument. The
  // positional loop sets given[0] = 2 and given[1] = 1, and the named value, stored first in
  // rgvarg, sets given[2] = 0.
  std::vector<UINT> given(n, kNotGiven);
  const UINT positional = params->cArgs - params->cNamedArgs;
  for (UINT k = 0; k < positional; ++k) given[k] = params->cArgs - 1 - k;
  for (UINT j = 0; j < params->cNamedArgs; ++j) {
    DISPID named = params->rgdispidNamedArgs[j];
    UINT slot = kNotGiven;
    // DISPID_PROPERTYPUT is negative and names no position; it marks the new value, which goes to
    // the last parameter the caller supplies. Other named ids are positions among those
    // parameters, so they agree with the ids from GetIDsOfNames as long as a return value
    // parameter comes after the others.
    if (named == DISPID_PROPERTYPUT && (method->kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && n > 0)
      slot = n - 1;
    else if (named >= 0 && UINT(named) < n)
      slot = UINT(named);
    // Rejects an unknown name and also a parameter filled twice, such as one given both by
    // position and by name. Named arguments lie at the front of rgvarg, so `j` is directly the
    // index to report.
    if (slot == kNotGiven || given[slot] != kNotGiven) {
      if (argumentError) *argumentError = j;
      return DISP_E_PARAMNOTFOUND;
    }
    given[slot] = j;
  }

  // Sized for all parameters, including a return value, so that the invoker finds each one at its
  // described position; the return value's entry stays empty. All entries are initialised first so
  // that clearAll can run after a failure at any point.
  std::vector<VARIANT> arguments(method->parameterCount);
  for (VARIANT& argument : arguments) VariantInit(&argument);
  auto clearAll = [&arguments] {
    for (VARIANT& argument : arguments) VariantClear(&argument);
  };
  for (UINT k = 0; k < n; ++k) {
    const ParameterDescription& parameter = method->parameters[callable[k]];
    VARIANT& argument = arguments[callable[k]];
    const VARIANT* source = given[k] == kNotGiven ? nullptr : &params->rgvarg[given[k]];
    // Script-style callers pass variables by reference to a VARIANT. Looking through that one
    // level lets the value inside be checked and converted like a directly passed one, including a
    // "not given" marker.
    if (source && source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal) source = source->pvarVal;
    bool missing = !source || (source->vt == VT_ERROR && source->scode == DISP_E_PARAMNOTFOUND);
    HRESULT hr = S_OK;
    if (missing) {
      if (!(parameter.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))) {
        clearAll();
        // An argument left out altogether counts as a wrong number of arguments, while an explicit
        // "not given" marker has an index in rgvarg that can be reported.
        if (!source) return DISP_E_BADPARAMCOUNT;
        if (argumentError) *argumentError = given[k];
        return DISP_E_PARAMNOTOPTIONAL;
      }
      hr = MakeDefault(parameter, &argument);
    } else if (parameter.type & VT_BYREF) {
      // A byref parameter takes exactly its own type: there is nothing to coerce in place.
      if (source->vt != parameter.type || !source->byref)
        hr = DISP_E_TYPEMISMATCH;
      else
        argument = *source;
    } else if (parameter.type == VT_VARIANT) {
      hr = VariantCopy(&argument, source);
    } else {
      hr = VariantChangeType(&argument, source, 0, parameter.type);
      // Overflow and lack of memory keep their own codes because they say something different from
      // a wrong type; every other conversion failure is reported as a type mismatch.
      if (hr != DISP_E_OVERFLOW && hr != E_OUTOFMEMORY && FAILED(hr)) hr = DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) {
      clearAll();
      if (argumentError && given[k] != kNotGiven) *argumentError = given[k];
      return hr;
    }
  }
  // Initialised, not cleared: whatever the caller's VARIANT held before is overwritten without
  // being released.
  if (result) VariantInit(result);
  HRESULT hr = method->invoker(instance, arguments.data(), result);
  // These entries were copied bitwise and point at the caller's storage, so they are emptied
  // before clearAll; the other entries are copies or defaults owned here.
  for (UINT k = 0; k < method->parameterCount; ++k)
    if (method->parameters[k].type & VT_BYREF) VariantInit(&arguments[k]);  // borrowed from the caller
  clearAll();
  return hr;
}

HRESULT TypeInformation::GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                          BSTR* helpFile) {
  if (helpContext) *helpContext = 0;
  if (helpFile) *helpFile = nullptr;
  const char16_t* foundName = nullptr;
  const char16_t* foundHelp = nullptr;
  // MEMBERID_NIL asks about the type itself. For any other id FindMember takes the first match, so
  // accessors that share an id all report the name and help text of the one listed first.
  if (id == MEMBERID_NIL) {
    foundName = Type().name;
    foundHelp = Type().helpString;
  } else if (const MethodDescription* method = FindMember(id)) {
    foundName = method->name;
    foundHelp = method->helpString;
  } else {
    if (name) *name = nullptr;
    if (docString) *docString = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT hr = CopyText(foundName, name);
  if (SUCCEEDED(hr)) hr = CopyText(foundHelp, docString);
  return hr;
}

HRESULT TypeInformation::GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (reference >= library_->Description().typeCount) return TYPE_E_ELEMENTNOTFOUND;
  return library_->GetTypeInfo(reference, info);
}

HRESULT TypeInformation::GetContainingTypeLib(ITypeLib** library, UINT* index) {
  // The caller receives its own reference and must release it; the index is optional, the library
  // pointer is not.
  if (!library) return E_INVALIDARG;
  *library = library_.Get();
  (*library)->AddRef();
  if (index) *index = index_;
  return S_OK;
}

// Compares resolved paths, so a symbolic link or a relative path to the running program also
// matches. A name that does not resolve from the working directory, such as a bare library name,
// gives false and is left to dlopen's own search.
bool IsMainProgram(const std::string& path) {
  char asked[PATH_MAX];
  char self[PATH_MAX];
  if (!realpath(path.c_str(), asked) || !realpath("/proc/self/exe", self)) return false;
  return std::string(asked) == self;
}

}  // namespace

// Once `library` is known to be non-null, this function takes over `keepLoaded`: it is closed on
// each failure below, and on success the TypeLibrary closes it when destroyed. Callers must not
// close it themselves afterwards.
HRESULT CreateTypeLibFromDescription(const TypeLibraryDescription* description, void* keepLoaded, ITypeLib** library) {
  if (!library) return E_INVALIDARG;
  *library = nullptr;
  if (!description || description->formatVersion != 1) {
    if (keepLoaded) dlclose(keepLoaded);
    return TYPE_E_CANTLOADLIBRARY;
  }
  ComPtr<TypeLibrary> made = TypeLibrary::Make(description, keepLoaded);
  if (!made) {
    if (keepLoaded) dlclose(keepLoaded);
    return E_OUTOFMEMORY;
  }
  *library = made.Detach();
  return S_OK;
}

HRESULT LoadTypeLib(const OLECHAR* path, ITypeLib** library) {
  if (!library) return E_INVALIDARG;
  *library = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  std::string file = Utf16ToUtf8(std::u16string_view(path, TextLength(path)));
  size_t number = 1;
  // "file\N" names the file's type library N.
  size_t cut = file.rfind('\\');
  // The suffix counts as a number only if it is 1 to 5 digits up to the end; otherwise the whole
  // text stays the file name. "lib.so\12" has its cut at 6 and length 9, so number becomes 12 and
  // the file "lib.so".
  if (cut != std::string::npos && cut + 1 < file.size() &&
      file.find_first_not_of("0123456789", cut + 1) == std::string::npos && cut + 1 + 6 > file.size()) {
    number = std::strtoul(file.c_str() + cut + 1, nullptr, 10);
    file.resize(cut);
  }
  // The running program is reached through the null form of dlopen, since an executable cannot in
  // general be opened by path like a library. RTLD_LOCAL keeps a library's symbols out of global
  // lookup, while dlsym on its handle still finds them.
  void* handle = IsMainProgram(file) ? dlopen(nullptr, RTLD_LAZY) : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return TYPE_E_CANTLOADLIBRARY;
  auto resources = reinterpret_cast<ModuleResourcesFunction>(dlsym(handle, kModuleResourcesSymbol));
  const ModuleResources* table = resources ? resources() : nullptr;
  // Library numbers start at 1, so 0 is refused here before `number - 1` is used as an index. A
  // module that lacks the resource symbol also ends up here through the null table.
  if (!table || number == 0 || number > table->typeLibraryCount || !table->typeLibraries) {
    dlclose(handle);
    return TYPE_E_CANTLOADLIBRARY;
  }
  // The handle now belongs to the callee, which closes it if creation fails, so there is no
  // dlclose on this path.
  return CreateTypeLibFromDescription(table->typeLibraries[number - 1], handle, library);
}
