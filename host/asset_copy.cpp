/*
 * Puts a file or a symbolic link in place by making it under a temporary name in the target's
 * folder and renaming it over the target, so that a reader finds the old one or the new one, never
 * half of it. Temporary names are claimed by calls that fail when the name exists, and EEXIST
 * moves on to the next attempt. Assets are hard-linked where possible and copied otherwise.
 */
#include "host/asset_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/leftovers.h"
#include "host/output_plan.h"

namespace host {
namespace fs = std::filesystem;

namespace {

// What the temporary names beside `target` begin with; the process id follows.
std::string TemporaryPrefix(const std::string& target) {
  // Appended: gcc 12 wrongly warns (-Wrestrict) on "." + std::string&&.
  std::string prefix = ".";
  // For "img/a.png" the prefix is ".a.png.orvtmp".
  prefix += fs::path(target).filename().string();
  prefix += ".orvtmp";
  return prefix;
}

// A name beside `target` that nothing uses yet (the caller creates it exclusively). A run killed
// meanwhile leaves it behind; the next to place the file there removes it.
std::string TemporaryBeside(const std::string& target, int attempt) {
  // Leftovers are cleared once, before the first name is tried. The name stays in the target's own
  // folder because rename cannot cross file systems.
  if (attempt == 0) RemoveLeftovers(fs::path(target).parent_path().string(), TemporaryPrefix(target));
  return (fs::path(target).parent_path() / (NameForThisRun(TemporaryPrefix(target)) + std::to_string(attempt)))
      .string();
}

// After a failure PlaceAsset reads errno: EEXIST from the exclusive open means the name was taken,
// so nothing done before returning may disturb it.
bool CopyBytes(const std::string& source, const std::string& temporary, std::string& error) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = "cannot read " + source + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  // Only the permission bits are carried over, not set-user-id and the like, and the process's
  // umask still applies.
  mode_t mode = ::fstat(in, &info) == 0 ? (info.st_mode & 0777) : 0644;
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    ::close(in);
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + source + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    // write may take less than it was given: of 65536 bytes it may take 40000, and the next turn
    // sends the other 25536.
    for (ssize_t put = 0; put < got;) {
      ssize_t n = ::write(out, buffer + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      put += n;
    }
    if (!ok) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close. An earlier error keeps its message.
  if (::close(out) != 0 && ok) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    ok = false;
  }
  // Reached only when this call created the file, so another run's temporary is never removed.
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool MakeFolderFor(const std::string& target, std::string& error) {
  std::error_code failed;
  fs::path parent = fs::path(target).parent_path();
  // A bare file name has no parent and needs no folder; a folder that already exists is no error.
  if (!parent.empty()) fs::create_directories(parent, failed);
  if (failed) error = "cannot make the folder " + parent.string() + ": " + failed.message();
  return !failed;
}

// Takes charge of the temporary: it either becomes the target or is removed.
bool Replace(const std::string& temporary, const std::string& target, std::string& error) {
  if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
  error = "cannot replace " + target + ": " + std::strerror(errno);
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

CopyResult PlaceAsset(const std::string& source, const std::string& target, std::string& error) {
  struct stat from, to;
  if (::stat(source.c_str(), &from) != 0) {
    error = "cannot read " + source + ": " + std::strerror(errno);
    return CopyResult::Failed;
  }
  // Needed before linking: rename does nothing when both names are the same file, which would
  // leave the temporary behind. lstat looks at the target itself, so a symbolic link leading to
  // the source does not count as already there.
  if (::lstat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    return CopyResult::AlreadyThere;
  }
  PlannedFile::Way way;
  if (!CheckOutputTarget(target, target, false, way, error)) return CopyResult::Failed;
  if (!MakeFolderFor(target, error)) return CopyResult::Failed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryBeside(target, attempt);
    if (::link(source.c_str(), temporary.c_str()) == 0) {
      // A linked target shares its bytes with the source, so writing into either in place changes
      // both.
      return Replace(temporary, target, error) ? CopyResult::Linked : CopyResult::Failed;
    }
    if (errno == EEXIST) continue;
    // No hard links here: copy the bytes instead.
    for (; attempt < 100; ++attempt) {
      // The same attempt number is used again, as linking failed for a reason other than the name.
      // Both loops share the limit of 100.
      temporary = TemporaryBeside(target, attempt);
      if (CopyBytes(source, temporary, error)) {
        return Replace(temporary, target, error) ? CopyResult::Copied : CopyResult::Failed;
      }
      if (errno != EEXIST) return CopyResult::Failed;
    }
  }
  error = "cannot find a free temporary name beside " + target;
  return CopyResult::Failed;
}

bool PlaceLink(const std::string& contents, const std::string& target, std::string& error) {
  // A link replaces an earlier link, wherever that leads, or what a page may replace.
  struct stat existing;
  PlannedFile::Way way;
  // The check is skipped when nothing is there or when a link is; rename replaces the link itself,
  // not what it leads to.
  if (::lstat(target.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode) &&
      !CheckOutputTarget(target, target, false, way, error)) {
    return false;
  }
  if (!MakeFolderFor(target, error)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryBeside(target, attempt);
    // `contents` is stored as given and need not name anything that exists.
    if (::symlink(contents.c_str(), temporary.c_str()) == 0) return Replace(temporary, target, error);
    if (errno != EEXIST) {
      error = "cannot make the link " + target + ": " + std::strerror(errno);
      return false;
    }
  }
  error = "cannot find a free temporary name beside " + target;
  return false;
}

}  // namespace host
