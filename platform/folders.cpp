/*
 * Creates a path's missing ancestor folders, outermost first.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace orv {

bool MakeParentFolders(const std::string& file) {
  // Starting at 1 skips a leading slash: "/a/b/f" makes "/a", then "/a/b".
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace orv
