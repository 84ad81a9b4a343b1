#include "jobs/host_setting_access.h"

#include <cstring>

#include "platform/last_error.h"
#include "platform/registry_key.h"
#include "platform/user.h"

namespace {

constexpr DWORD kSettingBufferSize = 256;

// Opens (and creates) the settings key named by the component file's string table; null when
// it cannot be opened. Without that string the fixed key names it: an empty path would open
// the hive itself.
RegistryKey OpenSettingsKey(HMODULE componentFile) {
  char path[256] = {};
  const bool named = LoadStringA(componentFile, kHostSettingsKeyString, path, sizeof path) > 0;
  RegistryKey key;
  RegCreateKeyA(HKEY_CURRENT_USER, named ? path : kHostSettingsKey, key.Out());
  return key;
}

}  // namespace

std::string ReadHostSetting(HMODULE componentFile, const char* name) {
  const RegistryKey key = OpenSettingsKey(componentFile);
  if (!key) return "0";
  char data[kSettingBufferSize] = {};
  DWORD size = kSettingBufferSize;
  const LSTATUS status = RegQueryValueExA(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  if (status != ERROR_SUCCESS) return "0";
  if (size > kSettingBufferSize) size = kSettingBufferSize;
  return std::string(data, strnlen(data, size));
}

void WriteHostSetting(HMODULE componentFile, const char* name, const char* value) {
  const RegistryKey key = OpenSettingsKey(componentFile);
  if (!key) return;
  const DWORD size = static_cast<DWORD>(std::strlen(value) + 1);
  if (const LSTATUS status = RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size);
      status != ERROR_SUCCESS) {
    // The box's words are the component's own; its host learns the cause from the thread's last error.
    SetLastError(static_cast<DWORD>(status));
    MessageBoxW(nullptr, u"Ошибка при записи в реестр!", u"Ветлан Интернет 2.0", MB_OK);
  }
}
