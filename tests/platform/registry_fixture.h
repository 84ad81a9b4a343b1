// Every registry test gets a fresh database file of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "tests/support/temporary_folder.h"

inline LSTATUS SetString(HKEY key, const char* name, const char* value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
}

// The string value, or "<error N>".
inline std::string GetString(HKEY key, const char* name) {
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (status != ERROR_SUCCESS) return "<error " + std::to_string(status) + ">";
  return std::string(buffer);
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistryFile(folder_.File("registry.db")); }
  // Closes the connection before the folder goes; nothing after this reaches a real file.
  void TearDown() override { SetRegistryFile(""); }

  // Creates `path` under HKEY_CURRENT_USER; the caller closes the handle.
  HKEY Create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
    return key;
  }

  TemporaryFolder folder_;
};
