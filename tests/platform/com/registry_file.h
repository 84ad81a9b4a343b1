// A registry file of the test's own, removed at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/registry_key.h"

class ScratchRegistry {
 public:
  ScratchRegistry() : previous_(RegistryFile()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-com-registry-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    SetRegistryFile(folder_ + "/registry.db");
  }
  ~ScratchRegistry() {
    SetRegistryFile(previous_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string previous_;
  std::string folder_;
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
