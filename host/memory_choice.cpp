#include "host/memory_choice.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "engines/memory_location.h"

namespace host {
namespace {

std::string DefaultMemoryFile() {
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is passed over, so the file's place does not depend on the current
  // folder.
  if (cacheHome && cacheHome[0] == '/') return std::string(cacheHome) + "/orvhtmlparser/memory.db";
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable && *variable) {
    home = variable;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  return home.empty() ? std::string() : home + "/.cache/orvhtmlparser/memory.db";
}

}  // namespace

bool ChooseMemory(const ParsedArguments& parsed, MemoryChoice& choice, std::string& problem) {
  choice = {};
  if (parsed.Has("memory") && parsed.Has("no-memory")) {
    problem = "give only one of --memory and --no-memory";
    return false;
  }
  if (parsed.Has("no-memory")) {
    choice.use = false;
    return true;
  }
  if (parsed.Has("memory")) {
    choice.path = parsed.Value("memory");
    choice.given = true;
    if (choice.path.empty()) {
      problem = "--memory needs a file or a postgresql:// address";
      return false;
    }
    return true;
  }
  if (const char* variable = std::getenv("ORV_MEMORY_URL"); variable && *variable) {
    choice.path = variable;
    choice.given = true;
    if (!engines::IsDatabaseAddress(choice.path)) {
      problem = "$ORV_MEMORY_URL is not a postgresql:// address";
      return false;
    }
    return true;
  }
  if (const char* variable = std::getenv("ORV_MEMORY_FILE"); variable && *variable) {
    choice.given = true;
    if (std::string(variable) == "none") {
      choice.use = false;
    } else {
      choice.path = variable;
    }
    return true;
  }
  choice.path = DefaultMemoryFile();
  if (choice.path.empty()) choice.use = false;  // no home folder: nowhere to keep it
  return true;
}

}  // namespace host
