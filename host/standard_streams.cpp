#include "host/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

bool closedAtStart[3] = {false, false, false};

}  // namespace

void GuardStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    int taken = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

bool ReadStandardInput(std::string& bytes, std::string& error) {
  bytes.clear();
  if (StandardStreamWasClosed(STDIN_FILENO)) {
    error = "standard input is closed";
    return false;
  }
  struct stat information {};
  if (::fstat(STDIN_FILENO, &information) == 0 && S_ISDIR(information.st_mode)) {
    error = "standard input is a folder, not a page";
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot read standard input (") + std::strerror(errno) + ")";
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

bool WriteStandardOutput(const std::string& bytes, std::string& error) {
  if (StandardStreamWasClosed(STDOUT_FILENO)) {
    error = "standard output is closed; nothing was written";
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    error = std::string("cannot write standard output (") + std::strerror(errno) + ")";
    std::clearerr(stdout);
    return false;
  }
  return true;
}

}  // namespace host
