// The root interfaces of the runtime: IUnknown, IDispatch, class factories, connection points,
// class information and error information.
//
// Every interface type carries its identifier as `iid`, which ComPtr::As and QueryInterfaceFor
// use. Reference counting follows the usual rules: a method that hands out an interface pointer
// has added a reference that the receiver releases; an input pointer is borrowed for the call.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"
#include "platform/variant.h"

// Declared only, since pointers need no more here. typelib.h includes this header for IUnknown, so
// including it back would be circular.
struct ITypeInfo;
struct ITypeLib;

// These three methods fill the first three virtual table slots of every interface below; adding or
// reordering one shifts all the others.
struct IUnknown {
  static constexpr IID iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // On success the pointer written to `object` already carries a reference. Asking for IUnknown
  // must give the same pointer each time, as that is how two interfaces are recognised as one
  // object.
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  // The object may be gone once this returns, so the pointer must not be used after giving up
  // one's own reference.
  virtual ULONG Release() = 0;
};

// Adds four slots to the three of IUnknown, so the first method of a dual interface has slot 7,
// byte offset 56 with 8-byte pointers.
struct IDispatch : IUnknown {
  static constexpr IID iid = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale, DISPID* ids) = 0;
  // Arguments in DISPPARAMS are stored last to first, and `argumentError` is an index into that
  // reversed array.
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) = 0;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // `outer` is null unless the new object is to be aggregated; a class that does not support this
  // answers CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  // Calls must be balanced: each TRUE needs a later FALSE before the server can unload.
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// The point and its container refer to each other, so both names are needed before either
// definition.
struct IConnectionPoint;
struct IConnectionPointContainer;

// One sink and the cookie that Advise gave for it. In items filled by Next, `pUnk` carries a
// reference that the receiver releases.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr IID iid = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  // Fewer items than asked for gives S_FALSE, which still counts as success, so loops should test
  // for S_OK or check `fetched`.
  virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** copy) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID iid = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;
};

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT GetConnectionInterface(IID* riid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // The point keeps its own reference to the sink until Unadvise gets the cookie back. If the sink
  // also holds the source, that cycle keeps both alive until then.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

struct IProvideClassInfo : IUnknown {
  static constexpr IID iid = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

// Asks GetGUID for the identifier of the class's default event interface.
constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

// Extends the table of IProvideClassInfo, so one pointer serves both; QueryInterface still has to
// answer both identifiers.
struct IProvideClassInfo2 : IProvideClassInfo {
  // Hides the inherited `iid`. Without it, ComPtr::As for this type would ask for the base
  // interface and could then call a slot that does not exist.
  static constexpr IID iid = {0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  // S_FALSE means no, so SUCCEEDED cannot be used to read the answer.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// Being inline, each constant is one object across all source files that include this header.
inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;
inline constexpr IID IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr IID IID_IEnumConnections = IEnumConnections::iid;
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;
inline constexpr IID IID_IProvideClassInfo = IProvideClassInfo::iid;
inline constexpr IID IID_IProvideClassInfo2 = IProvideClassInfo2::iid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;
