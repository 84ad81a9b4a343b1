/*
 * Keeps a ticket for each request sent to a program copy in a map keyed by the request's text, so
 * a later call with the same text finds its answer. Choosing a copy, submitting and counting
 * happen under one mutex; waiting does not. Apart from that, a per-thread counter tells whether a
 * foreseeing scope is open.
 */
#include "engines/request_stream.h"

#include "engines/streaming_engine.h"

namespace engines {

namespace {
// A count, not a flag, so that scopes nest: two opened and one closed leave 1, still foreseeing.
thread_local int foreseeing = 0;
}

bool ForeseeingOnThisThread() { return foreseeing > 0; }
ForeseeScope::ForeseeScope() { ++foreseeing; }
ForeseeScope::~ForeseeScope() { --foreseeing; }

RequestStream::RequestStream(const std::vector<std::string>& arguments, char delimiter, int copies,
                             std::chrono::milliseconds timeout, const ChildProcess::LineListener& errorLines,
                             const PipelinedProcess::AnswerIds& ids) {
  for (int k = 0; k < std::max(copies, 1); ++k) {
    copies_.push_back(std::make_unique<PipelinedProcess>(arguments, delimiter, timeout, ids));
    copies_.back()->SetErrorLineListener(errorLines);
  }
}

// Call with mutex_ held. Ties go to the earlier copy: 2, 1, 1 waiting picks the second.
PipelinedProcess* RequestStream::LeastBusy() {
  PipelinedProcess* best = copies_.front().get();
  size_t fewest = SIZE_MAX;
  for (auto& copy : copies_) {
    size_t waiting = copy->Waiting();
    if (waiting < fewest) {
      fewest = waiting;
      best = copy.get();
    }
  }
  return best;
}

void RequestStream::SendAhead(const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unusable_ || sent_.count(request)) return;
  PipelinedProcess* copy = LeastBusy();
  std::string error;
  PipelinedProcess::TicketPtr ticket = copy->Submit(request, error);
  // One failed start shuts the stream for good; Answer then refuses even requests already sent.
  if (!ticket) {
    unusable_ = true;
    return;
  }
  sent_.emplace(request, Sent{copy, std::move(ticket), false});
  ++counts_.sentAhead;
}

bool RequestStream::Answer(const std::string& request, std::string& answer) {
  Sent sent{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unusable_) return false;
    if (auto found = sent_.find(request); found != sent_.end()) {
      sent = found->second;
      if (!sent.live) ++counts_.servedAhead;
    } else {
      // Listed before the answer is waited for, so that a prefetch that comes to this request
      // only now does not send it a second time.
      sent.copy = LeastBusy();
      std::string error;
      sent.ticket = sent.copy->Submit(request, error);
      if (!sent.ticket) {
        unusable_ = true;
        return false;
      }
      sent.live = true;
      sent_.emplace(request, sent);
      ++counts_.sentLive;
    }
  }
  std::string why;
  // Waiting without the mutex lets SendAhead go on meanwhile.
  if (sent.copy->Wait(sent.ticket, answer, why)) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.failed;
  if (!sent.live) --counts_.servedAhead;
  // Erasing lets a later call send the request afresh; the ticket comparison spares a newer entry.
  if (auto found = sent_.find(request); found != sent_.end() && found->second.ticket == sent.ticket) sent_.erase(found);
  return false;
}

}  // namespace engines
