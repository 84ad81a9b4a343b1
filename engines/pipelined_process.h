// PipelinedProcess: a helper program that is sent many requests at once, its answers read back
// in order. One thread writes the requests, another reads the answers (and the program's
// standard error), so that the program is never idle waiting for the next request while a
// reader waits for an answer.
//
//   PipelinedProcess pipeline({"bash", "-c", text}, '\0', std::chrono::seconds(10));
//   auto first = pipeline.Submit("one\n" + std::string(1, '\0'));
//   auto second = pipeline.Submit("two\n" + std::string(1, '\0'));
//   std::string answer;
//   if (pipeline.Wait(first, answer)) ...
//
// The program starts with the first request after it was created or broke. It breaks when it
// ends, when it answers more often than it was asked, or when the oldest request left waiting
// gets no answer within the timeout (counted from when it was written or the answer before it
// came, whichever is later): then every request still waiting fails, and the next Submit starts
// the program afresh. Submit and Wait may be called from any thread.
//
// Answers are matched to requests strictly. More answers than requests taken for writing break
// the program before any of them is handed out. With AnswerIds, each request is written with an
// id of its own: a program that copies the ids into its answers is sent many requests at once,
// and an answer with another request's id (or, once ids came back, none) breaks it; a program
// that does not copy them is sent one request at a time, so that its answers cannot be taken for
// the wrong requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engines/child_process.h"

namespace engines {

class PipelinedProcess {
 public:
  struct Ticket;
  using TicketPtr = std::shared_ptr<Ticket>;

  // How requests carry an id and answers give it back (the program's own format).
  struct AnswerIds {
    std::function<std::string(const std::string& request, uint64_t id)> tag;  // the request as written
    std::function<std::optional<uint64_t>(const std::string& answer)> idOf;   // nullopt: none given
  };

  PipelinedProcess(std::vector<std::string> arguments, char delimiter, std::chrono::milliseconds timeout,
                   AnswerIds ids = {});
  ~PipelinedProcess();
  PipelinedProcess(const PipelinedProcess&) = delete;
  PipelinedProcess& operator=(const PipelinedProcess&) = delete;

  // Queues `request` for writing; null with a message when the program cannot be started.
  TicketPtr Submit(const std::string& request, std::string& error);
  // Waits for the answer to `ticket` (what came before its delimiter). False when the request
  // failed, with why in `why`.
  bool Wait(const TicketPtr& ticket, std::string& answer, std::string& why);
  // Requests written or queued and not yet answered.
  size_t Waiting();
  // Ends the program and the threads; waiting requests fail.
  void Stop();
  // How many times the program was started.
  int Starts() const { return starts_; }
  // Called, on the reading thread, with each line the program writes to its standard error, as
  // it comes. Set before the first Submit.
  void SetErrorLineListener(ChildProcess::LineListener listener) { errorLines_ = std::move(listener); }

 private:
  bool StartLocked(std::unique_lock<std::mutex>& lock, std::string& error);
  void StopLocked(std::unique_lock<std::mutex>& lock);
  void Break(const std::string& why);  // call with the mutex held
  void WriteRequests();
  void ReadAnswers();
  void ReadUntilBroken();

  const std::vector<std::string> arguments_;
  const char delimiter_;
  const std::chrono::milliseconds timeout_;

  std::mutex mutex_;
  std::condition_variable changed_;
  ChildProcess process_;
  int wake_[2] = {-1, -1};  // a byte written here ends both threads' polls
  std::thread writer_, reader_;
  bool running_ = false;
  bool broken_ = false;
  bool inputClosed_ = false;  // the program stopped reading; what it answered is still read
  std::deque<std::pair<std::string, TicketPtr>> toWrite_;
  std::deque<TicketPtr> awaiting_;  // in the order written
  const AnswerIds ids_;
  uint64_t nextId_ = 1;
  bool idsCopied_ = false;  // the program has given an id back since it started
  std::chrono::steady_clock::time_point lastAnswer_;
  std::string errorTail_;
  ChildProcess::LineListener errorLines_;
  std::string errorLine_;  // the reading thread's: the error line being read, until its break
  int starts_ = 0;
};

}  // namespace engines
