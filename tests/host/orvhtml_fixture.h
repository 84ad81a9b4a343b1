// The end-to-end tests' fixture: a fresh folder with a registry file of its own, where orvhtml
// runs as a user runs it, and small helpers for the files there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/run_program.h"
#include "tests/support/temporary_folder.h"

namespace orvtest {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file under `folder`, relative, sorted.
inline std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_regular_file() && !name.starts_with("registry.db")) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Orvhtml : public orvtest::InTemporaryFolder {
 protected:
  ProgramResult Run(std::vector<std::string> arguments, const std::string& input = {}) {
    ProgramRun run = OrvhtmlRun(folder_.string(), arguments);
    run.input = input;
    return RunProgram(run);
  }
  // Runs a shell command line in the test's folder, with "$ORVHTML" naming the program, for
  // what only a shell sets up (closed or odd standard streams, FIFOs, process substitution).
  ProgramResult RunShell(const std::string& commandLine) {
    ProgramRun run;
    run.arguments = {"/bin/bash", "-c", commandLine};
    run.environment = {"ORV_REGISTRY_FILE=" + Registry(), std::string("ORVHTML=") + ORVHTML_PROGRAM};
    run.folder = folder_.string();
    return RunProgram(run);
  }
  std::string Registry() const { return (folder_ / "registry.db").string(); }
  std::filesystem::path Path(const std::string& name) const { return folder_ / name; }
};

// The same with a memory file of the folder's own (memory.db) for every run, and the folder's
// files by name: the memory's tests.
class OrvhtmlWithMemory : public Orvhtml {
 protected:
  ProgramResult Run(std::vector<std::string> arguments) {
    ProgramRun run = OrvhtmlRun(folder_.string(), arguments);
    run.environment.push_back("ORV_MEMORY_FILE=" + (folder_ / "memory.db").string());
    return RunProgram(run);
  }
  std::string Read(const std::string& name) const { return ReadFile(folder_ / name); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(folder_ / name, bytes); }
};

}  // namespace orvtest
