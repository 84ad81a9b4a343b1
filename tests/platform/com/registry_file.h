// A registry file of the test's own, removed at the end.
#pragma once

#include <string>

#include "platform/registry.h"
#include "platform/registry_key.h"
#include "tests/support/temporary_folder.h"

class ScratchRegistry {
 public:
  ScratchRegistry() : previous_(RegistryFile()) { SetRegistryFile(folder_.File("registry.db")); }
  ~ScratchRegistry() { SetRegistryFile(previous_); }
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

 private:
  std::string previous_;
  TemporaryFolder folder_;  // removed after the registry file given before is restored
};

// Sets the default or a named string value of a classes-root key, creating the key.
inline bool WriteClassesString(const std::string& path, const char* name, const std::string& value) {
  RegistryKey key;
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), key.Out()) != ERROR_SUCCESS) return false;
  return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD(value.size() + 1)) == ERROR_SUCCESS;
}

// The string value, or "<missing>".
inline std::string ReadClassesString(const std::string& path, const char* name = nullptr) {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return "<missing>";
  char buffer[1024];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  LSTATUS status = RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "<missing>";
  return std::string(buffer, size > 0 ? size - 1 : 0);
}

inline bool ClassesKeyExists(const std::string& path) {
  RegistryKey key;
  return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}
