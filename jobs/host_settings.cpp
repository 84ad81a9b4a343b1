/*
 * Reads and writes string values of one registry key and turns such a string into a number. The
 * reader and the writer each open the key anew and close it before they return, so no handle
 * outlives a call.
 */
#include "jobs/host_settings.h"

#include <climits>
#include <cstring>

#include "platform/registry.h"
#include "platform/user.h"

namespace {

constexpr DWORD kSettingBufferSize = 256;

// Opens (and creates) the settings key named by the component file's string table. Without
// that string the fixed copy names it: an empty path would open the hive itself.
bool OpenSettingsKey(HMODULE componentFile, HKEY& key) {
  char path[256] = {};
  if (LoadStringA(componentFile, kHostSettingsKeyString, path, sizeof path) <= 0) {
    return RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, &key) == ERROR_SUCCESS;
  }
  return RegCreateKeyA(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS;
}

}  // namespace

std::string ReadHostSetting(HMODULE componentFile, const char* name) {
  HKEY key = nullptr;
  if (!OpenSettingsKey(componentFile, key)) return "0";
  char data[kSettingBufferSize] = {};
  DWORD size = kSettingBufferSize;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "0";
  if (size > kSettingBufferSize) size = kSettingBufferSize;
  // Registry strings may be stored without a terminator, so the length is bounded by the size
  // read.
  return std::string(data, strnlen(data, size));
}

void WriteHostSetting(HMODULE componentFile, const char* name, const char* value) {
  HKEY key = nullptr;
  if (!OpenSettingsKey(componentFile, key)) return;
  // REG_SZ data includes its terminating NUL: "1" is stored as 2 bytes.
  const DWORD size = static_cast<DWORD>(std::strlen(value) + 1);
  if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size) != ERROR_SUCCESS) {
    MessageBoxW(nullptr, u"Ошибка при записи в реестр!", u"Ветлан Интернет 2.0", MB_OK);
  }
  RegCloseKey(key);
}

// Takes leading blanks, one sign and the digits up to the first other character; without digits
// the result is 0.
long SettingNumber(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = number * 10 + (value[i] - '0');
    // The cap at every digit keeps long input from overflowing. It sits one above INT_MAX so that
    // -2147483648 can still be reached, while 2147483648 is cut to 2147483647 below.
    if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<long>(number);
}
