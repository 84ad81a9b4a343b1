// Our format of a type library: static, constant data in a component file that the loader of
// platform/typelib.h turns into ITypeLib and ITypeInfo objects.
//
// A component file points at its descriptions from its ModuleResources (module_resources.h);
// type library k is typeLibraries[k - 1]. Everything here is plain data that lives as long as
// the file stays loaded; the type library objects keep the file loaded while they live.
//
// Every method entry of an interface that can be called through its virtual table carries an
// invoker: a small function that casts `instance` to the interface, reads the arguments (one
// VARIANT per parameter that is not a return value, in declaration order, already coerced to
// the declared types, byref parameters as VT_BYREF | type with `byref` set) and calls the
// method. A method with a return-value parameter stores it in `result` when `result` is not
// null. Methods of dispatch-only interfaces have no invoker.
#pragma once

#include <cstdint>

#include "platform/guid.h"
#include "platform/types.h"
#include "platform/variant.h"

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

// Parameter flags.
constexpr USHORT PARAMFLAG_NONE = 0x00;
constexpr USHORT PARAMFLAG_FIN = 0x01;
constexpr USHORT PARAMFLAG_FOUT = 0x02;
constexpr USHORT PARAMFLAG_FLCID = 0x04;
constexpr USHORT PARAMFLAG_FRETVAL = 0x08;
constexpr USHORT PARAMFLAG_FOPT = 0x10;
constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

// Type flags.
constexpr WORD TYPEFLAG_FAPPOBJECT = 0x0001;
constexpr WORD TYPEFLAG_FCANCREATE = 0x0002;
constexpr WORD TYPEFLAG_FHIDDEN = 0x0010;
constexpr WORD TYPEFLAG_FDUAL = 0x0040;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x0080;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x0100;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// Flags of a class's implemented interfaces.
constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;

// The default of an optional parameter (PARAMFLAG_FHASDEFAULT). `type` VT_I2, VT_I4, VT_BOOL
// read `integer`; VT_BSTR reads `text` (null: a null string); VT_DISPATCH and VT_UNKNOWN are
// null pointers.
struct DefaultValueDescription {
  VARTYPE type;
  int64_t integer;
  const char16_t* text;
};

struct ParameterDescription {
  const char16_t* name;
  VARTYPE type;  // VT_BYREF | VT_BSTR for a BSTR*
  USHORT flags;  // PARAMFLAG_*
  DefaultValueDescription defaultValue;
};

using MethodInvoker = HRESULT (*)(void* instance, VARIANT* arguments, VARIANT* result);

struct MethodDescription {
  const char16_t* name;
  MEMBERID id;
  INVOKEKIND kind;
  const ParameterDescription* parameters;
  UINT parameterCount;
  VARTYPE returnType;  // VT_HRESULT for the methods of a dual interface, VT_VOID for events
  const char16_t* helpString;
  MethodInvoker invoker;  // null for dispatch-only interfaces
};

// An interface that a type derives from (interfaces) or implements (classes), by identifier;
// identifiers not described in the same library (IDispatch) are allowed.
struct ImplementedTypeDescription {
  const GUID* iid;
  INT flags;  // IMPLTYPEFLAG_*; 0 for the base of an interface
};

struct TypeDescription {
  TYPEKIND kind;
  const char16_t* name;
  GUID guid;
  WORD flags;  // TYPEFLAG_*
  const char16_t* helpString;
  const MethodDescription* methods;
  UINT methodCount;
  const ImplementedTypeDescription* implemented;
  UINT implementedCount;
};

struct TypeLibraryDescription {
  UINT formatVersion;  // 1
  const char16_t* name;
  GUID libid;
  WORD majorVersion;
  WORD minorVersion;
  LCID lcid;
  const char16_t* helpString;
  const TypeDescription* types;
  UINT typeCount;
};
