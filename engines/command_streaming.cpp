// The command engine's streaming: the same request lines as ever, sent to copies of the
// program ahead of the calls that need their answers.
#include "engines/command_engine.h"

namespace engines {

bool CommandEngine::StartStreaming(int copies, std::string& error) {
  if (program_.empty()) {
    error = "command: no program given (write command:PROGRAM)";
    return false;
  }
  stream_ = std::make_unique<RequestStream>(std::vector<std::string>{"/bin/sh", "-c", program_}, '\n', copies, timeout_,
                                            [this](const std::string& line) { PassErrorLine(line); });
  return true;
}

void CommandEngine::Foresee(const FormattedText& source, bool formatted) {
  if (!stream_) return;
  ForeseeScope scope;
  FormattedText ignored;
  Call(source, formatted, ignored);
}

StreamCounts CommandEngine::Streamed() const { return stream_ ? stream_->Counts() : StreamCounts{}; }

bool CommandEngine::StreamExchange(const std::string& line, std::string& answerLine) {
  if (ForeseeingOnThisThread()) {
    stream_->SendAhead(line);
    return true;
  }
  return stream_->Answer(line, answerLine);
}

}  // namespace engines
