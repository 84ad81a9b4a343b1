// TestEngine: a scriptable ITranslationEngine that records every call.
//
//   ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
//   engine->ScriptText(u"Hello", {.translation = u"Bonjour"});          // by the text sent
//   engine->ScriptCall(orvtest::EngineMethod::TranslateRuns, 2,           // the 2nd TranslateRuns
//                      {.status = S_FALSE});
//   component->TranslateAll2(engine->Dispatch(), document.Get());
//   engine->Calls();   // every call in order: method, text, runs sent
//
// Default answers, when nothing is scripted: TranslateString and TranslateRuns give the text
// with ASCII letters upper-cased (lengths kept, so offsets stay valid); TranslateRuns gives one
// result run per run sent, equal to it (a mirror); CreateRunList gives a new engines::RunList;
// the page-setup calls answer S_OK; the reserved methods E_NOTIMPL (and are recorded too).
//
// A script for a call number wins over a script for the text. Call numbers count the calls of
// one method, from 1. Ownership: the engine is reference counted like any COM object; texts and
// lists it hands out belong to the caller, as the contract says.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engines/run_list.h"
#include "outside/engine.h"
#include "platform/com_object.h"

namespace orvtest {

using engines::RunValues;

enum class EngineMethod {
  PageSetupFirst,
  PageSetupSecond,
  PageSetupThird,
  TranslateString,
  TranslateRuns,
  CreateRunList,
  Reserved,
};
const char* MethodName(EngineMethod method);

struct EngineCall {
  EngineMethod method = EngineMethod::Reserved;
  std::u16string text{};          // TranslateString, TranslateRuns: the text sent
  bool textWasNull = false;       // TranslateString: a null BSTR was sent; TranslateRuns: null list
  std::vector<RunValues> runs{};  // TranslateRuns: the runs sent, in list order
  std::vector<LONG> arguments{};  // PageSetupFirst, PageSetupSecond
};

// What one call answers. Unset fields keep the default answer.
struct ScriptedAnswer {
  std::optional<HRESULT> status{};              // the status returned (default S_OK)
  std::optional<std::u16string> translation{};  // the translated text
  // TranslateString: a null translation; TranslateRuns: no result list; CreateRunList: no list.
  bool giveNull = false;
  // TranslateRuns: these result runs instead of the mirror.
  std::optional<std::vector<RunValues>> resultRuns{};
  // TranslateRuns: take the last `dropRuns` result runs away, or add `extraRuns` more (each a
  // copy of run 0), after the above.
  int dropRuns = 0;
  int extraRuns = 0;
};

class TestEngine final : public ComObject<TestEngine, ITranslationEngine> {
 public:
  static ComPtr<TestEngine> Make() { return ComObject::Make(); }

  // Scripts the answer to every call that sends exactly `text`.
  void ScriptText(std::u16string text, ScriptedAnswer answer) { byText_[std::move(text)] = std::move(answer); }
  // Scripts the answer to call number `number` (from 1) of `method`.
  void ScriptCall(EngineMethod method, int number, ScriptedAnswer answer) {
    byCall_[{method, number}] = std::move(answer);
  }
  void FailCall(EngineMethod method, int number, HRESULT status) { ScriptCall(method, number, {.status = status}); }
  // Called after each call has been recorded and before it answers (for example to call
  // StopTranslate on the component from inside the engine).
  void OnCall(std::function<void(const EngineCall&)> hook) { onCall_ = std::move(hook); }

  const std::vector<EngineCall>& Calls() const { return calls_; }
  std::vector<EngineCall> CallsOf(EngineMethod method) const;
  // The texts sent to TranslateString, in order, as UTF-8.
  std::vector<std::string> StringTexts() const;
  void ClearCalls() { calls_.clear(); }

  IDispatch* Dispatch() { return this; }  // borrowed, for pIVet arguments

  // The default translation: ASCII letters upper-cased, everything else as it is.
  static std::u16string DefaultTranslation(std::u16string_view text);

  // ITranslationEngine.
  HRESULT PageSetupSecond(LONG a, LONG b) override;
  HRESULT Reserved2() override { return Reserved(); }
  HRESULT Reserved3() override { return Reserved(); }
  HRESULT Reserved4() override { return Reserved(); }
  HRESULT Reserved5() override { return Reserved(); }
  HRESULT Reserved6() override { return Reserved(); }
  HRESULT TranslateString(BSTR text, BSTR* translation) override;
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override;
  HRESULT CreateRunList(IFormatRunList** list) override;
  HRESULT Reserved10() override { return Reserved(); }
  HRESULT PageSetupFirst(LONG a) override;
  HRESULT Reserved12() override { return Reserved(); }
  HRESULT Reserved13() override { return Reserved(); }
  HRESULT PageSetupThird() override;

 private:
  HRESULT Reserved();
  // Records `call` and gives the answer scripted for it (an empty answer when none).
  ScriptedAnswer Record(EngineCall call);

  std::vector<EngineCall> calls_;
  std::map<std::u16string, ScriptedAnswer> byText_;
  std::map<std::pair<EngineMethod, int>, ScriptedAnswer> byCall_;
  std::map<EngineMethod, int> counts_;
  std::function<void(const EngineCall&)> onCall_;
};

}  // namespace orvtest
