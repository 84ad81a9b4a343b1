/*
 * Translates text by passing its non-blank lines, one at a time, to a long-lived Apertium process.
 * Both translation methods end in TranslateThroughStream, which escapes and marks each line and
 * calls back into Exchange for its raw answer. Exchange tries the prefetching stream if there is
 * one, and otherwise has EnsurePipeline bring up the engine's own process, which needs Prepare to
 * have found the shell text first. That text stays cached in pipeline_ while process_ may die and
 * be started again, so a restart skips the lookup.
 */
#include "engines/apertium_engine.h"

#include <algorithm>
#include <filesystem>

#include "engines/apertium_format.h"
#include "engines/engine_choice.h"
#include "platform/ascii.h"

namespace engines {
namespace {

// The start of a segment for an error message, cut at a character boundary.
std::string Excerpt(const std::string& segment) {
  constexpr size_t kMost = 200;
  if (segment.size() <= kMost) return segment;
  // If byte 200 is inside a UTF-8 character, the cut moves back to that character's first byte and
  // drops it whole: a three-byte character at 199 to 201 gives a cut at 199.
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(segment[cut]) & 0xC0) == 0x80) --cut;
  return segment.substr(0, cut) + "...";
}

}  // namespace

std::string ApertiumEngine::PackageHint() const {
  // A two-letter pair's package is a transitional one at best: the pairs are packaged by their
  // three-letter names.
  std::string base = options_.pair.substr(0, options_.pair.find('_'));
  // An empty result means there is no three-letter form, and the name stays as given.
  if (std::string threeLetters = ApertiumThreeLetterPair(base); !threeLetters.empty()) base = threeLetters;
  std::string hint = "apertium-" + base;
  // The package may carry the pair in either order, so eng-spa gives "apertium-eng-spa (or
  // apertium-spa-eng)".
  if (size_t dash = base.find('-'); dash != std::string::npos) {
    hint += " (or apertium-" + base.substr(dash + 1) + "-" + base.substr(0, dash) + ")";
  }
  return hint;
}

// A filled pipeline_ marks the work as done. Every failure leaves it empty, so a later call checks
// again and can succeed once the pair has been installed.
bool ApertiumEngine::Prepare(std::string& error) {
  if (!pipeline_.empty()) return true;
  const std::string& pair = options_.pair;
  // The pair becomes part of a file name below, so neither a slash nor a dot may pass.
  bool wellFormed = !pair.empty() && std::all_of(pair.begin(), pair.end(),
                                                 [](char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; });
  if (!wellFormed) {
    error = "apertium: \"" + pair + "\" is not a language pair (write it as apertium -l lists it, e.g. eng-spa)";
    return false;
  }
  std::string modeFile = options_.modesFolder + "/" + pair + ".mode";
  // With an error code, exists() does not throw; a folder that cannot be read counts as a missing
  // pair.
  std::error_code ignored;
  if (!std::filesystem::exists(modeFile, ignored)) {
    error = "apertium: the language pair " + pair + " is not installed (no " + modeFile + ")";
    const std::vector<std::string> installed = InstalledApertiumPairs(options_.modesFolder);
    const std::string threeLetters = ApertiumThreeLetterPair(pair);
    // The three-letter name is suggested only when that pair is really installed; otherwise the
    // advice is to install a package.
    if (!threeLetters.empty() && std::find(installed.begin(), installed.end(), threeLetters) != installed.end()) {
      error += "; Apertium names its pairs by three-letter codes: apertium:" + threeLetters;
    } else {
      error += "; install it with: apt-get install apertium " + PackageHint();
    }
    std::string list;
    for (const std::string& name : installed) list += (list.empty() ? "" : ", ") + name;
    error += list.empty() ? "; no pair is installed" : "; the pairs installed: " + list;
    return false;
  }
  ChildProcess lister;
  std::string startError;
  if (!lister.Start({"apertium-wblank-mode", "-z", modeFile}, startError)) {
    error = "apertium: " + startError + "; install it with: apt-get install apertium " + PackageHint();
    return false;
  }
  std::string pipeline;
  // Nothing is sent; only the first line printed is read. It must contain a '|', so that some
  // other message is not kept as the pipeline.
  if (lister.Exchange("", '\n', std::chrono::seconds(10), pipeline) != ChildProcess::Outcome::Answered ||
      pipeline.find('|') == std::string::npos) {
    error = "apertium: apertium-wblank-mode gave no pipeline for " + pair + " (" + lister.ErrorTail() + ")";
    return false;
  }
  pipeline_ = pipeline;
  return true;
}

bool ApertiumEngine::EnsurePipeline(std::string& error) {
  if (!Prepare(error)) return false;
  if (process_.Running()) return true;
  // $1 and $2 of the pipeline: unknown words marked (the marks are taken out of the answer and
  // the words kept), no tagger options.
  if (!process_.Start({"bash", "-c", pipeline_, "apertium-" + options_.pair, "-g", ""}, error)) {
    // The argument after the script becomes the shell's $0, which is why "-g" is $1 and the empty
    // string $2.
    error = "apertium " + options_.pair + ": " + error;
    return false;
  }
  ++pipelinesStarted_;
  return true;
}

// The closing zero byte is built with std::string(1, '\0') because a "\0" literal would append
// nothing.
HRESULT ApertiumEngine::Exchange(const std::string& segment, std::string& answer) {
  if (stream_ && StreamExchange(segment, answer)) return S_OK;
  std::string error;
  if (!EnsurePipeline(error)) return Fail(E_FAIL, error, Failure::WholeEngine);
  // The "\n" before the flush matters: without it a segment that ends in a word never returns.
  switch (process_.Exchange(segment + "\n" + std::string(1, '\0'), '\0', options_.timeout, answer)) {
    case ChildProcess::Outcome::Answered:
      // A second answer for one segment means the answers no longer line up: start afresh.
      if (process_.HasUnreadOutput()) process_.Stop();
      // The line break sent after the segment comes back with the answer; only that one is
      // removed.
      if (!answer.empty() && answer.back() == '\n') answer.pop_back();
      return S_OK;
    case ChildProcess::Outcome::TimedOut:
      return Fail(kEngineTimedOut,
                  "apertium " + options_.pair + ": no answer within " + std::to_string(options_.timeout.count()) +
                      " ms (segment \"" + Excerpt(segment) +
                      "\"); the pipeline was stopped and the next call starts a new one",
                  Failure::TimedOut);
    case ChildProcess::Outcome::TooLong:
    case ChildProcess::Outcome::Exited:
    case ChildProcess::Outcome::Failed: {
      std::string why = process_.ErrorTail();
      return Fail(E_FAIL, "apertium " + options_.pair + ": the pipeline stopped (" + process_.ExitDescription() +
                              (why.empty() ? "" : ": " + why) + "); is " + PackageHint() + " installed completely?");
    }
  }
  return E_FAIL;
}

// With no runs in the source no run marks are sent, but escaping and carried characters work as
// for formatted text. `translation` is left untouched on failure.
HRESULT ApertiumEngine::TranslatePlain(std::u16string_view text, std::u16string& translation) {
  FormattedText source{std::u16string(text), {}};
  FormattedText result;
  HRESULT status = TranslateFormatted(source, result);
  if (FAILED(status)) return status;
  translation = std::move(result.text);
  return S_OK;
}

HRESULT ApertiumEngine::TranslateFormatted(const FormattedText& source, FormattedText& result) {
  std::vector<std::u16string> unknown;
  const HRESULT status = TranslateThroughStream(
      source, [this](const std::string& segment, std::string& answer) { return Exchange(segment, answer); }, result,
      unknown);
  // If a later line fails, `result` may already hold the text of earlier lines, and the unknown
  // words gathered so far are not noted.
  if (FAILED(status)) return status;
  for (const std::u16string& word : unknown) NoteUnknownWord(Utf16ToUtf8(word));
  return S_OK;
}

}  // namespace engines
