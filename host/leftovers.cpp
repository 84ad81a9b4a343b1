/*
 * Marks temporary entries with the process id of their run and clears away those whose process has
 * ended. Names are gathered first and removed after the listing is closed, so the folder does not
 * change while it is read.
 */
#include "host/leftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace host {

std::string NameForThisRun(const std::string& prefix) {
  return prefix + std::to_string(static_cast<long>(getpid())) + "-";
}

int RemoveLeftovers(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> ended;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      char* end = nullptr;
      // With the prefix "tmp-", "tmp-1234-a" gives 1234 and stops at the dash; "tmp-12x" is passed
      // over.
      const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
      if (pid <= 0 || *end != '-') continue;
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to ask
      ended.push_back(name);
    }
    closedir(listing);
  }
  int removed = 0;
  for (const std::string& name : ended) {
    const std::string path = folder + "/" + name;
    struct stat information {};
    // lstat looks at a symbolic link itself, so the link's owner counts, not its target's.
    if (::lstat(path.c_str(), &information) != 0 || information.st_uid != ::getuid()) continue;
    std::error_code failed;
    if (std::filesystem::remove_all(path, failed) > 0 && !failed) ++removed;
  }
  return removed;
}

}  // namespace host
