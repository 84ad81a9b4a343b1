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
// Texts are cut at line breaks, each line translated on its own, and the breaks put back as
// they stood (Apertium would otherwise move words across them). Character entity references
// ("&amp;", as quick mode sends them) travel as superblanks, so they come back unchanged.
//
// Formatted texts: every run but run 0 is sent as a wordbound span "[[d]]...[[/]]" (nested
// runs nested). In the answer the marks are taken out, and run d covers the span from the first
// to the last piece of its mark; run 0 covers the whole translation. A run whose mark was lost
// gets length 0 where the translation of its closest earlier neighbour ends, and a child's
// range is kept inside its parent's. Marks that Apertium moved across each other can give runs
// of one parent that overlap; they are mended (FitRunsToTree), never sent back overlapping.
//
// Carets and tildes, and every character of a run without a word, are carried past the
// pipeline as numbered superblanks (see EscapeForApertium), and so is, whole, the text of a run
// with the keep style (outside/engine.h): they come back in place, and a run
// without a word is placed over its carried characters. A run also takes back the quotes,
// braces and the like at its ends that the pipeline leaves outside its mark.
//
// The pipeline marks the words it does not know; the marks never reach the translation, and the
// words are given as the call's UnknownWords (a star of the text itself is carried past the
// pipeline, so that every star that comes back is a mark).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The stream format's escaping: a backslash before each of \ [ ] ^ $ / @ < > { }, and NUL
// dropped; entity references wrapped as superblanks. Characters that the pipeline loses or
// chokes on (a caret before the end of a segment stops every answer, a tilde vanishes) travel
// as numbered superblanks "[k0]", "[k1]"..., which come back unchanged and in place; when
// `carried` is given, each one's original text is appended to it, so that carried->size()
// numbers the next. Without `carried` such characters are only escaped. Exposed for tests.
std::string EscapeForApertium(std::u16string_view text, std::vector<std::u16string>* carried = nullptr);

// One translated line with its marks taken out: the text, for each mark ID the pieces
// [start, end) in UTF-16 units of `text`, in order, and where each carried character landed.
struct MarkedAnswer {
  static constexpr size_t kLost = SIZE_MAX;
  std::u16string text;
  std::vector<std::vector<std::pair<size_t, size_t>>> pieces;  // indexed by mark ID
  std::vector<std::pair<size_t, size_t>>
      carried;                          // indexed by placeholder number; {kLost, kLost} if it never came back
  std::vector<std::u16string> unknown;  // the words the generator marked as unknown ("*word"), in order
};
// Reads an answer: removes escapes, superblank brackets and wordbound marks "[[1; 2]]...[[/]]",
// puts `carried[n]` back for each placeholder "[kn]", and takes the star off each word the
// generator did not know, keeping the word in `unknown`. IDs outside [0, idCount) are ignored.
MarkedAnswer ParseApertiumAnswer(std::string_view answer, size_t idCount,
                                 const std::vector<std::u16string>& carried = {});

}  // namespace engines
