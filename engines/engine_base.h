// EngineBase: serves ITranslationEngine for an engine that is written in plain C++ terms.
//
//   class Upper final : public engines::EngineBase {
//     HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override;
//     HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override;
//   };
//   ComPtr<Upper> engine = engines::MakeEngine<Upper>();
//
// What the base does around the two translation functions:
// - It checks every answer. A formatted answer must fit the tree of the runs sent (run_tree.h);
//   an answer of either kind that is far longer than its text (more than kLongAnswerFactor
//   times, and more than kLongAnswerUnits) is refused: no translation is that long.
// - A call that fails for its text alone (the engine's own failure, an answer refused, a
//   timeout after which the engine's helper starts afresh) gives its text back as it was: a
//   formatted call answers S_OK with the source text and the runs sent, so that the component
//   goes on with the rest of the page; a plain call gives the failure status with a copy of
//   the source (the component ignores the status).
// - A failure that means the engine cannot work at all (Failure::WholeEngine), or the
//   kTimeoutsToGiveUp-th timeout in a row, gives the engine up for the rest of the run:
//   Halt() is called once, and that call and every later one fail (a formatted call with its
//   failure status, which ends the component's walk of the page) without asking the engine.
// - Every text given and every text kept is counted in Tally(), with the reasons of the first
//   few, for the message that closes the run. A null text gives a null translation.
// - CreateRunList gives a new empty RunList; the page-setup calls are accepted and ignored;
//   the reserved methods answer E_NOTIMPL.
#pragma once

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/engine_object.h"
#include "engines/engine_tally.h"
#include "engines/run_list.h"
#include "outside/engine.h"
#include "platform/com_object.h"

namespace engines {

// A text with its format runs (the engine contract's run list in C++ terms).
struct FormattedText {
  std::u16string text;
  std::vector<RunValues> runs;
};

class EngineBase : public EngineObject<EngineBase> {
 public:
  // What a failed call means for the engine.
  enum class Failure {
    ThisText,     // only this text could not be translated
    TimedOut,     // no answer in time; the helper was stopped and will start afresh
    WholeEngine,  // the engine cannot work (its program cannot start, a pair is missing)
  };
  using LineListener = std::function<void(const std::string& line)>;

  static constexpr int kTimeoutsToGiveUp = 3;
  static constexpr size_t kLongAnswerFactor = 64;
  static constexpr size_t kLongAnswerUnits = size_t{1} << 20;

  // Translates one plain text. On failure, return a failure status after calling Fail().
  virtual HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) = 0;
  // Translates `source.text`; result.runs must hold one run per source run, in the same order,
  // whose start and length cover that run's translation in result.text.
  virtual HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) = 0;
  // Checks, before a run, that the engine can work at all (a program or a language pair is
  // there). False with a message for the user otherwise. The default has nothing to check.
  virtual bool Prepare(std::string& error) {
    (void)error;
    return true;
  }

  // Where the lines that the engine's own program writes to its standard error go (the host
  // shows them); without a listener they are dropped.
  void SetErrorLineListener(LineListener listener) { errorLines_ = std::move(listener); }
  const EngineTally& Tally() const { return tally_; }
  const std::string& LastError() const { return lastError_; }
  // Texts that stayed untranslated.
  int FailedCalls() const { return tally_.TextsKept(); }
  bool GivenUp() const { return givenUp_; }
  // The words the engine did not know in its last call, each once, as it gave them (an engine
  // that cannot tell gives none).
  const std::vector<std::string>& UnknownWords() const { return unknownWords_; }

  // ITranslationEngine.
  HRESULT TranslateString(BSTR text, BSTR* translation) override;
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override;
  HRESULT CreateRunList(IFormatRunList** list) override;

 protected:
  EngineBase() = default;
  // Records why the current call failed; gives `status` back for `return Fail(...)`.
  HRESULT Fail(HRESULT status, const std::string& message, Failure kind = Failure::ThisText);
  // Stops whatever the engine runs, once it is given up. The default has nothing to stop.
  virtual void Halt() {}
  // How messages name the engine ("engine program \"./x\""); the base's own messages about
  // its answers start with it. The default names nobody.
  virtual std::string Who() const { return {}; }
  // Keeps a word the engine did not know in the current call.
  void NoteUnknownWord(std::string word);
  // Hands one line of the engine program's standard error to the listener.
  void PassErrorLine(const std::string& line) const {
    if (errorLines_) errorLines_(line);
  }

 private:
  // Settles a call of the engine for `source` that gave `status`: counts it, and gives the
  // engine up when the failure says so. True when the engine is still working after it.
  bool Settle(HRESULT status, std::u16string_view source);
  // Why `answer` is refused as the translation of `source`; empty if it is not: far longer than
  // any translation, holding a NUL character (which no page holds and which would cut a text
  // short), or empty where the text is not blank (the text would be kept silently).
  static std::string RefusedAnswer(std::u16string_view answer, std::u16string_view source);
  std::string Named(const std::string& problem) const;

  LineListener errorLines_;
  EngineTally tally_;
  std::string lastError_;
  bool failed_ = false;  // Fail was called during the current call
  std::string failure_;
  Failure failureKind_ = Failure::ThisText;
  int timeoutsInARow_ = 0;
  bool givenUp_ = false;
  std::vector<std::string> unknownWords_;
};

// Creates an engine of class T (derived from EngineBase); null when out of memory.
template <class T, class... Arguments>
ComPtr<T> MakeEngine(Arguments&&... arguments) {
  T* engine = new (std::nothrow) T(std::forward<Arguments>(arguments)...);
  return ComPtr<T>(engine);
}

}  // namespace engines
