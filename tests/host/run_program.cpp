/*
 * Starts a program with pipes on its three standard streams, feeds its input and collects both
 * outputs in a single poll loop, then turns its end into one status number. The environment and
 * argument arrays are built before the fork, so the child only has to redirect, change folder and
 * exec. The callbacks run on the calling thread, so one that blocks also stops the reading and the
 * check of the time limit. OrvhtmlRun only fills in a ProgramRun for RunProgram.
 */
#include "tests/host/run_program.h"

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace orvtest {

ProgramResult RunProgram(const ProgramRun& run) {
  ProgramResult result;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;
  std::vector<std::string> environment;
  // The run's own values win over the test's; and no run touches the user's translation memory
  // unless it names one.
  std::vector<std::string> extras = run.environment;
  // The name is compared with its "=", so that A= does not match AB=. extras is captured by
  // reference: once the default below is added, the test's own ORV_MEMORY_FILE is dropped too.
  auto named = [&](const std::string& entry) {
    if (entry.find('=') == std::string::npos) return false;
    std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(extras.begin(), extras.end(), [&](const std::string& extra) { return extra.starts_with(name); });
  };
  if (!named("ORV_MEMORY_FILE=")) extras.push_back("ORV_MEMORY_FILE=none");
  for (char** entry = environ; *entry; ++entry) {
    if (!named(*entry)) environment.push_back(*entry);
  }
  for (const std::string& extra : extras) environment.push_back(extra);
  std::vector<char*> argv, envp;
  for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // dup2 leaves descriptors 0 to 2 open across exec, while the O_CLOEXEC originals close; a
    // child that kept in[1] would never see its input end.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(126);
    // A blocked signal mask survives fork and exec, and would keep a test's signals from the
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (run.onStart) run.onStart(pid);
  // With the write ends still open here, the reads below would never meet the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that leaves without reading its input then causes a failed write, which the loop
  // treats as input done, instead of ending the test program.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  int inputFd = in[1];
  if (run.input.empty()) {
    close(inputFd);
    inputFd = -1;
  } else {
    // A blocking write of a large input could wait on a child that is itself waiting for its
    // output to be read.
    fcntl(inputFd, F_SETFL, O_NONBLOCK);
  }
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + run.limit;
  int outFd = out[0], errFd = err[0];
  while (outFd >= 0 || errFd >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    if (inputFd >= 0) fds[count++] = {inputFd, POLLOUT, 0};
    if (poll(fds, count, 200) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == inputFd) {
        ssize_t put = write(fd, run.input.data() + written, run.input.size() - written);
        if (put > 0) written += static_cast<size_t>(put);
        if (put < 0 && errno != EAGAIN) written = run.input.size();
        if (written == run.input.size()) {
          close(inputFd);
          inputFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fd);
        (fd == outFd ? outFd : errFd) = -1;
        continue;
      }
      (fd == outFd ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      // All of the error output so far is searched, so a text split between two reads is still
      // found.
      if (!seen && !run.watchFor.empty() && run.onSeen && result.err.find(run.watchFor) != std::string::npos) {
        seen = true;
        run.onSeen(pid);
      }
    }
  }
  for (int fd : {inputFd, outFd, errFd}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProgramRun OrvhtmlRun(const std::string& folder, const std::vector<std::string>& arguments) {
  ProgramRun run;
  run.arguments = {ORVHTML_PROGRAM};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.environment = {"ORV_REGISTRY_FILE=" + folder + "/registry.db"};
  run.folder = folder;
  return run;
}

}  // namespace orvtest
