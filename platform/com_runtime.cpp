/*
 * Creates objects by class id from two process-wide tables: registered class objects and loaded
 * component files. CoCreateInstance gets a factory through CoGetClassObject, which searches the
 * registrations first and then loads the file named in the registry. Entry is counted per thread,
 * and a thread must have entered before it registers a class or asks for one. Each table has its
 * own mutex; leaving an apartment or revoking a registration drops the factory references only
 * after unlocking.
 */
#include "platform/com_runtime.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/registry.h"
#include "platform/registry_key.h"

namespace {

// Nesting level of the calling thread. apartmentCount counts threads whose level is above zero,
// not the nested calls.
thread_local int apartmentDepth = 0;
std::atomic<int> apartmentCount{0};

struct Registration {
  DWORD cookie;
  CLSID clsid;
  ComPtr<IUnknown> factory;
  DWORD context;
  DWORD flags;
  // Lets CoUninitialize find the registrations of the thread that is leaving. CoRevokeClassObject
  // goes by cookie alone and does not compare it.
  std::thread::id owner;
  bool used;
};

std::mutex registrationMutex;
std::vector<Registration> registrations;
// Guarded by registrationMutex. It starts at 1 because 0 is what a failed registration leaves in
// the caller's cookie.
DWORD nextCookie = 1;

struct LoadedLibrary {
  std::string path;
  void* handle;
  DllGetClassObjectFunction getClassObject;
  // Null when the file does not export it; CoFreeUnusedLibraries then keeps the file loaded.
  DllCanUnloadNowFunction canUnloadNow;
};

std::mutex libraryMutex;
std::vector<LoadedLibrary> libraries;

// Queries the size first, then the data. A missing key, a failed query or a non-string type gives
// nullopt, while an empty value gives an empty string, so callers can tell the two apart.
std::optional<std::string> ReadDefaultString(HKEY root, const std::string& path) {
  RegistryKey key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::string> result;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string text(size, '\0');
    if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS) {
      // The reported size can include the terminating NUL: "abc" stored in 4 bytes is trimmed to 3
      // characters.
      text.resize(std::min<size_t>(size, text.size()));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      result = text;
    }
  }
  return result;
}

std::string Narrow(const OLECHAR* text) { return Utf16ToUtf8(std::u16string_view(text, TextLength(text))); }

// The class object that a process-local registration offers, or null.
ComPtr<IUnknown> FindRegistered(REFCLSID clsid, DWORD context) {
  std::lock_guard lock(registrationMutex);
  for (Registration& registration : registrations) {
    if (registration.clsid != clsid || !(registration.context & context)) continue;
    if (registration.flags == REGCLS_SINGLEUSE) {
      // A spent single-use entry does not end the search; a later registration of the same class
      // can still match.
      if (registration.used) continue;
      registration.used = true;
    }
    // The returned copy takes its own reference while the lock is held, so a revocation on another
    // thread cannot destroy the factory in between.
    return registration.factory;
  }
  return nullptr;
}

// Loads (or finds) the component file at `path`; its DllGetClassObject, or null.
HRESULT LoadComponentFile(const std::string& path, DllGetClassObjectFunction& getClassObject) {
  // Held across the load as well as the search, so two threads asking for the same path end up
  // with one entry.
  std::lock_guard lock(libraryMutex);
  for (const LoadedLibrary& library : libraries) {
    if (library.path == path) {
      getClassObject = library.getClassObject;
      return S_OK;
    }
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
  if (!get) {
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
  try {
    // The table entry is what keeps the handle for later unloading. If it cannot be added, the
    // handle is closed here, or nothing could close it afterwards.
    libraries.push_back({path, handle, get, canUnload});
  } catch (...) {
    dlclose(handle);
    return E_OUTOFMEMORY;
  }
  getClassObject = get;
  return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void* reserved, DWORD) {
  if (reserved) return E_INVALIDARG;
  // Two calls on a fresh thread give S_OK, then S_FALSE; the depth is 2 but apartmentCount rises
  // by only 1.
  if (apartmentDepth++ > 0) return S_FALSE;
  apartmentCount.fetch_add(1);
  return S_OK;
}

void CoUninitialize() {
  // A call without a matching entry is ignored, which keeps both counters from going negative.
  if (apartmentDepth == 0) return;
  if (--apartmentDepth > 0) return;
  // The thread's registrations end with its apartment; the references go outside the lock,
  // since a factory's destructor may call back into the runtime.
  std::vector<ComPtr<IUnknown>> released;
  {
    std::lock_guard lock(registrationMutex);
    auto self = std::this_thread::get_id();
    for (auto it = registrations.begin(); it != registrations.end();) {
      if (it->owner == self) {
        released.push_back(std::move(it->factory));
        it = registrations.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Must come before the unloading below: a factory may live in a component file, and its Release
  // needs that code still loaded.
  released.clear();
  // fetch_sub gives the value before the subtraction, so 1 means this was the last apartment.
  if (apartmentCount.fetch_sub(1) == 1) CoFreeUnusedLibraries();
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!factory) return E_INVALIDARG;
  if (apartmentDepth == 0) return CO_E_NOTINITIALIZED;
  std::lock_guard lock(registrationMutex);
  try {
    // The ComPtr adds the runtime's own reference and gives it back if the insertion throws. The
    // cookie counter advances only after success.
    registrations.push_back(
        {nextCookie, clsid, ComPtr<IUnknown>(factory), context, flags, std::this_thread::get_id(), false});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie++;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  // Declared outside the locked block so that the reference is dropped on return, after unlocking.
  // Null factories are never registered, so a non-null value also means the cookie was found.
  ComPtr<IUnknown> released;
  {
    std::lock_guard lock(registrationMutex);
    for (auto it = registrations.begin(); it != registrations.end(); ++it) {
      if (it->cookie == cookie) {
        released = std::move(it->factory);
        registrations.erase(it);
        break;
      }
    }
  }
  return released ? S_OK : E_INVALIDARG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (serverInfo) return E_INVALIDARG;
  if (apartmentDepth == 0) return CO_E_NOTINITIALIZED;
  // A matching registration settles the request: if it does not support riid, its error is
  // returned and the registry is not tried.
  if (ComPtr<IUnknown> factory = FindRegistered(clsid, context)) return factory->QueryInterface(riid, object);
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::optional<std::string> path =
      ReadDefaultString(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  DllGetClassObjectFunction getClassObject = nullptr;
  HRESULT hr = LoadComponentFile(*path, getClassObject);
  if (FAILED(hr)) return hr;
  hr = getClassObject(clsid, riid, object);
  // Clears whatever a failing component left behind, so the caller sees a null pointer with every
  // error.
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.OutVoid());
  if (FAILED(hr)) return hr;
  // Covers a class object that reports success without giving a pointer.
  if (!factory) return E_NOINTERFACE;
  hr = factory->CreateInstance(outer, riid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() {
  std::vector<void*> unloaded;
  {
    std::lock_guard lock(libraryMutex);
    for (auto it = libraries.begin(); it != libraries.end();) {
      if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
        unloaded.push_back(it->handle);
        // The entry goes before the file is closed, so a later request loads the path again
        // instead of finding function pointers into an unloaded file.
        it = libraries.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: the files' destructors may come back into the runtime.
  for (void* handle : unloaded) dlclose(handle);
}

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = CLSID_NULL;
  std::string name = Narrow(progId);
  // An empty name would otherwise look up the key "\CLSID".
  if (name.empty()) return CO_E_CLASSSTRING;
  std::optional<std::string> text = ReadDefaultString(HKEY_CLASSES_ROOT, name + "\\CLSID");
  if (!text) return CO_E_CLASSSTRING;
  std::optional<GUID> parsed = ParseGuid(*text);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // The opening brace alone decides the form. A malformed braced text fails and is not retried as
  // a ProgID.
  if (text[0] == u'{') {
    std::optional<GUID> parsed = ParseGuid(Narrow(text));
    *clsid = parsed ? *parsed : CLSID_NULL;
    return parsed ? S_OK : CO_E_CLASSSTRING;
  }
  return CLSIDFromProgID(text, clsid);
}

int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int capacity) {
  std::string text = FormatGuid(guid);
  // The text has 38 characters, so a capacity of 38 gives 0 with the buffer untouched, and 39 is
  // enough.
  if (!buffer || capacity < int(text.size()) + 1) return 0;
  for (size_t k = 0; k < text.size(); ++k) buffer[k] = OLECHAR(text[k]);
  buffer[text.size()] = 0;
  return int(text.size()) + 1;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, OLECHAR** progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  std::optional<std::string> text = ReadDefaultString(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\ProgID");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  std::u16string wide = Utf8ToUtf16(*text);
  // The extra unit holds the NUL, which the copy below takes from c_str().
  auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  *progId = copy;
  return S_OK;
}

// malloc(0) may return null, which a caller would mistake for lack of memory, so an empty request
// takes one byte.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }
