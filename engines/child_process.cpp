#include "engines/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace engines {
namespace {

constexpr size_t kErrorTailBytes = 4096;
constexpr size_t kLongestErrorLine = 4096;

// The process groups running now, for EndAllChildProcessGroups; 0 marks a free place. A group
// that finds no free place is not listed (more helpers than this at once: none of ours).
std::atomic<pid_t> liveGroups[64];
std::atomic<bool> stopping{false};

void ListGroup(pid_t group) {
  for (std::atomic<pid_t>& place : liveGroups) {
    // Set afresh for each place: a failed compare_exchange_strong overwrites its expected value
    // with what it found there.
    pid_t free = 0;
    if (place.compare_exchange_strong(free, group)) return;
  }
}

void UnlistGroup(pid_t group) {
  for (std::atomic<pid_t>& place : liveGroups) {
    pid_t listed = group;
    if (place.compare_exchange_strong(listed, 0)) return;
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Blocks SIGPIPE on this thread for its lifetime; a SIGPIPE raised meanwhile is taken away
// before the mask is restored, so a write to a closed pipe only gives EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
  }
  ~SigpipeGuard() {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeOnly_, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t pipeOnly_;
  sigset_t previous_;
};

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// The program's side of Start, from fork to exec (only async-signal-safe calls).
[[noreturn]] void RunProgram(int input, int output, int errors, int report, char* const* argv) {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);  // the host blocks its stop signals in every thread
  // Above every number the targets use, so that no placing overwrites a pipe still to place.
  const int fds[4] = {fcntl(input, F_DUPFD, 10), fcntl(output, F_DUPFD, 10), fcntl(errors, F_DUPFD, 10),
                      fcntl(report, F_DUPFD_CLOEXEC, 10)};
  for (int target = 0; target < 3; ++target) dup2(fds[target], target);
  dup3(fds[3], 3, O_CLOEXEC);
  syscall(SYS_close_range, 4u, ~0u, 0u);
  execvp(argv[0], argv);
  int code = errno;
  ssize_t ignored = write(3, &code, sizeof code);
  (void)ignored;
  _exit(127);
}

// The keeper's side, from fork on (only async-signal-safe calls): it joins the program's group
// and waits on its end of the lifeline, which closes when its owner goes, even killed outright;
// then it kills the whole group, so that no engine, nor anything it started, lives on after the
// run. It holds nothing else, and the owner's stop signals stay blocked in it.
[[noreturn]] void RunKeeper(pid_t group, int lifeline) {
  setpgid(0, group);
  const int kept = fcntl(lifeline, F_DUPFD, 10);
  dup2(kept, 0);
  syscall(SYS_close_range, 1u, ~0u, 0u);
  pollfd watched{0, POLLIN, 0};
  while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
  }
  ::kill(-group, SIGKILL);
  _exit(0);
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& arguments, std::string& error) {
  Stop();
  exitDescription_.clear();
  exitCode_ = -1;
  errorTail_.clear();
  pending_.clear();
  if (arguments.empty()) {
    error = "no program to start";
    return false;
  }
  if (stopping.load()) {
    error = "not started: the run is stopping";
    return false;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1}, lifeline[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
      pipe2(report, O_CLOEXEC) != 0 || pipe2(lifeline, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], report[0], report[1], lifeline[0], lifeline[1]}) {
      if (fd >= 0) close(fd);
    }
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start ") + arguments[0] + ": " + std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], report[0], report[1], lifeline[0], lifeline[1]}) {
      close(fd);
    }
    return false;
  }
  if (pid == 0) RunProgram(in[0], out[1], err[1], report[1], argv.data());
  setpgid(pid, pid);
  ListGroup(pid);
  if (stopping.load()) ::kill(-pid, SIGKILL);  // the stop came while it was being started
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(report[1]);
  int code = 0;
  ssize_t got;
  do {
    got = read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == sizeof code) {
    int status = 0;
    waitpid(pid, &status, 0);
    UnlistGroup(pid);
    for (int fd : {in[1], out[0], err[0], lifeline[0], lifeline[1]}) close(fd);
    error = "cannot run " + arguments[0] + ": " + std::strerror(code);
    return false;
  }
  // Without a keeper (no process to spare) the program runs as well; only a run killed outright
  // may then leave it behind.
  keeper_ = fork();
  if (keeper_ == 0) RunKeeper(pid, lifeline[0]);
  if (keeper_ > 0) setpgid(keeper_, pid);  // in the group before any kill of it, as the program
  close(lifeline[0]);
  if (keeper_ > 0) {
    lifeline_ = lifeline[1];
  } else {
    close(lifeline[1]);
  }
  pid_ = pid;
  exitWatch_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
  SetNonBlocking(input_);
  SetNonBlocking(output_);
  SetNonBlocking(errors_);
  return true;
}

void ChildProcess::Reap(bool kill) {
  CloseFd(input_);
  CloseFd(output_);
  CloseFd(exitWatch_);
  if (pid_ > 0) {
    int status = 0;
    bool reaped = false;
    if (!kill) {
      // A program that closed its output is usually on its way out: let it say how it ended.
      for (int i = 0; i < 20 && !reaped; ++i) {
        reaped = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ::kill(-pid_, SIGKILL);  // the whole group: helpers it started go too
    if (!reaped) waitpid(pid_, &status, 0);
    CloseFd(lifeline_);  // the keeper would kill the group now, if that had not ended it
    if (keeper_ > 0) waitpid(keeper_, nullptr, 0);
    keeper_ = -1;
    UnlistGroup(pid_);
    exitDescription_ = Describe(status);
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  DrainErrors();
  CloseFd(errors_);
  PassErrorLines(true);
  pending_.clear();
}

void ChildProcess::Stop() { Reap(true); }

// Reads until the pipe is empty or closed, which relies on errors_ being non-blocking. The tail
// keeps the newest bytes: 4000 held plus 1000 read loses the first 904.
void ChildProcess::DrainErrors() {
  if (errors_ < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(errors_, buffer, sizeof buffer);
    if (got <= 0) break;
    errorTail_.append(buffer, static_cast<size_t>(got));
    if (errorTail_.size() > kErrorTailBytes) errorTail_.erase(0, errorTail_.size() - kErrorTailBytes);
    if (errorLines_) {
      errorLine_.append(buffer, static_cast<size_t>(got));
      PassErrorLines(false);
    }
  }
}

void ChildProcess::PassErrorLines(bool ended) {
  if (!errorLines_) {
    errorLine_.clear();
    return;
  }
  PassLines(errorLine_, ended, errorLines_);
}

void PassLines(std::string& pending, bool ended, const std::function<void(const std::string&)>& listener) {
  size_t begin = 0;
  for (;;) {
    size_t end = pending.find('\n', begin);
    if (end == std::string::npos) {
      if (pending.size() - begin < kLongestErrorLine) break;
      end = begin + kLongestErrorLine;
      listener(pending.substr(begin, end - begin));
      begin = end;
      continue;
    }
    size_t cut = end > begin && pending[end - 1] == '\r' ? end - 1 : end;
    listener(pending.substr(begin, cut - begin));
    begin = end + 1;
  }
  pending.erase(0, begin);
  if (ended && !pending.empty()) {
    listener(pending);
    pending.clear();
  }
}

void EndAllChildProcessGroups() {
  for (std::atomic<pid_t>& place : liveGroups) {
    // The test for a positive number matters: kill with 0 would signal the caller's own group.
    if (pid_t group = place.load(); group > 0) ::kill(-group, SIGKILL);
  }
}

void StopAllChildProcesses() {
  stopping.store(true);
  EndAllChildProcessGroups();
}

bool ChildProcessesStopping() { return stopping.load(); }

std::string ChildProcess::ErrorTail() const {
  size_t begin = errorTail_.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = errorTail_.find_last_not_of(" \t\r\n");
  return errorTail_.substr(begin, end + 1 - begin);
}

ChildProcess::Outcome ChildProcess::Exchange(const std::string& request, char delimiter,
                                             std::chrono::milliseconds timeout, std::string& answer, size_t longest) {
  answer.clear();
  if (pid_ <= 0) return Outcome::Exited;
  SigpipeGuard guard;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t written = 0;
  size_t searched = 0;  // pending_ holds no delimiter before this
  for (;;) {
    if (size_t found = pending_.find(delimiter, searched); found != std::string::npos) {
      answer = pending_.substr(0, found);
      pending_.erase(0, found + 1);
      return Outcome::Answered;
    }
    searched = pending_.size();
    if (pending_.size() > longest) {
      Reap(true);
      return Outcome::TooLong;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Reap(true);
      return Outcome::TimedOut;
    }
    // poll() passes over a negative descriptor: the input once the request is written.
    const bool writing = written < request.size();
    pollfd fds[4] = {
        {output_, POLLIN, 0}, {errors_, POLLIN, 0}, {writing ? input_ : -1, POLLOUT, 0}, {exitWatch_, POLLIN, 0}};
    int ready = poll(fds, 4, static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Reap(true);
      return Outcome::Failed;
    }
    if (fds[1].revents) DrainErrors();
    // The program has ended and nothing more waits in its output: a helper it left behind may
    // hold the pipes open, but no answer comes any more.
    if (fds[3].revents && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      Reap(false);
      return Outcome::Exited;
    }
    if (writing && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(input_, request.data() + written, request.size() - written);
      if (put > 0) {
        written += static_cast<size_t>(put);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        Reap(false);  // EPIPE: the program is gone
        return Outcome::Exited;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      ssize_t got = read(output_, buffer, sizeof buffer);
      if (got > 0) {
        pending_.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        Reap(false);
        return Outcome::Exited;
      }
    }
  }
}

}  // namespace engines
