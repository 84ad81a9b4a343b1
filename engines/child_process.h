// ChildProcess: a long-lived helper program that an engine talks to over its standard input
// and output, one request and one answer at a time.
//
// The program runs in a process group of its own (so that a terminal's Ctrl-C does not reach
// it and so that it can be killed with everything it started), with non-blocking pipes that are
// read and written under poll(), so that no call waits longer than its deadline. Its standard
// error is read along the way and the last few kilobytes kept for error messages. Writing to a
// program that has gone away fails the call; it never raises SIGPIPE in the caller.
//
// Not thread-safe: one owner uses it from one thread. The destructor kills the process group.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace engines {

class ChildProcess {
 public:
  enum class Outcome { Answered, TimedOut, Exited, Failed };

  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `arguments[0]` (found through PATH) with those arguments. False with a message when
  // it cannot be started.
  bool Start(const std::vector<std::string>& arguments, std::string& error);
  bool Running() const { return pid_ > 0; }
  // Kills the whole process group and reaps the program. Safe to call when not running.
  void Stop();

  // Writes `request`, then reads until a `delimiter` byte arrives; `answer` gets what came
  // before it (bytes after it are kept for the next call). Any outcome but Answered leaves
  // the program stopped (TimedOut kills it), so that the next Start begins afresh.
  Outcome Exchange(const std::string& request, char delimiter, std::chrono::milliseconds timeout,
                   std::string& answer);
  // True when more came after the last answer's delimiter: the program is out of step.
  bool HasUnreadOutput() const { return !pending_.empty(); }
  // The program's pipes, for an owner that reads and writes them itself (on threads of its own,
  // making no other call meanwhile but Running): -1 when it is not running.
  int InputPipe() const { return input_; }
  int OutputPipe() const { return output_; }
  int ErrorPipe() const { return errors_; }
  // The end of what the program wrote to standard error, trimmed.
  std::string ErrorTail() const;
  // How the program ended, after Exited: "exit status 3", "killed by signal 9".
  const std::string& ExitDescription() const { return exitDescription_; }

 private:
  void Reap(bool kill);
  void DrainErrors();

  pid_t pid_ = -1;
  int input_ = -1;   // the program's standard input (we write)
  int output_ = -1;  // its standard output (we read)
  int errors_ = -1;  // its standard error (we read)
  std::string pending_;
  std::string errorTail_;
  std::string exitDescription_;
};

}  // namespace engines
