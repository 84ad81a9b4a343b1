#include "engines/command_engine.h"

#include <nlohmann/json.hpp>

namespace engines {
namespace {

using nlohmann::json;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// unitOf[k] is the UTF-16 offset of code point k; one more entry for the end.
std::vector<size_t> CodePointStarts(std::u16string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1])) continue;
    starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

// The code point index of UTF-16 offset `unit` (an offset inside a pair counts as its start).
int64_t CodePointOf(const std::vector<size_t>& starts, size_t unit) {
  auto found = std::upper_bound(starts.begin(), starts.end(), unit);
  return static_cast<int64_t>(found - starts.begin()) - 1;
}

std::string Shorten(const std::string& text) {
  constexpr size_t kShown = 120;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

// One request as the program reads it: the text, the languages when known, and with
// `withRuns` the runs in code points, each with its parent and whether it is to be translated.
std::string RequestLine(const FormattedText& source, bool withRuns, const std::string& from, const std::string& to) {
  json request;
  request["text"] = Utf16ToUtf8(source.text);
  if (!from.empty()) request["from"] = from;
  if (!to.empty()) request["to"] = to;
  std::vector<size_t> sourceStarts = CodePointStarts(source.text);
  if (withRuns) {
    json runs = json::array();
    for (const RunValues& run : source.runs) {
      int64_t begin = std::clamp<int64_t>(run.start, 0, static_cast<int64_t>(source.text.size()));
      int64_t end =
          std::clamp<int64_t>(int64_t(run.start) + run.length, begin, static_cast<int64_t>(source.text.size()));
      int64_t first = CodePointOf(sourceStarts, static_cast<size_t>(begin));
      int64_t last = CodePointOf(sourceStarts, static_cast<size_t>(end));
      json item = {{"start", first}, {"length", last - first}, {"parent", run.parent}};
      if ((run.style & kRunStyleKeep) != 0) item["translate"] = false;
      runs.push_back(std::move(item));
    }
    request["runs"] = std::move(runs);
  }
  return request.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// What is wrong with an answer, and whether the program must be stopped for it: after an
// answer that is not what the protocol says, what it writes next cannot be trusted.
struct AnswerProblem {
  std::string what;
  bool stopProgram = false;
};

// Run `d` of the answer, from code points back to UTF-16 offsets of the translation (`starts`).
bool ReadRun(const json& run, size_t d, const std::vector<size_t>& starts, RunValues& placed, AnswerProblem& problem) {
  const int64_t codePoints = static_cast<int64_t>(starts.size()) - 1;
  auto start = run.is_object() ? run.find("start") : run.end();
  auto length = run.is_object() ? run.find("length") : run.end();
  if (!run.is_object() || start == run.end() || length == run.end() || !start->is_number_integer() ||
      !length->is_number_integer()) {
    problem = {"run " + std::to_string(d) + " of the answer has no whole-number start and length"};
    return false;
  }
  int64_t first = start->get<int64_t>();
  int64_t count = length->get<int64_t>();
  if (first < 0 || count < 0 || first > codePoints || count > codePoints - first) {
    problem = {"run " + std::to_string(d) + " of the answer (start " + std::to_string(first) + ", length " +
               std::to_string(count) + ") does not fit a text of " + std::to_string(codePoints) + " characters"};
    return false;
  }
  placed.start = static_cast<LONG>(starts[static_cast<size_t>(first)]);
  placed.length = static_cast<LONG>(starts[static_cast<size_t>(first + count)] - starts[static_cast<size_t>(first)]);
  return true;
}

// Reads an answer line into `result`: its text, and with `withRuns` one run for each run sent,
// which keeps the style, index and tree of the run sent.
bool ReadAnswer(const std::string& answerLine, const FormattedText& source, bool withRuns, FormattedText& result,
                AnswerProblem& problem) {
  json answer = json::parse(answerLine, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    problem = {"answered something that is not a JSON object: " + Shorten(answerLine), true};
    return false;
  }
  if (auto message = answer.find("error"); message != answer.end()) {
    problem = {message->is_string() ? message->get<std::string>() : message->dump()};
    return false;
  }
  auto text = answer.find("text");
  if (text == answer.end() || !text->is_string()) {
    problem = {"the answer has no \"text\" string: " + Shorten(answerLine), true};
    return false;
  }
  result.text = Utf8ToUtf16(text->get<std::string>());
  result.runs.clear();
  if (!withRuns) return true;

  auto runs = answer.find("runs");
  if (runs == answer.end() || !runs->is_array()) {
    problem = {"the answer has no \"runs\" list", true};
    return false;
  }
  if (runs->size() != source.runs.size()) {
    problem = {"the answer has " + std::to_string(runs->size()) + " runs for " + std::to_string(source.runs.size()) +
               " runs sent"};
    return false;
  }
  std::vector<size_t> starts = CodePointStarts(result.text);
  for (size_t d = 0; d < runs->size(); ++d) {
    RunValues placed = source.runs[d];
    if (!ReadRun((*runs)[d], d, starts, placed, problem)) return false;
    result.runs.push_back(placed);
  }
  return true;
}

}  // namespace

HRESULT CommandEngine::Problem(const std::string& what) { return Fail(E_FAIL, Who() + ": " + what); }

bool CommandEngine::Prepare(std::string& error) {
  if (program_.empty()) {
    error = "command: no program given (write command:PROGRAM)";
    return false;
  }
  if (process_.Running()) return true;
  if (!process_.Start({"/bin/sh", "-c", program_}, error)) {
    error = "engine program \"" + program_ + "\": " + error;
    return false;
  }
  ++programsStarted_;
  answeredSinceStart_ = false;
  return true;
}

HRESULT CommandEngine::ExchangeWithProgram(const std::string& line, size_t longest, std::string& answerLine) {
  switch (process_.Exchange(line, '\n', timeout_, answerLine, longest)) {
    case ChildProcess::Outcome::Answered:
      answeredSinceStart_ = answeredEver_ = true;
      silentEndsInARow_ = 0;
      if (process_.HasUnreadOutput()) {
        process_.Stop();
        return Problem("answered more than one line for one request: " + Shorten(answerLine));
      }
      return S_OK;
    case ChildProcess::Outcome::TimedOut:
      return Fail(MakeHresult(0x800705B4),
                  Who() + ": no answer within " + std::to_string(timeout_.count()) + " ms; it was stopped",
                  Failure::TimedOut);
    case ChildProcess::Outcome::TooLong:
      return Problem("its answer went on past " + std::to_string(longest) +
                     " bytes, far longer than any translation of the text; it was stopped");
    default:
      return ProgramEnded();
  }
}

// A program that answered since it started broke down. One that never answers, or that the
// shell could not run (126, 127), cannot be started: the engine is given up.
HRESULT CommandEngine::ProgramEnded() {
  std::string why = process_.ErrorTail();
  why = "(" + process_.ExitDescription() + ")" + (why.empty() ? "" : ": " + Shorten(why));
  if (answeredSinceStart_) return Problem("it stopped " + why);
  ++silentEndsInARow_;
  const int code = process_.ExitCode();
  if (code == 126 || code == 127 || (!answeredEver_ && silentEndsInARow_ >= 2)) {
    return Fail(E_FAIL, Who() + ": it cannot be started " + why, Failure::WholeEngine);
  }
  return Problem("it stopped before answering " + why);
}

HRESULT CommandEngine::Call(const FormattedText& source, bool withRuns, FormattedText& result) {
  std::string error;
  // Foreseeing (on the prefetch's thread) leaves the program of the usual path alone.
  if (!ForeseeingOnThisThread() && !Prepare(error)) return Fail(E_FAIL, error, Failure::WholeEngine);
  const std::string line = RequestLine(source, withRuns, sourceLanguage_, targetLanguage_);

  // The longest answer the base accepts, as JSON could write it (six bytes for an escaped
  // character), with room for its runs.
  const size_t longest =
      6 * std::max(kLongAnswerUnits, kLongAnswerFactor * source.text.size()) + 64 * source.runs.size() + 4096;
  std::string answerLine;
  const bool streamed = stream_ && StreamExchange(line, answerLine);
  if (streamed && ForeseeingOnThisThread()) return S_OK;
  if (!streamed) {
    if (HRESULT status = ExchangeWithProgram(line, longest, answerLine); FAILED(status)) return status;
  }
  if (AnswerProblem problem; !ReadAnswer(answerLine, source, withRuns, result, problem)) {
    if (problem.stopProgram) process_.Stop();
    return Problem(problem.what);
  }
  return S_OK;
}

HRESULT CommandEngine::TranslatePlain(std::u16string_view text, std::u16string& translation) {
  FormattedText result;
  HRESULT status = Call({std::u16string(text), {}}, false, result);
  if (FAILED(status)) return status;
  translation = std::move(result.text);
  return S_OK;
}

HRESULT CommandEngine::TranslateFormatted(const FormattedText& source, FormattedText& result) {
  return Call(source, true, result);
}

}  // namespace engines
