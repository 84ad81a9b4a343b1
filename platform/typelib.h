// Type information: ITypeLib and ITypeInfo over the static descriptions of
// platform/typelib_description.h, the loaders, and the registration of type libraries.
//
// A type library is found in a component file by path: "file" is its type library 1,
// "file\N" its type library N. The objects keep the file loaded (dlopen) while they live; a
// path that names the main program uses the main program's own resources.
//
// Registration under HKEY_CLASSES_ROOT:
//   TypeLib\{libid}\<major>.<minor>          (default) = the library's help string
//   TypeLib\{libid}\<major>.<minor>\FLAGS    (default) = "0"
//   TypeLib\{libid}\<major>.<minor>\HELPDIR  (default) = the help folder (the file's folder)
//   TypeLib\{libid}\<major>.<minor>\<lcid>\linux64 (default) = the path given to RegisterTypeLib
//   Interface\{iid}                          (default) = interface name, for every interface and
//     dispatch interface, with ProxyStubClsid32 = the automation marshaler's class id and
//     TypeLib (default) = {libid}, value Version = "<major>.<minor>"
// <lcid> is the library's locale in hex ("0" for neutral).
//
// Ownership: interfaces handed out carry a reference; TYPEATTR, FUNCDESC and TLIBATTR blocks
// are given back with the matching Release method; BSTR results belong to the caller.
#pragma once

#include "platform/com_ptr.h"
#include "platform/typelib_description.h"
#include "platform/unknown.h"

using HREFTYPE = DWORD;
constexpr MEMBERID MEMBERID_NIL = -1;

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;  // bytes of the virtual table (IUnknown and IDispatch included) for interfaces
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct ELEMDESC {
  VARTYPE vt;
  USHORT wParamFlags;
  VARIANT defaultValue;  // VT_EMPTY unless PARAMFLAG_FHASDEFAULT
};

struct FUNCDESC {
  MEMBERID memid;
  INVOKEKIND invkind;
  SHORT cParams;
  SHORT cParamsOpt;  // optional parameters (at the end)
  SHORT oVft;        // byte offset in the virtual table; 0 for dispatch-only interfaces
  VARTYPE returnType;
  ELEMDESC* lprgelemdescParam;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct ITypeInfo : IUnknown {
  static constexpr IID iid = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** description) = 0;
  // names[0] is the member's name, then its parameters' names.
  virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
  // names[0] a member (case-insensitive), then parameters of it (their ids are their
  // positions from 0). DISP_E_UNKNOWNNAME with MEMBERID_NIL for each name not found.
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  // Calls the member on `instance` (a pointer of this interface).
  virtual HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) = 0;
  // MEMBERID_NIL: the type itself. Each out-pointer may be null.
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* description) = 0;
};

struct ITypeLib : IUnknown {
  static constexpr IID iid = {0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attributes) = 0;
  // index -1: the library itself.
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attributes) = 0;
};

inline constexpr IID IID_ITypeInfo = ITypeInfo::iid;
inline constexpr IID IID_ITypeLib = ITypeLib::iid;
// The class that marshals automation interfaces; written as ProxyStubClsid32.
inline constexpr CLSID CLSID_PSOAInterface = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// TYPE_E_CANTLOADLIBRARY when the file cannot be loaded or carries no such type library.
HRESULT LoadTypeLib(const OLECHAR* path, ITypeLib** library);
// A type library over a description that outlives it (for tests and for code that holds its
// description in the same binary). `keepLoaded` (may be null) is a dlopen handle that the
// library closes when it is destroyed.
HRESULT CreateTypeLibFromDescription(const TypeLibraryDescription* description, void* keepLoaded, ITypeLib** library);
// `helpDir` may be null: the folder of `fullPath`.
HRESULT RegisterTypeLib(ITypeLib* library, const OLECHAR* fullPath, const OLECHAR* helpDir);
// Finds TypeLib\{libid}: the version asked for, else the highest minor version of that major
// one above it; the locale asked for, else "0". TYPE_E_LIBNOTREGISTERED when none is found.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library);
// Removes the version's key (and the library's key when no version is left) and the
// Interface keys of its interfaces. TYPE_E_LIBNOTREGISTERED when it was not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, int sysKind);
constexpr int SYS_LINUX64 = 100;  // our system kind; the value passed to UnRegisterTypeLib
