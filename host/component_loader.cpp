#include "host/component_loader.h"

#include <dlfcn.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>

#include "host/known_settings.h"
#include "host/run_lock.h"
#include "platform/com_runtime.h"
#include "platform/guid.h"
#include "platform/registry.h"

namespace host {
namespace {

// The status in words where it is a registry failure wrapped in an HRESULT, else in hex.
std::string Explained(HRESULT status) {
  const unsigned value = static_cast<unsigned>(status);
  if ((value & 0xFFFF0000u) == 0x80070000u) {
    const LSTATUS code = static_cast<LSTATUS>(value & 0xFFFF);
    if (code == ERROR_BADDB || code == ERROR_CANTOPEN || code == ERROR_CANTREAD || code == ERROR_CANTWRITE ||
        code == ERROR_ACCESS_DENIED || code == ERROR_KEY_DELETED || code == ERROR_OUTOFMEMORY) {
      return ExplainRegistryStatus(code);
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The file the registry names for the class, empty when none.
std::string RegisteredComponentFile() {
  const std::string key = "CLSID\\" + FormatGuid(CLSID_OrvHTMLParserObj) + "\\InprocServer32";
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  std::string file(4096, '\0');
  DWORD size = static_cast<DWORD>(file.size());
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(file.data()), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  file.resize(std::strlen(file.c_str()));
  return file;
}

// After an upgrade or beside a second build, the registry may still name the component another
// orvhtml registered, and this one would translate with that file's rules without a word.
std::string OtherComponentNotice() {
  const std::string registered = RegisteredComponentFile();
  const std::string beside = DefaultComponentFile();
  std::error_code failed;
  if (registered.empty() || !std::filesystem::exists(beside, failed) ||
      std::filesystem::equivalent(registered, beside, failed)) {
    return {};
  }
  return "the registry names the component " + registered + ", not the one of this orvhtml (" + beside +
         "); 'orvhtml register' registers this one";
}

}  // namespace

std::string DefaultComponentFile() {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return "libOrvHTMLParser.so";
  // Beside the program in a build folder; in lib/orvhtml/ of the prefix it is installed under.
  const std::filesystem::path beside = self.parent_path() / "libOrvHTMLParser.so";
  const std::filesystem::path installed = self.parent_path().parent_path() / "lib" / "orvhtml" / "libOrvHTMLParser.so";
  return (!std::filesystem::exists(beside, failed) && std::filesystem::exists(installed, failed) ? installed : beside)
      .string();
}

bool RegisterComponentFile(const std::string& file, bool unregister, std::string& error) {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::absolute(file, failed);
  if (failed || !std::filesystem::exists(path, failed)) {
    error = "component file " + file + " not found";
    return false;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    error = "cannot load the component file " + path.string() + ": " + dlerror();
    return false;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto function = reinterpret_cast<DllRegisterServerFunction>(dlsym(module, entry));
  if (!function) {
    error = "the component file " + path.string() + " exports no " + entry;
    dlclose(module);
    return false;
  }
  // The caller holds the registration lock (LoadParserObject) or runs alone (the register
  // command), so two first runs never write the same keys at once.
  HRESULT status = function();
  // The file stays loaded: objects of the runtime may refer to it for the rest of the process.
  if (FAILED(status)) {
    error = std::string(entry) + " of " + path.string() + " failed: " + Explained(status);
    return false;
  }
  return true;
}

ComPtr<IOrvHTMLParserObj> LoadParserObject(std::string& notice, std::string& error) {
  std::u16string progId = Utf8ToUtf16(kVersionIndependentProgId);
  auto create = [&](ComPtr<IOrvHTMLParserObj>& object) -> HRESULT {
    CLSID clsid;
    HRESULT status = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(status)) return status;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvHTMLParserObj, object.OutVoid());
  };
  ComPtr<IOrvHTMLParserObj> object;
  HRESULT status = create(object);
  if (SUCCEEDED(status) && object) {
    notice = OtherComponentNotice();
    return object;
  }
  if (status == CO_E_CLASSSTRING || status == REGDB_E_CLASSNOTREG || status == CO_E_DLLNOTFOUND ||
      status == CO_E_ERRORINDLL) {
    // Runs started together all find the class missing; the first to take the lock registers
    // it, and the others, once they have the lock, find it there. Creating under the lock also
    // keeps a run from reading the keys while another writes them.
    RunLock lock;
    lock.Take(false);
    status = create(object);
    if (SUCCEEDED(status) && object) return object;
    std::string file = DefaultComponentFile();
    std::string registerError;
    if (!RegisterComponentFile(file, false, registerError)) {
      error = "the component is not registered, and registering it failed: " + registerError;
      return ComPtr<IOrvHTMLParserObj>();
    }
    notice = "registered the component " + file + " (in " + RegistryFile() + ")";
    status = create(object);
    if (SUCCEEDED(status) && object) return object;
  }
  error = "cannot create " + std::string(kVersionIndependentProgId) + ": " + Explained(status);
  return ComPtr<IOrvHTMLParserObj>();
}

}  // namespace host
