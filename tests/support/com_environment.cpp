/*
 * Gives a test its COM apartment, a temporary registry file and the FormatRun class registration,
 * and takes them down in reverse order.
 */
#include "tests/support/com_environment.h"

#include <cstdlib>
#include <filesystem>

#include "platform/com_runtime.h"
#include "platform/registry.h"

namespace orvtest {

ComEnvironment::ComEnvironment() : initialized_(CoInitialize(nullptr)) {
  previousRegistry_ = RegistryFile();
  std::string pattern = (std::filesystem::temp_directory_path() / "orvtest-registry-XXXXXX").string();
  // mkdtemp fills in the X's in place; if it fails, registryFolder_ stays empty and the destructor
  // leaves the registry setting alone.
  if (char* folder = mkdtemp(pattern.data())) {
    registryFolder_ = folder;
    registryPath_ = registryFolder_ + "/registry.db";
    SetRegistryFile(registryPath_);
  }
  formatRuns_ = std::make_unique<engines::FormatRunClassRegistration>();
}

ComEnvironment::~ComEnvironment() {
  formatRuns_.reset();
  if (!registryFolder_.empty()) {
    SetRegistryFile(previousRegistry_);
    std::error_code ignored;
    std::filesystem::remove_all(registryFolder_, ignored);
  }
  if (SUCCEEDED(initialized_)) CoUninitialize();
}

}  // namespace orvtest
