// RegistryKey: owns one registry handle and closes it on every way out.
//
//   RegistryKey key;
//   if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) return;
//   RegQueryValueExA(key.Get(), ...);
//
// The handle is the one RegCreateKey(Ex)A or RegOpenKeyExA gave out; a hive handle may be held
// too (closing it does nothing). Move-only: exactly one holder closes a handle.
#pragma once

#include <utility>

#include "platform/registry.h"

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
      Reset();
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }
  ~RegistryKey() { Reset(); }

  // The slot for an open or create call: closes what is held first. A failed call leaves it null.
  HKEY* Out() {
    Reset();
    return &key_;
  }
  void Reset() {
    if (HKEY old = std::exchange(key_, nullptr)) RegCloseKey(old);
  }

  HKEY Get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};
