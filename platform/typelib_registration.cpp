// RegisterTypeLib, LoadRegTypeLib and UnRegisterTypeLib: the TypeLib and Interface keys of the
// classes root.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/bstr.h"
#include "platform/registry.h"
#include "platform/registry_key.h"
#include "platform/typelib.h"

namespace {

// The last key level under a version's locale. RegisterTypeLib writes the file path there and
// LoadRegTypeLib reads it back, so both must use this one spelling.
constexpr char kSystemKey[] = "linux64";

// Lowercase hex without prefix or padding, used for version parts and locale keys: 10 gives "a"
// and 0 gives "0". Eight digits and the terminator fit easily in the buffer.
std::string HexNumber(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

std::string VersionName(WORD major, WORD minor) { return HexNumber(major) + "." + HexNumber(minor); }

// Creates the key with its missing parents, or opens an existing one and overwrites the value, so
// registering again refreshes it. A null name writes the key's default value.
LSTATUS WriteString(const std::string& path, const char* name, const std::string& value) {
  RegistryKey key;
  LSTATUS status = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, key.Out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The stored size counts the terminating NUL, which ReadString strips again.
  return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD(value.size() + 1));
}

// An empty optional means the key or value is missing, unreadable or not REG_SZ; a value that
// exists but is empty returns an empty string. LoadRegTypeLib relies on that difference to find a
// version without a help string.
std::optional<std::string> ReadString(const std::string& path, const char* name) {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> result;
  DWORD type = 0;
  DWORD size = 0;
  // The first query only learns type and size, the second fetches the data. "abc" is stored as 4
  // bytes, read into 4 and trimmed to 3.
  if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::string text(size, '\0');
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS) {
      text.resize(std::min<size_t>(size, text.size()));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      result = text;
    }
  }
  return result;
}

// Collects the names before returning, so callers can change the tree while going through them. A
// key that cannot be opened gives an empty list.
std::vector<std::string> SubKeys(const std::string& path) {
  std::vector<std::string> names;
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.Out()) != ERROR_SUCCESS)
    return names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // The size goes in as the buffer's capacity and comes back as the name's length, so it must be
    // set anew for each key.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key.Get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

std::string Narrow(const OLECHAR* text) { return Utf16ToUtf8(std::u16string_view(text, TextLength(text))); }

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : REGDB_E_WRITEREGDB; }

// The interfaces and dispatch interfaces of a library: (iid, name).
std::vector<std::pair<GUID, std::string>> Interfaces(ITypeLib* library) {
  std::vector<std::pair<GUID, std::string>> found;
  for (UINT k = 0; k < library->GetTypeInfoCount(); ++k) {
    TYPEKIND kind;
    if (FAILED(library->GetTypeInfoType(k, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) continue;
    ComPtr<ITypeInfo> info;
    if (FAILED(library->GetTypeInfo(k, info.Out()))) continue;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) continue;
    // The GUID is copied out because the attribute block is given back on the next line.
    GUID iid = attributes->guid;
    info->ReleaseTypeAttr(attributes);
    Bstr name;
    info->GetDocumentation(MEMBERID_NIL, name.Out(), nullptr, nullptr, nullptr);
    found.emplace_back(iid, name.Utf8());
  }
  return found;
}

}  // namespace

// Writes the version's keys first and the Interface keys last. The first failing write stops the
// rest and becomes the result; keys already written stay.
HRESULT RegisterTypeLib(ITypeLib* library, const OLECHAR* fullPath, const OLECHAR* helpDir) {
  if (!library || !fullPath || !*fullPath) return E_INVALIDARG;
  TLIBATTR* attributes = nullptr;
  HRESULT hr = library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  const TLIBATTR attr = *attributes;
  library->ReleaseTLibAttr(attributes);
  Bstr help;
  library->GetDocumentation(-1, nullptr, help.Out(), nullptr, nullptr);

  std::string path = Narrow(fullPath);
  // Without a help folder, everything before the last slash is used: "/opt/app/lib.so\2" gives
  // "/opt/app", and a path without a slash gives an empty folder.
  std::string folder = helpDir
                           ? Narrow(helpDir)
                           : path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  std::string libid = FormatGuid(attr.guid);
  std::string version = "TypeLib\\" + libid + "\\" + VersionName(attr.wMajorVerNum, attr.wMinorVerNum);
  hr = FromStatus(WriteString(version, nullptr, help.Utf8()));
  if (SUCCEEDED(hr)) hr = FromStatus(WriteString(version + "\\FLAGS", nullptr, std::to_string(attr.wLibFlags)));
  if (SUCCEEDED(hr)) hr = FromStatus(WriteString(version + "\\HELPDIR", nullptr, folder));
  if (SUCCEEDED(hr))
    hr = FromStatus(WriteString(version + "\\" + HexNumber(attr.lcid) + "\\" + kSystemKey, nullptr, path));
  for (const auto& [iid, name] : Interfaces(library)) {
    if (FAILED(hr)) break;
    std::string key = "Interface\\" + FormatGuid(iid);
    hr = FromStatus(WriteString(key, nullptr, name));
    if (SUCCEEDED(hr))
      hr = FromStatus(WriteString(key + "\\ProxyStubClsid32", nullptr, FormatGuid(CLSID_PSOAInterface)));
    if (SUCCEEDED(hr)) hr = FromStatus(WriteString(key + "\\TypeLib", nullptr, libid));
    if (SUCCEEDED(hr))
      hr = FromStatus(WriteString(key + "\\TypeLib", "Version", VersionName(attr.wMajorVerNum, attr.wMinorVerNum)));
  }
  return hr;
}

// An exact version wins at once. Otherwise the major must match and the highest minor at or above
// the request is taken: asking for 1.2 with 1.3 and 1.a registered picks 1.a, since minors are
// hex.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library) {
  if (!library) return E_INVALIDARG;
  *library = nullptr;
  std::string root = "TypeLib\\" + FormatGuid(libid);
  std::optional<std::string> version;
  if (ReadString(root + "\\" + VersionName(major, minor), nullptr)) {
    version = VersionName(major, minor);
  } else {
    unsigned bestMinor = 0;
    for (const std::string& name : SubKeys(root)) {
      unsigned foundMajor = 0, foundMinor = 0;
      if (std::sscanf(name.c_str(), "%x.%x", &foundMajor, &foundMinor) != 2) continue;
      if (foundMajor != major || foundMinor < minor) continue;
      // The check for an empty version lets a first candidate with minor 0 through, which would
      // not exceed the initial bestMinor.
      if (!version || foundMinor > bestMinor) {
        version = name;
        bestMinor = foundMinor;
      }
    }
  }
  if (!version) return TYPE_E_LIBNOTREGISTERED;
  std::string base = root + "\\" + *version + "\\";
  std::optional<std::string> path = ReadString(base + HexNumber(lcid) + "\\" + kSystemKey, nullptr);
  // Falls back to the neutral locale when the requested one has no path.
  if (!path) path = ReadString(base + "0\\" + kSystemKey, nullptr);
  if (!path || path->empty()) return TYPE_E_LIBNOTREGISTERED;
  std::u16string wide = Utf8ToUtf16(*path);
  return LoadTypeLib(wide.c_str(), library);
}

// The locale only helps to find the library file; the whole version key goes, with every locale
// under it. The system kind is ignored.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, int) {
  std::string root = "TypeLib\\" + FormatGuid(libid);
  std::string version = root + "\\" + VersionName(major, minor);
  RegistryKey registered;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_QUERY_VALUE, registered.Out()) != ERROR_SUCCESS)
    return TYPE_E_LIBNOTREGISTERED;
  registered.Reset();
  // The interface keys are known from the library itself, when it can still be loaded.
  ComPtr<ITypeLib> library;
  // This must run before the version key is deleted, because the file's path is read from it. If
  // the library no longer loads, its Interface keys stay and the rest is still removed.
  if (SUCCEEDED(LoadRegTypeLib(libid, major, minor, lcid, library.Out()))) {
    std::string libidText = FormatGuid(libid);
    for (const auto& entry : Interfaces(library.Get())) {
      std::string interfaceKey = "Interface\\" + FormatGuid(entry.first);
      // An interface key that now names another library is left alone; a missing TypeLib value
      // compares unequal too.
      if (ReadString(interfaceKey + "\\TypeLib", nullptr) == libidText)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, interfaceKey.c_str());
    }
  }
  library.Reset();
  RegDeleteTreeA(HKEY_CLASSES_ROOT, version.c_str());
  // Other registered versions keep the library's key alive.
  if (SubKeys(root).empty()) RegDeleteTreeA(HKEY_CLASSES_ROOT, root.c_str());
  return S_OK;
}
