#include "engines/request_stream.h"

namespace engines {

RequestStream::RequestStream(std::vector<std::string> arguments, char delimiter, int copies,
                             std::chrono::milliseconds timeout) {
  for (int k = 0; k < std::max(copies, 1); ++k) {
    copies_.push_back(std::make_unique<PipelinedProcess>(arguments, delimiter, timeout));
  }
}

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
  if (unusable_ || sent_.count(request)) return;
  PipelinedProcess* copy = LeastBusy();
  std::string error;
  PipelinedProcess::TicketPtr ticket = copy->Submit(request, error);
  if (!ticket) {
    unusable_ = true;
    return;
  }
  sent_.emplace(request, Sent{copy, std::move(ticket)});
  ++counts_.sentAhead;
}

bool RequestStream::Answer(const std::string& request, std::string& answer) {
  if (unusable_) return false;
  std::string why;
  if (auto found = sent_.find(request); found != sent_.end()) {
    if (found->second.copy->Wait(found->second.ticket, answer, why)) {
      ++counts_.servedAhead;
      return true;
    }
    ++counts_.failed;
    sent_.erase(found);
    return false;
  }
  PipelinedProcess* copy = LeastBusy();
  std::string error;
  PipelinedProcess::TicketPtr ticket = copy->Submit(request, error);
  if (!ticket) {
    unusable_ = true;
    return false;
  }
  ++counts_.sentLive;
  if (!copy->Wait(ticket, answer, why)) {
    ++counts_.failed;
    return false;
  }
  sent_.emplace(request, Sent{copy, std::move(ticket)});
  return true;
}

}  // namespace engines
