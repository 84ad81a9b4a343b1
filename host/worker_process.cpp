/*
 * Starts a program in a process group of its own and turns what it writes on two non-blocking
 * pipes into lines. Start must succeed first; Read then takes one descriptor at a time and keeps
 * an unfinished line until its rest arrives. Exited only looks, so that Drain can still empty the
 * pipes and Signal can still reach the group. Reap comes last: it marks the process id as spent,
 * and Signal and the destructor leave it alone from then on.
 */
#include "host/worker_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace host {

WorkerProcess::~WorkerProcess() {
  if (pid_ > 0 && !reaped_) {
    Signal(SIGKILL);
    // Without this wait the killed worker would stay a zombie for as long as the parent runs.
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
  if (errors_ >= 0) close(errors_);
}

bool WorkerProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, std::string& error) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  // Everything the child needs is made before fork: after it, the child only calls what is
  // safe between fork and exec.
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into `strings`, so it must not grow or change between here and execve.
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const std::string& extra : environment) {
      // The compared part includes the '=': an added PATH=/bin replaces PATH=/usr/bin but leaves
      // PATHEXT=x alone.
      if (text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(text);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& text : env) envp.push_back(text.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start a worker: ") + std::strerror(errno);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the parent ended before the line above
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also from here, so that Signal works whichever runs first
  // The parent must give up its write ends, or reading would never meet the end of the pipes.
  close(out[1]);
  close(err[1]);
  pid_ = pid;
  output_ = out[0];
  errors_ = err[0];
  fcntl(output_, F_SETFL, O_NONBLOCK);
  fcntl(errors_, F_SETFL, O_NONBLOCK);
  lastHeard_ = std::chrono::steady_clock::now();
  return true;
}

ssize_t WorkerProcess::Read(int fd, std::vector<std::string>& lines) {
  std::string& part = fd == output_ ? outputPart_ : errorPart_;
  char buffer[8192];
  ssize_t got = read(fd, buffer, sizeof buffer);
  // An empty pipe is no news: lastHeard_ keeps its time and the pipe stays open.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  lastHeard_ = std::chrono::steady_clock::now();
  // A read error other than the two above ends the pipe just as a real end does.
  if (got <= 0) {
    if (!part.empty()) lines.push_back(std::move(part));
    part.clear();
    close(fd);
    (fd == output_ ? output_ : errors_) = -1;
    return 0;
  }
  part.append(buffer, static_cast<size_t>(got));
  size_t start = 0;
  for (size_t end = part.find('\n'); end != std::string::npos; end = part.find('\n', start)) {
    lines.push_back(part.substr(start, end - start));
    start = end + 1;
  }
  part.erase(0, start);
  return got;
}

bool WorkerProcess::Exited() const {
  if (pid_ <= 0 || reaped_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the process unreaped, so its id cannot be reused yet. While it still runs,
  // WNOHANG makes waitid give 0 too, and only the zero left in si_pid tells the difference.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void WorkerProcess::Drain(std::vector<std::string>& outputLines, std::vector<std::string>& errorLines) {
  while (output_ >= 0 && Read(output_, outputLines) > 0) {
  }
  while (errors_ >= 0 && Read(errors_, errorLines) > 0) {
  }
  // Something is left here only if the pipe is still open, since Read hands out the rest itself at
  // the end.
  if (!outputPart_.empty()) outputLines.push_back(std::move(outputPart_));
  if (!errorPart_.empty()) errorLines.push_back(std::move(errorPart_));
  outputPart_.clear();
  errorPart_.clear();
}

int WorkerProcess::Reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

void WorkerProcess::Signal(int signal) const {
  // A negative id means the whole group. After Reap the number may belong to another process,
  // hence the test.
  if (pid_ > 0 && !reaped_) kill(-pid_, signal);
}

std::string DescribeWaitStatus(int status) {
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    return "ended with signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  // The child in Start leaves with 127 when execve fails.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "could not be started (exit status 127)";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended abnormally";
}

}  // namespace host
