// A worker process: the program started again with other arguments, in a process group of its
// own, its standard output and error read through pipes by the run.
//
// The worker ends when its parent does (it gets SIGTERM then). Signals blocked in the parent
// stay blocked in the worker until it takes them itself. Ownership: the object owns the pipes
// and reaps the process; destroying it while the process runs kills the process group.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace host {

class WorkerProcess {
 public:
  WorkerProcess() = default;
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // Runs `program` with `arguments` (not counting the program itself) and `environment` added.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, std::string& error);

  int OutputFd() const { return output_; }
  int ErrorFd() const { return errors_; }
  // Reads what `fd` (one of the two above) holds, and hands out the complete lines; at its end
  // the last unfinished line too, and the pipe is closed. Gives the bytes read: 0 at the end,
  // -1 when nothing is there yet.
  ssize_t Read(int fd, std::vector<std::string>& lines);
  bool PipesOpen() const { return output_ >= 0 || errors_ >= 0; }
  // True once the process has ended (it is not reaped yet).
  bool Exited() const;
  // Reads whatever both pipes still hold without waiting, unfinished lines included: for a
  // worker that has ended while a child of its own keeps a pipe open.
  void Drain(std::vector<std::string>& outputLines, std::vector<std::string>& errorLines);
  // Waits for the process; the wait status (as waitpid gives it).
  int Reap();
  // To the worker and everything in its group.
  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }
  std::chrono::steady_clock::time_point LastHeard() const { return lastHeard_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string outputPart_, errorPart_;
  std::chrono::steady_clock::time_point lastHeard_{};
  bool reaped_ = false;
};

// "ended with signal 11 (Segmentation fault)", "exited with status 3".
std::string DescribeWaitStatus(int status);

}  // namespace host
