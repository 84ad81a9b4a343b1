/*
 * Writes and removes the registry entries through which hosts find the class, by name or by class
 * id, and its type library. Registration first makes sure that the component's file path is known,
 * then writes the keys in order, and registers the type library from that same file last. It stops
 * at the first failure without undoing earlier writes, while removal goes through all its steps
 * regardless of their results.
 */
#include "component/registration.h"

#include <string>

#include "component/module.h"
#include "outside/component.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/registry.h"
#include "platform/registry_key.h"
#include "platform/typelib.h"

namespace {

constexpr char kClassName[] = "OrvHTMLParserObj Class";

HRESULT FromStatus(LSTATUS status) {
  // Packs a registry status into the Win32 range of HRESULT: status 5 becomes 0x80070005. Only the
  // low 16 bits fit there.
  return status == ERROR_SUCCESS ? S_OK : MakeHresult(0x80070000u | (uint32_t(status) & 0xFFFF));
}

// Creates `path` under the classes root; with `value`, sets the value `name` (null: default).
HRESULT WriteKey(const std::string& path, const char* name = nullptr, const char* value = nullptr) {
  RegistryKey key;
  LSTATUS status = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, key.Out(), nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  // Without a value the key alone is made, and status still holds the success of its creation. The
  // size given for a REG_SZ includes the closing zero, so "Apartment" is stored as 10 bytes.
  if (value)
    status = RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            DWORD(std::char_traits<char>::length(value) + 1));
  return FromStatus(status);
}

// A missing key is no failure.
HRESULT DeleteTree(const std::string& path) {
  LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

std::string ClassKey() { return "CLSID\\" + FormatGuid(CLSID_OrvHTMLParserObj); }

}  // namespace

HRESULT RegisterParserServer() {
  const std::string file = ComponentFilePath();
  // Tested before the first write, so a failure here leaves the registry untouched. A type library
  // is required because LoadTypeLib below reads it from this file.
  if (file.empty() || ComponentResources()->typeLibraryCount < 1) return E_FAIL;
  const std::string clsid = FormatGuid(CLSID_OrvHTMLParserObj);
  const std::string libid = FormatGuid(LIBID_ORVHTMLPARSERLib);
  const std::string progId = kProgId;
  const std::string independent = kVersionIndependentProgId;
  const std::string classKey = ClassKey();

  HRESULT hr = WriteKey(progId, nullptr, kClassName);
  if (SUCCEEDED(hr)) hr = WriteKey(progId + "\\CLSID", nullptr, clsid.c_str());
  if (SUCCEEDED(hr)) hr = WriteKey(independent, nullptr, kClassName);
  if (SUCCEEDED(hr)) hr = WriteKey(independent + "\\CLSID", nullptr, clsid.c_str());
  if (SUCCEEDED(hr)) hr = WriteKey(independent + "\\CurVer", nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = WriteKey("CLSID");
  // Clears the class's old subtree before it is written anew, so no subkeys or values of an
  // earlier registration survive.
  if (SUCCEEDED(hr)) hr = DeleteTree(classKey);
  if (SUCCEEDED(hr)) hr = WriteKey(classKey, nullptr, kClassName);
  if (SUCCEEDED(hr)) hr = WriteKey(classKey + "\\ProgID", nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = WriteKey(classKey + "\\VersionIndependentProgID", nullptr, kVersionIndependentProgId);
  if (SUCCEEDED(hr)) hr = WriteKey(classKey + "\\Programmable");
  if (SUCCEEDED(hr)) hr = WriteKey(classKey + "\\InprocServer32", nullptr, file.c_str());
  if (SUCCEEDED(hr)) hr = WriteKey(classKey + "\\InprocServer32", "ThreadingModel", "Apartment");
  if (SUCCEEDED(hr)) hr = WriteKey(classKey + "\\TypeLib", nullptr, libid.c_str());
  if (FAILED(hr)) return hr;

  // The type library functions take UTF-16 paths, while the registry calls above take the path as
  // bytes.
  std::u16string widePath = Utf8ToUtf16(file);
  ComPtr<ITypeLib> library;
  hr = LoadTypeLib(widePath.c_str(), library.Out());
  if (FAILED(hr)) return hr;
  return RegisterTypeLib(library.Get(), widePath.c_str(), nullptr);
}

HRESULT UnregisterParserServer() {
  // Results are ignored so that one missing or failing entry does not keep the others from being
  // removed; the answer is S_OK even when nothing was registered.
  UnRegisterTypeLib(LIBID_ORVHTMLPARSERLib, 1, 0, LOCALE_NEUTRAL, SYS_LINUX64);
  DeleteTree(kProgId);
  DeleteTree(kVersionIndependentProgId);
  DeleteTree(ClassKey());
  return S_OK;
}
