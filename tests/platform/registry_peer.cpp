// A second process for the registry tests. Usage:
//   registry_peer FILE set KEY NAME VALUE     writes a string value
//   registry_peer FILE get KEY NAME           prints the string value or "<error N>"
//   registry_peer FILE fill KEY PREFIX COUNT  writes COUNT values PREFIX0, PREFIX1, ...
//   registry_peer where                       prints the file the registry would use
// FILE "-" keeps the file that the environment names. Keys are under HKEY_CURRENT_USER.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry.h"

namespace {

int Fail(LSTATUS status) {
  std::printf("<error %d>\n", static_cast<int>(status));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "where") == 0) {
    std::printf("%s\n", RegistryFile().c_str());
    return 0;
  }
  if (argc < 5) return 2;
  if (std::strcmp(argv[1], "-") != 0) SetRegistryFile(argv[1]);
  const std::string command = argv[2];
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyA(HKEY_CURRENT_USER, argv[3], &key);
  if (status != ERROR_SUCCESS) return Fail(status);
  int result = 0;
  if (command == "set" && argc == 6) {
    status = RegSetValueExA(key, argv[4], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[5]),
                            static_cast<DWORD>(std::strlen(argv[5]) + 1));
    result = status == ERROR_SUCCESS ? 0 : Fail(status);
  } else if (command == "get" && argc == 5) {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    status = RegQueryValueExA(key, argv[4], nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    result = status == ERROR_SUCCESS ? (std::printf("%s\n", buffer), 0) : Fail(status);
  } else if (command == "fill" && argc == 6) {
    const int count = std::atoi(argv[5]);
    for (int i = 0; i < count && result == 0; ++i) {
      const std::string name = argv[4] + std::to_string(i);
      status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
      if (status != ERROR_SUCCESS) result = Fail(status);
    }
  } else {
    result = 2;
  }
  RegCloseKey(key);
  return result;
}
