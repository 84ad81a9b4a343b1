// ChildProcess: a long-lived helper program that an engine talks to over its standard input
// and output, one request and one answer at a time.
//
// The program runs in a process group of its own (so that a terminal's Ctrl-C does not reach
// it and so that it can be killed with everything it started), where a small keeper process
// waits too, which kills the group when its owner goes, even killed outright. The pipes are
// non-blocking, read and written under poll(), so that no call waits longer than its deadline,
// and a call ends when the program does, even while a helper it started outside its group holds
// the pipes open. Its standard error is read along the way: the last few kilobytes are kept for
// error messages, and each line is handed to the error line listener, if one is set. Writing to a program that has gone
// away fails the call; it never raises SIGPIPE in the caller.
//
// Not thread-safe: one owner uses it from one thread. The destructor kills the process group.
// Every group still running is also listed process-wide, so that a program that must leave at
// once (_exit) can end them all with EndAllChildProcessGroups.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engines {

class ChildProcess {
 public:
  enum class Outcome { Answered, TimedOut, TooLong, Exited, Failed };
  using LineListener = std::function<void(const std::string& line)>;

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
  // before it (bytes after it are kept for the next call). More than `longest` bytes without
  // a delimiter give TooLong. Any outcome but Answered leaves the program stopped (TimedOut
  // and TooLong kill it), so that the next Start begins afresh.
  Outcome Exchange(const std::string& request, char delimiter, std::chrono::milliseconds timeout, std::string& answer,
                   size_t longest = SIZE_MAX);
  // Called with each line the program writes to standard error (without its line break; a
  // very long line comes in pieces), as it is read: during Exchange and when the program ends.
  void SetErrorLineListener(LineListener listener) { errorLines_ = std::move(listener); }
  // True when more came after the last answer's delimiter: the program is out of step.
  bool HasUnreadOutput() const { return !pending_.empty(); }
  // The program's pipes, for an owner that reads and writes them itself (on threads of its own,
  // making no other call meanwhile but Running): -1 when it is not running.
  int InputPipe() const { return input_; }
  int OutputPipe() const { return output_; }
  int ErrorPipe() const { return errors_; }
  // Readable (for poll) once the program has ended, even while a helper it started outside its
  // process group holds its pipes open: -1 when not running or when the system cannot watch.
  int ExitWatch() const { return exitWatch_; }
  // The end of what the program wrote to standard error, trimmed.
  std::string ErrorTail() const;
  // How the program ended, after Exited: "exit status 3", "killed by signal 9".
  const std::string& ExitDescription() const { return exitDescription_; }
  // Its exit status after Exited, when it ended by itself; -1 when a signal ended it.
  int ExitCode() const { return exitCode_; }

 private:
  void Reap(bool kill);
  void DrainErrors();
  void PassErrorLines(bool ended);

  pid_t pid_ = -1;
  int input_ = -1;      // the program's standard input (we write)
  int output_ = -1;     // its standard output (we read)
  int errors_ = -1;     // its standard error (we read)
  int exitWatch_ = -1;  // a pidfd of the program
  pid_t keeper_ = -1;
  int lifeline_ = -1;  // the keeper kills the group when this closes, as it does when we die
  std::string pending_;
  std::string errorTail_;
  std::string errorLine_;  // the line being read, until its break
  LineListener errorLines_;
  std::string exitDescription_;
  int exitCode_ = -1;
};

// Hands the complete lines at the start of `pending` (what a program wrote to its standard error)
// to `listener`, without their line break, and removes them; a very long line comes in pieces.
// With `ended`, what is left goes too.
void PassLines(std::string& pending, bool ended, const std::function<void(const std::string&)>& listener);

// Kills every process group a ChildProcess started and has not stopped yet. Only reads a fixed
// table and calls kill(), so it may be called from a signal handler or just before _exit.
void EndAllChildProcessGroups();
// For a run that is stopping: ends every group as above, at once, so that no engine call waits
// for its timeout, and makes every Start from then on fail.
void StopAllChildProcesses();
// True once StopAllChildProcesses was called: a call that fails from then on failed because of it.
bool ChildProcessesStopping();

}  // namespace engines
