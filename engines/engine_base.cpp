#include "engines/engine_base.h"

#include <cstdio>

#include "engines/child_process.h"
#include "engines/run_tree.h"

namespace engines {

HRESULT EngineBase::Fail(HRESULT status, const std::string& message, Failure kind) {
  failed_ = true;
  failure_ = message;
  failureKind_ = kind;
  return status;
}

std::string EngineBase::Named(const std::string& problem) const {
  std::string who = Who();
  return who.empty() ? problem : who + ": " + problem;
}

std::string EngineBase::RefusedAnswer(std::u16string_view answer, std::u16string_view source) {
  if (answer.size() > kLongAnswerUnits && answer.size() > kLongAnswerFactor * source.size()) {
    return "the answer holds " + std::to_string(answer.size()) + " characters for a text of " +
           std::to_string(source.size()) + ", far more than any translation";
  }
  if (answer.find(u'\0') != std::u16string_view::npos) {
    return "the answer holds a NUL character (\\u0000), which no page holds";
  }
  if (answer.empty() && source.find_first_not_of(u" \t\n\r\f\u00A0") != std::u16string_view::npos) {
    return "the answer is empty";
  }
  return {};
}

bool EngineBase::Settle(HRESULT status, std::u16string_view source) {
  if (SUCCEEDED(status)) {
    failed_ = false;
    timeoutsInARow_ = 0;
    return true;
  }
  // A call that the run's stop cut short is no failure of the engine: the page is not written, and
  // the run's count of untranslated texts and the engine's standing stay as they were.
  if (ChildProcessesStopping()) {
    failed_ = false;
    return true;
  }
  std::string reason = failure_;
  if (!failed_ || reason.empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    reason = std::string("the engine failed with status ") + code;
  }
  Failure kind = failed_ ? failureKind_ : Failure::ThisText;
  failed_ = false;
  lastError_ = reason;
  tally_.Kept(source, reason);
  timeoutsInARow_ = kind == Failure::TimedOut ? timeoutsInARow_ + 1 : 0;
  if (kind == Failure::TimedOut && timeoutsInARow_ >= kTimeoutsToGiveUp) {
    kind = Failure::WholeEngine;
    reason = "it was given up after " + std::to_string(timeoutsInARow_) + " calls in a row got no answer in time (" +
             reason + "); if it is only slow, give it more time with --timeout";
  }
  if (kind != Failure::WholeEngine) return true;
  givenUp_ = true;
  tally_.StoppedWorking(reason);
  Halt();
  return false;
}

void EngineBase::NoteUnknownWord(std::string word) {
  if (word.empty()) return;
  for (const std::string& known : unknownWords_) {
    if (known == word) return;
  }
  unknownWords_.push_back(std::move(word));
}

HRESULT EngineBase::TranslateString(BSTR text, BSTR* translation) {
  if (!translation) return E_POINTER;
  *translation = nullptr;
  if (!text) return S_OK;
  std::u16string_view source(text, SysStringLen(text));
  unknownWords_.clear();
  tally_.Given();
  std::u16string translated;
  HRESULT status = E_FAIL;
  if (givenUp_) {
    tally_.Kept(source, "the engine was given up earlier");
  } else {
    failed_ = false;  // nothing left from a call that did not come through here
    status = TranslatePlain(source, translated);
    if (SUCCEEDED(status)) {
      if (std::string problem = RefusedAnswer(translated, source); !problem.empty()) {
        status = Fail(E_FAIL, Named(problem));
      }
    }
    Settle(status, source);
  }
  if (FAILED(status)) {
    // Keep the source: the caller ignores the status and would otherwise drop the text.
    *translation = SysAllocStringLen(source.data(), static_cast<UINT>(source.size()));
    return status;
  }
  return GiveBstr(translated, translation);
}

HRESULT EngineBase::TranslateRuns(IFormatRunList* list, IFormatRunList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!list) return E_POINTER;
  FormattedText source;
  ReadRunList(list, source.text, source.runs);
  unknownWords_.clear();
  tally_.Given();
  if (givenUp_) {
    tally_.Kept(source.text, "the engine was given up earlier");
    return E_FAIL;
  }
  FormattedText translated;
  failed_ = false;
  HRESULT status = TranslateFormatted(source, translated);
  if (SUCCEEDED(status)) {
    std::string problem = RefusedAnswer(translated.text, source.text);
    // An answer is held to the tree only where the runs sent keep it over their own text.
    if (problem.empty()) {
      problem = CheckRunTree(source.runs, source.text.size(), source.runs).empty()
                    ? CheckRunTree(source.runs, translated.text.size(), translated.runs)
                    : CheckRunsInText(source.runs, translated.text.size(), translated.runs);
    }
    if (!problem.empty()) status = Fail(E_FAIL, Named(problem));
  }
  if (!Settle(status, source.text)) return status;
  // A text that failed alone is answered with itself, so that the page goes on.
  const FormattedText& answer = SUCCEEDED(status) ? translated : source;
  ComPtr<RunList> made = RunList::Make(answer.text, answer.runs);
  if (!made) return E_OUTOFMEMORY;
  *result = made.Detach();
  return S_OK;
}

HRESULT EngineBase::CreateRunList(IFormatRunList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  ComPtr<RunList> created = RunList::Make();
  if (!created) return E_OUTOFMEMORY;
  *list = created.Detach();
  return S_OK;
}

}  // namespace engines
