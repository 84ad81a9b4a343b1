/*
 * Remembers which of descriptors 0 to 2 were closed at startup, and reads and writes the standard
 * streams with that in mind. GuardStandardStreams has to run first, as the later calls consult its
 * record. ReadStandardInput and LineReader both read descriptor 0 directly but share no buffer, so
 * bytes one has taken are gone for the other.
 */
#include "host/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/exit_status.h"

namespace host {
namespace {

// Kept because a descriptor filled with /dev/null no longer looks closed.
bool closedAtStart[3] = {false, false, false};

}  // namespace

void GuardStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    int taken = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open() gives the lowest free number, and the ascending loop has filled those below, so
    // `taken` is normally `fd` itself; dup2 covers a lower one that stayed closed.
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

int StandardStreamsStatus(int status) {
  const bool outFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
  const bool errorFailed = std::fflush(stderr) != 0 || std::ferror(stderr);
  // An earlier failure keeps its own status. If standard error failed as well, there is nowhere
  // left to print the cause.
  if (status != kExitTranslated || !(outFailed || errorFailed)) return status;
  if (!errorFailed) {
    std::fprintf(stderr, "orvhtml: cannot write standard output (%s)\n", std::strerror(errno));
  }
  return kExitInputOutput;
}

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
  // Without this test /dev/null would accept the bytes and lose them with no error.
  if (StandardStreamWasClosed(STDOUT_FILENO)) {
    error = "standard output is closed; nothing was written";
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    error = std::string("cannot write standard output (") + std::strerror(errno) + ")";
    // The caller has the cause now; a flag left set would make StandardStreamsStatus count the
    // same failure again.
    std::clearerr(stdout);
    return false;
  }
  return true;
}

bool LineReader::Ready(std::string& error) {
  if (StandardStreamWasClosed(STDIN_FILENO)) {
    error = "standard input is closed; give the texts as arguments";
    return false;
  }
  struct stat information {};
  if (::fstat(STDIN_FILENO, &information) == 0 && S_ISDIR(information.st_mode)) {
    error = "standard input is a folder, not text";
    return false;
  }
  return true;
}

bool LineReader::Next(std::string& line) {
  for (;;) {
    size_t newline = buffer_.find('\n', start_);
    // Once input has ended, a last line without a newline is still handed out: "a\nb" gives a,
    // then b, while "a\n" gives just a.
    if (newline != std::string::npos || (ended_ && start_ < buffer_.size())) {
      size_t end = newline == std::string::npos ? buffer_.size() : newline;
      line = buffer_.substr(start_, end - start_);
      start_ = newline == std::string::npos ? buffer_.size() : newline + 1;
      return true;
    }
    if (ended_) return false;
    // Drops the lines already given, so that the buffer keeps just the unfinished one.
    buffer_.erase(0, start_);
    start_ = 0;
    char chunk[65536];
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::string("cannot read standard input (") + std::strerror(errno) + ")";
      ended_ = true;
      // Otherwise the next call would hand out the unfinished line as if it were whole.
      buffer_.clear();
      return false;
    }
    if (n == 0) ended_ = true;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  auto escape = [&shown](unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    shown += code;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control is 0xC2 followed by 0x80 to 0x9F. Both bytes are escaped, so U+0085 shows as
      // \xC2\x85, while U+00A0 passes unchanged.
      escape(byte);
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace host
