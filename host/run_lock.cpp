/*
 * Guards runs and registration with an flock on a file beside the registry, whose text names the
 * run that holds it. Take opens and locks the file, and a run then reads what the last holder left
 * before writing its own id; Release undoes this. An fd_ of -1 means that no lock is held.
 */
#include "host/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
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

RunLock::Taken RunLock::Take(bool forRun) {
  Release();
  const std::string file = RunLockFile();
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Taken::Unavailable;
  int taken;
  do {
    // A run gives up at once if the lock is held, while registration blocks; a signal during the
    // wait only repeats the call.
    taken = ::flock(fd_, forRun ? LOCK_EX | LOCK_NB : LOCK_EX);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    // Tested before the read and the close below, which may change errno.
    bool busy = errno == EWOULDBLOCK;
    other_ = busy ? ProcessIn(fd_) : 0;
    ::close(fd_);
    fd_ = -1;
    return busy ? Taken::HeldByOther : Taken::Unavailable;
  }
  forRun_ = forRun;
  if (!forRun) return Taken::Held;
  // Must be read before the truncation below wipes it.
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
