// The command engine (`command:PROGRAM`): any program that speaks the JSON lines protocol.
//
// The program is started once, with /bin/sh -c PROGRAM, in a process group of its own, and
// kept alive. Each call writes one JSON object on one line to its standard input and reads one
// line back:
//   in:  {"text": "the red car", "runs": [{"start": 0, "length": 11, "parent": -1},
//                                          {"start": 4, "length": 3, "parent": 0}]}
//   out: {"text": "el coche rojo", "runs": [{"start": 0, "length": 13}, {"start": 9, "length": 4}]}
// "runs" is absent for plain texts, and the answer then needs none. A run whose text must come
// back as it is carries "translate": false. When the languages are known, every request says
// them: "from" and "to" (BCP 47 tags), which a program may ignore. Offsets count characters
// (Unicode code points). An answer {"error": "message"} fails that call with the message.
// Streamed requests also carry "id" (PipelinedProcess::AnswerIds): a program that copies it into
// its answers is sent many requests at once; one that does not is sent one at a time.
//
// A program that exits, answers something that is not such an object, answers too slowly, or
// answers runs that do not fit the text fails the call with an error status and a message
// naming the program; the program is then stopped and started again on the next call, so that
// answers never go out of step with requests. An answer line is not read past what the
// longest answer the base accepts could take. A program that cannot be started fails the call
// as an engine that cannot work: the shell cannot find or run it (exit status 127 or 126
// before any answer), or it never answered and ended before answering on two starts in a row. What the program writes
// to its standard error is passed on line by line (EngineBase::SetErrorLineListener).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engines/child_process.h"
#include "engines/engine_base.h"
#include "engines/streaming_engine.h"

namespace engines {

class CommandEngine final : public EngineBase, public StreamingEngine {
 public:
  CommandEngine(std::string program, std::chrono::milliseconds timeout)
      : program_(std::move(program)), timeout_(timeout) {
    process_.SetErrorLineListener([this](const std::string& line) { PassErrorLine(line); });
  }

  bool Prepare(std::string& error) override;
  HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override;
  HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override;

  int ProgramsStarted() const { return programsStarted_; }
  // BCP 47 tags for the requests' "from" and "to"; empty ones are left out.
  void SetLanguages(std::string from, std::string to) {
    sourceLanguage_ = std::move(from);
    targetLanguage_ = std::move(to);
  }
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  // Streaming (command_streaming.cpp): `copies` programs, sent to ahead of the calls.
  bool StartStreaming(int copies, std::string& error) override;
  void Foresee(const FormattedText& source, bool formatted) override;
  StreamCounts Streamed() const override;

 private:
  // One request and its answer; `withRuns` says whether runs go and must come back.
  HRESULT Call(const FormattedText& source, bool withRuns, FormattedText& result);
  HRESULT Problem(const std::string& what);
  // One request line to the program and its answer line, at most `longest` bytes.
  HRESULT ExchangeWithProgram(const std::string& line, size_t longest, std::string& answerLine);
  // The program ended before it answered: it broke down, or it cannot be started at all.
  HRESULT ProgramEnded();
  // One request line through the stream; false when it must go the usual way.
  bool StreamExchange(const std::string& line, std::string& answerLine);
  // The stream is left alone: the prefetch's thread may be sending to it.
  void Halt() override { process_.Stop(); }
  std::string Who() const override { return "engine program \"" + program_ + "\""; }

  std::string program_;
  std::chrono::milliseconds timeout_;
  ChildProcess process_;
  int programsStarted_ = 0;
  std::unique_ptr<RequestStream> stream_;
  bool answeredSinceStart_ = false;
  bool answeredEver_ = false;
  int silentEndsInARow_ = 0;  // starts that ended before any answer
  std::string sourceLanguage_;
  std::string targetLanguage_;
};

}  // namespace engines
