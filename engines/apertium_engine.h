// The Apertium engine (`apertium:PAIR`): offline rule-based translation through one persistent
// pipeline per engine.
//
// The pipeline is what `apertium-wblank-mode -z MODE_FILE` prints for the pair, run with bash
// in null-flush mode, in a process group of its own; it starts on the first call and is killed
// when the engine is released. Each segment goes in escaped for Apertium's stream format,
// followed by "\n" and "\0", and its answer is read up to the next "\0". A call that takes
// longer than the timeout kills the pipeline and fails (the next call starts a fresh one); a
// pipeline that dies fails the call with what it wrote to standard error, which is also passed
// on line by line as it comes (EngineBase::SetErrorLineListener). A pair that is not installed,
// or a pipeline that cannot be started, fails the call as an engine that cannot work.
//
// What goes into the pipeline and how its answers are read is the stream format's
// (engines/apertium_format.h); this file starts, feeds and stops the pipeline.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "engines/child_process.h"
#include "engines/engine_base.h"
#include "engines/streaming_engine.h"

namespace engines {

// The status of a call that ran out of time (HRESULT of ERROR_TIMEOUT).
inline constexpr HRESULT kEngineTimedOut = MakeHresult(0x800705B4);

struct ApertiumOptions {
  std::string pair;  // "eng-spa"
  std::chrono::milliseconds timeout{10000};
  std::string modesFolder = "/usr/share/apertium/modes";
};

class ApertiumEngine final : public EngineBase, public StreamingEngine {
 public:
  explicit ApertiumEngine(ApertiumOptions options) : options_(std::move(options)) {
    process_.SetErrorLineListener([this](const std::string& line) { PassErrorLine(line); });
  }

  bool Prepare(std::string& error) override;
  HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override;
  HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override;

  void SetTimeout(std::chrono::milliseconds timeout) { options_.timeout = timeout; }
  // How many pipelines were started so far (a restart after a timeout counts).
  int PipelinesStarted() const { return pipelinesStarted_; }

  // Streaming (apertium_streaming.cpp): `copies` pipelines, sent to ahead of the calls.
  bool StartStreaming(int copies, std::string& error) override;
  void Foresee(const FormattedText& source, bool formatted) override;
  StreamCounts Streamed() const override;

 private:
  // The Debian package that brings this pair.
  std::string PackageHint() const;
  // The stream is left alone: the prefetch's thread may be sending to it.
  void Halt() override { process_.Stop(); }
  std::string Who() const override { return "apertium " + options_.pair; }
  bool EnsurePipeline(std::string& error);
  // Sends one escaped segment; the raw answer (still escaped, marks in) in `answer`.
  HRESULT Exchange(const std::string& segment, std::string& answer);
  // The same through the stream; false when the segment must go the usual way.
  bool StreamExchange(const std::string& segment, std::string& answer);

  ApertiumOptions options_;
  std::string pipeline_;  // the shell text of the pipeline, found once
  ChildProcess process_;
  int pipelinesStarted_ = 0;
  std::unique_ptr<RequestStream> stream_;
};

}  // namespace engines
