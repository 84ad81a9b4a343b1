// The COM-style runtime: apartments, class objects and the creation of objects by class id.
//
// Every thread that creates objects or registers classes first enters an apartment with
// CoInitialize(Ex) and leaves it with one CoUninitialize per successful CoInitialize (S_OK or
// S_FALSE). Calls that need an apartment give CO_E_NOTINITIALIZED without one.
//
// Finding a class: the classes registered in this process with CoRegisterClassObject come
// first (when their context overlaps the one asked for); then, for CLSCTX_INPROC_SERVER, the
// registry: the default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the
// component file, which is loaded with dlopen (once per path) and asked through its exported
// DllGetClassObject. Loaded files stay loaded until CoFreeUnusedLibraries finds that their
// DllCanUnloadNow answers S_OK, or until the last apartment of the process is left (again only
// those that answer S_OK); a file whose objects are still alive is never unloaded.
//
// Ownership: interface pointers handed out carry a reference for the caller. A registered
// class object is held (one reference) until CoRevokeClassObject, or until the apartment that
// registered it is left. Strings from ProgIDFromCLSID are freed with CoTaskMemFree.
#pragma once

#include <cstddef>

#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// A single-use registration serves one CoGetClassObject and is then passed over.
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// The entry points that a component file exports (extern "C").
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

// S_OK on the thread's first entry, S_FALSE on a nested one. `reserved` must be null.
HRESULT CoInitialize(void* reserved);
// Both models give the same single-threaded apartment; the flags are accepted and kept nowhere.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
// Leaves one level; leaving the last one revokes the thread's registrations, and leaving the
// last apartment of the process lets go of the files that answer DllCanUnloadNow with S_OK.
void CoUninitialize();

// Registers `factory` (its class object) for `clsid` in this process; `*cookie` names the
// registration for CoRevokeClassObject. The runtime keeps one reference to `factory`.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
// E_INVALIDARG for a cookie that names no registration.
HRESULT CoRevokeClassObject(DWORD cookie);

// The class object of `clsid`, asked for `riid`. REGDB_E_CLASSNOTREG when no registration and
// no registry entry exists, CO_E_DLLNOTFOUND when the file cannot be loaded, CO_E_ERRORINDLL
// when it exports no DllGetClassObject. `serverInfo` must be null.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// The class object's IClassFactory::CreateInstance(outer, riid, object).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

// Unloads the loaded component files whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// HKEY_CLASSES_ROOT\<progId>\CLSID (default). CO_E_CLASSSTRING when the ProgID is unknown.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);
// A braced GUID ("{84D2B5F0-...}"), or else a ProgID. CO_E_CLASSSTRING when neither.
HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
// Writes the braced upper-case form with its NUL; gives the number of units written with the
// NUL (39), or 0 when `capacity` is too small.
int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int capacity);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID (default), allocated with CoTaskMemAlloc.
// REGDB_E_CLASSNOTREG when the class or its ProgID is not registered.
HRESULT ProgIDFromCLSID(REFCLSID clsid, OLECHAR** progId);

void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);  // null is accepted
