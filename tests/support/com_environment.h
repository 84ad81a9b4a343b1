// ComEnvironment: what a test needs before it talks to the component or an engine.
//
//   class MyTest : public ::testing::Test {
//     orvtest::ComEnvironment com;   // apartment, FormatRun class, and a registry file of its own
//   };
//
// It initialises the apartment of the calling thread (CoInitialize), registers the FormatRun
// class in the process (so the component's CoCreateInstance(CLSID_FormatRun, ...) finds it) and
// points the registry at a fresh temporary file, removed again at the end. Everything is undone
// in reverse order on destruction; the registry file given before is restored.
#pragma once

#include <memory>
#include <string>

#include "engines/run_list.h"

namespace orvtest {

class ComEnvironment {
 public:
  ComEnvironment();
  ~ComEnvironment();
  ComEnvironment(const ComEnvironment&) = delete;
  ComEnvironment& operator=(const ComEnvironment&) = delete;

  const std::string& RegistryPath() const { return registryPath_; }
  bool FormatRunRegistered() const { return formatRuns_ && formatRuns_->Registered(); }

 private:
  HRESULT initialized_;
  std::string previousRegistry_;
  std::string registryFolder_;
  std::string registryPath_;
  std::unique_ptr<engines::FormatRunClassRegistration> formatRuns_;
};

}  // namespace orvtest
