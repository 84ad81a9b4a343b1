#include "host/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

namespace host {
namespace {

long ProcessIn(int fd) {
  // The zeroed buffer and the byte held back keep the text terminated for strtol; an empty file
  // gives 0.
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

std::string RunLockFile() { return RegistryFile() + ".lock"; }

std::string NotAFileProblem() {
  return "the run's lock file " + RunLockFile() +
         " is a symbolic link or something else than a regular file, which a run never writes through; remove it "
         "and run again";
}

RunLock::Taken RunLock::Take(bool forRun) {
  Release();
  const std::string file = RunLockFile();
  // The file is written, so whatever else sits at its place (a link planted there, a FIFO, a
  // device) is never opened for writing: a link is not followed, and anything but a file is left.
  struct stat information {};
  if (::lstat(file.c_str(), &information) == 0 && !S_ISREG(information.st_mode)) return Taken::NotAFile;
  constexpr int kSafely = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | kSafely, 0600);
  if (fd_ < 0 && errno == ELOOP) return Taken::NotAFile;
  if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | kSafely);
  if (fd_ < 0) return errno == ELOOP ? Taken::NotAFile : Taken::Unavailable;
  if (::fstat(fd_, &information) != 0 || !S_ISREG(information.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return Taken::NotAFile;
  }
  int taken;
  do {
    taken = ::flock(fd_, forRun ? LOCK_EX | LOCK_NB : LOCK_EX);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    bool busy = errno == EWOULDBLOCK;
    other_ = busy ? ProcessIn(fd_) : 0;
    ::close(fd_);
    fd_ = -1;
    return busy ? Taken::HeldByOther : Taken::Unavailable;
  }
  forRun_ = forRun;
  if (!forRun) return Taken::Held;
  leftBy_ = ProcessIn(fd_);
  std::string mine = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    ssize_t ignored = ::pwrite(fd_, mine.data(), mine.size(), 0);
    (void)ignored;
  }
  return Taken::Held;
}

void RunLock::Release() {
  if (fd_ < 0) return;
  // Emptied first: a run that ended cleanly leaves no process id behind. (A read-only lock
  // file keeps what it holds; the lock still goes.)
  if (forRun_ && ::ftruncate(fd_, 0) != 0) forRun_ = false;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace host
