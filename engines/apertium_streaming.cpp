// The Apertium engine's streaming: the same segments as ever, sent to pipelines ahead of the
// calls that need their answers.
#include "engines/apertium_engine.h"

namespace engines {

bool ApertiumEngine::StartStreaming(int copies, std::string& error) {
  if (!Prepare(error)) return false;
  stream_ = std::make_unique<RequestStream>(
      std::vector<std::string>{"bash", "-c", pipeline_, "apertium-" + options_.pair, "-g", ""}, '\0', copies,
      options_.timeout, [this](const std::string& line) { PassErrorLine(line); });
  return true;
}

void ApertiumEngine::Foresee(const FormattedText& source, bool formatted) {
  if (!stream_) return;
  ForeseeScope scope;
  FormattedText ignored;
  if (formatted) {
    TranslateFormatted(source, ignored);
  } else {
    TranslatePlain(source.text, ignored.text);
  }
}

StreamCounts ApertiumEngine::Streamed() const { return stream_ ? stream_->Counts() : StreamCounts{}; }

bool ApertiumEngine::StreamExchange(const std::string& segment, std::string& answer) {
  // The "\n" before the flush matters: without it a segment that ends in a word never returns.
  const std::string request = segment + "\n" + std::string(1, '\0');
  if (ForeseeingOnThisThread()) {
    stream_->SendAhead(request);
    answer.clear();
    return true;
  }
  if (!stream_->Answer(request, answer)) return false;
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return true;
}

}  // namespace engines
