/*
 * Works out where each file goes by comparing paths as text, and checks a finished target against
 * the links on disk. CommonFolder gives the root that OutputPathFor measures from, and
 * WritesInside then judges the path OutputPathFor made.
 */
#include "host/site_layout.h"

namespace host {
namespace fs = std::filesystem;

// Starts at the first folder and climbs until each folder fits: /s/a/x and /s/b give /s. The
// has_relative_path test ends the climb at the file system root, whose parent is itself.
fs::path CommonFolder(const std::vector<fs::path>& folders) {
  if (folders.empty()) return {};
  fs::path common = folders.front();
  for (const fs::path& folder : folders) {
    while (!IsInsideFolder(folder, common) && common.has_relative_path()) common = common.parent_path();
  }
  return common;
}

std::string OutputPathFor(const std::string& source, const fs::path& root, const fs::path& outDir, std::string& error) {
  fs::path normal = fs::path(source).lexically_normal();
  if (!IsInsideFolder(normal, root)) {
    error = source + " lies outside " + root.string() + ", the folder that holds the inputs";
    return {};
  }
  // With root /s and output folder /out, /s/a/../b.html is first normalised to /s/b.html and
  // becomes /out/b.html. The root itself gives "." and is refused.
  fs::path relative = normal.lexically_relative(root);
  if (relative.empty() || relative == ".") {
    error = source + " has no name of its own under " + root.string();
    return {};
  }
  return (outDir / relative).lexically_normal().string();
}

bool WritesInside(const std::string& target, const fs::path& outDir) {
  std::error_code failed;
  // Both sides are resolved before they are compared, and a path that cannot be resolved counts as
  // outside.
  fs::path folder = fs::weakly_canonical(outDir, failed);
  if (failed) return false;
  fs::path place = fs::weakly_canonical(fs::path(target).parent_path(), failed);
  if (failed) return false;
  return IsInsideFolder(place, folder);
}

}  // namespace host
