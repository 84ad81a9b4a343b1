// RequestStream: the requests of an engine program sent ahead of the calls that will need them,
// spread over one or more copies of the program, and the answers kept until those calls come.
//
//   RequestStream stream({"bash", "-c", pipeline}, '\0', 4, timeout);
//   stream.SendAhead(request);              // as soon as the request is foreseen
//   ...
//   std::string answer;
//   if (!stream.Answer(request, answer)) ...the call goes the engine's usual way...
//
// A request is sent once: Answer waits for one already in flight, and gives a kept answer
// again for a request seen before. A request never sent ahead is sent then (live) to the least
// busy copy. A failed request (a copy that ended or took too long) makes Answer give false, so
// that the engine's usual path can try it alone and report what goes wrong. SendAhead may be
// called on another thread than Answer; the copies' own threads do the writing and reading.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/pipelined_process.h"

namespace engines {

struct StreamCounts {
  int sentAhead = 0;    // requests sent before they were asked for
  int servedAhead = 0;  // calls answered by a request sent ahead
  int sentLive = 0;     // calls whose request was sent only when asked for
  int failed = 0;       // requests that got no answer in the stream
};

class RequestStream {
 public:
  // `errorLines` gets every line the copies write to their standard error (on their threads);
  // `ids`: how the program's requests carry an id and its answers give it back (none: in order).
  RequestStream(const std::vector<std::string>& arguments, char delimiter, int copies,
                std::chrono::milliseconds timeout, const ChildProcess::LineListener& errorLines = {},
                const PipelinedProcess::AnswerIds& ids = {});

  void SendAhead(const std::string& request);
  bool Answer(const std::string& request, std::string& answer);
  StreamCounts Counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }
  int Copies() const { return static_cast<int>(copies_.size()); }

 private:
  struct Sent {
    PipelinedProcess* copy;
    PipelinedProcess::TicketPtr ticket;
    bool live;  // sent when it was asked for
  };
  PipelinedProcess* LeastBusy();

  mutable std::mutex mutex_;  // SendAhead and Answer may come from two threads
  std::vector<std::unique_ptr<PipelinedProcess>> copies_;
  std::unordered_map<std::string, Sent> sent_;
  StreamCounts counts_;
  bool unusable_ = false;  // the program could not be started: every call goes the usual way
};

}  // namespace engines
