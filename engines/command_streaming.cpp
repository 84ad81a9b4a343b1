// The command engine's streaming: the same request lines as ever, sent to copies of the
// program ahead of the calls that need their answers.
#include "engines/command_engine.h"

#include <nlohmann/json.hpp>

namespace engines {

bool CommandEngine::StartStreaming(int copies, std::string& error) {
  if (program_.empty()) {
    error = "command: no program given (write command:PROGRAM)";
    return false;
  }
  // Each request sent ahead says its "id"; a program that copies it into the answer is sent many
  // at once, one that does not is sent one at a time, so that no answer is taken for another's.
  PipelinedProcess::AnswerIds ids;
  ids.tag = [](const std::string& request, uint64_t id) {
    return "{\"id\": " + std::to_string(id) + ", " + request.substr(1);
  };
  ids.idOf = [](const std::string& answer) -> std::optional<uint64_t> {
    const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    auto id = parsed.find("id");
    if (id == parsed.end() || !id->is_number_unsigned()) return std::nullopt;
    return id->get<uint64_t>();
  };
  stream_ = std::make_unique<RequestStream>(
      std::vector<std::string>{"/bin/sh", "-c", program_}, '\n', copies, timeout_,
      [this](const std::string& line) { PassErrorLine(line); }, ids);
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
