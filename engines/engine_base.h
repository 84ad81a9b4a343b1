// EngineBase: serves ITranslationEngine for an engine that is written in plain C++ terms.
//
//   class Upper final : public engines::EngineBase {
//     HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override;
//     HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override;
//   };
//   ComPtr<Upper> engine = engines::MakeEngine<Upper>();
//
// What the base does around the two translation functions:
// - TranslateString: a failure of TranslatePlain gives the failure status and, as the
//   translation, a copy of the source text, so that a host that ignores the status (the
//   component does) keeps the text instead of losing it. A null text gives a null translation.
// - TranslateRuns: reads the list sent, and checks what TranslateFormatted gives back: one run
//   per run sent, each slice inside the translated text. A result that does not fit fails the
//   call (E_FAIL) with a message; a good one is handed out as a new RunList with S_OK.
// - CreateRunList gives a new empty RunList; the page-setup calls are accepted and ignored;
//   the reserved methods answer E_NOTIMPL.
// Every failure is recorded (LastError, FailedCalls) and passed to the error listener, so that
// a host can tell the user what went wrong even though the component does not look.
#pragma once

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/engine_object.h"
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
  using ErrorListener = std::function<void(const std::string& message)>;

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

  void SetErrorListener(ErrorListener listener) { errorListener_ = std::move(listener); }
  const std::string& LastError() const { return lastError_; }
  int FailedCalls() const { return failedCalls_; }

  // ITranslationEngine.
  HRESULT TranslateString(BSTR text, BSTR* translation) override;
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override;
  HRESULT CreateRunList(IFormatRunList** list) override;

 protected:
  EngineBase() = default;
  // Records a failed call and tells the listener; gives `status` back for `return Fail(...)`.
  HRESULT Fail(HRESULT status, const std::string& message);

 private:
  ErrorListener errorListener_;
  std::string lastError_;
  int failedCalls_ = 0;
};

// Checks result runs against the text they index: as many as the runs sent, every slice inside
// the text. Empty when they fit, otherwise what is wrong.
std::string CheckResultRuns(const FormattedText& result, size_t runsSent);

// Creates an engine of class T (derived from EngineBase); null when out of memory.
template <class T, class... Arguments>
ComPtr<T> MakeEngine(Arguments&&... arguments) {
  T* engine = new (std::nothrow) T(std::forward<Arguments>(arguments)...);
  return ComPtr<T>(engine);
}

}  // namespace engines
