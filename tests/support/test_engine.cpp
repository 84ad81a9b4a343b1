/*
 * Plays a translation engine whose answers a test can script. Each interface method packs its
 * arguments into an EngineCall and passes it to Record, which numbers it, picks the scripted
 * answer, stores the call and runs the hook. The method then fills its output from that answer,
 * using its default for each unset field. Output and status are independent: a scripted failure
 * status still comes with a translation or list unless giveNull is set.
 */
#include "tests/support/test_engine.h"

namespace orvtest {

const char* MethodName(EngineMethod method) {
  switch (method) {
    case EngineMethod::PageSetupFirst:
      return "PageSetupFirst";
    case EngineMethod::PageSetupSecond:
      return "PageSetupSecond";
    case EngineMethod::PageSetupThird:
      return "PageSetupThird";
    case EngineMethod::TranslateString:
      return "TranslateString";
    case EngineMethod::TranslateRuns:
      return "TranslateRuns";
    case EngineMethod::CreateRunList:
      return "CreateRunList";
    case EngineMethod::Reserved:
      return "Reserved";
  }
  return "?";
}

std::vector<EngineCall> TestEngine::CallsOf(EngineMethod method) const {
  std::vector<EngineCall> selected;
  for (const EngineCall& call : calls_) {
    if (call.method == method) selected.push_back(call);
  }
  return selected;
}

std::vector<std::string> TestEngine::StringTexts() const {
  std::vector<std::string> texts;
  for (const EngineCall& call : calls_) {
    if (call.method == EngineMethod::TranslateString) texts.push_back(Utf16ToUtf8(call.text));
  }
  return texts;
}

std::u16string TestEngine::DefaultTranslation(std::u16string_view text) {
  std::u16string translated(text);
  for (char16_t& unit : translated) {
    // Changes one unit into one unit, so run offsets into the source still fit: "aé1" becomes
    // "Aé1".
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return translated;
}

ScriptedAnswer TestEngine::Record(EngineCall call) {
  // The counts outlive ClearCalls: after two TranslateRuns calls and a ClearCalls, the next one is
  // still number 3.
  int number = ++counts_[call.method];
  ScriptedAnswer answer;
  if (auto found = byCall_.find({call.method, number}); found != byCall_.end()) {
    answer = found->second;
  } else if (call.method == EngineMethod::TranslateString || call.method == EngineMethod::TranslateRuns) {
    // Only the two methods that send text look here; the others have an empty text and would
    // otherwise match a script for the empty string.
    if (auto byText = byText_.find(call.text); byText != byText_.end()) answer = byText->second;
  }
  calls_.push_back(std::move(call));
  if (onCall_) {
    // A nested call can make calls_ reallocate, so the hook must not hold a reference into it. The
    // answer is already chosen, so scripts the hook adds affect later calls only.
    EngineCall copy = calls_.back();  // the hook may record further calls
    onCall_(copy);
  }
  return answer;
}

HRESULT TestEngine::Reserved() {
  // The reserved methods share one counter: Reserved2 followed by Reserved5 are calls 1 and 2 of
  // EngineMethod::Reserved.
  ScriptedAnswer answer = Record({.method = EngineMethod::Reserved});
  return answer.status.value_or(E_NOTIMPL);
}

HRESULT TestEngine::PageSetupFirst(LONG a) {
  return Record({.method = EngineMethod::PageSetupFirst, .arguments = {a}}).status.value_or(S_OK);
}

HRESULT TestEngine::PageSetupSecond(LONG a, LONG b) {
  return Record({.method = EngineMethod::PageSetupSecond, .arguments = {a, b}}).status.value_or(S_OK);
}

HRESULT TestEngine::PageSetupThird() { return Record({.method = EngineMethod::PageSetupThird}).status.value_or(S_OK); }

HRESULT TestEngine::TranslateString(BSTR text, BSTR* translation) {
  EngineCall call{.method = EngineMethod::TranslateString, .textWasNull = text == nullptr};
  if (text) call.text.assign(text, SysStringLen(text));
  // Copied before the call is moved into Record, because the default translation still needs the
  // text.
  std::u16string source = call.text;
  ScriptedAnswer answer = Record(std::move(call));
  // Checked after Record, so a call with a null output pointer is still recorded and counted.
  if (!translation) return E_POINTER;
  *translation = nullptr;
  if (!answer.giveNull) {
    std::u16string translated = answer.translation.value_or(DefaultTranslation(source));
    *translation = SysAllocStringLen(translated.data(), static_cast<UINT>(translated.size()));
  }
  return answer.status.value_or(S_OK);
}

HRESULT TestEngine::TranslateRuns(IFormatRunList* list, IFormatRunList** result) {
  EngineCall call{.method = EngineMethod::TranslateRuns, .textWasNull = list == nullptr};
  if (list) engines::ReadRunList(list, call.text, call.runs);
  std::u16string source = call.text;
  std::vector<RunValues> runs = call.runs;
  ScriptedAnswer answer = Record(std::move(call));
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!answer.giveNull) {
    std::vector<RunValues> resultRuns = answer.resultRuns.value_or(runs);
    for (int i = 0; i < answer.dropRuns && !resultRuns.empty(); ++i) resultRuns.pop_back();
    // With two runs sent, dropRuns 1 and extraRuns 2, one run is left and two copies of it follow,
    // three in all. If none is left, the first extra is a default RunValues and the rest copy
    // that.
    for (int i = 0; i < answer.extraRuns; ++i) resultRuns.push_back(resultRuns.empty() ? RunValues{} : resultRuns[0]);
    ComPtr<engines::RunList> answerList =
        engines::RunList::Make(answer.translation.value_or(DefaultTranslation(source)), resultRuns);
    // Detach hands the reference to the caller; if no list could be made, the result stays null
    // while the status is unchanged.
    if (answerList) *result = answerList.Detach();
  }
  return answer.status.value_or(S_OK);
}

HRESULT TestEngine::CreateRunList(IFormatRunList** list) {
  ScriptedAnswer answer = Record({.method = EngineMethod::CreateRunList});
  if (!list) return E_POINTER;
  *list = nullptr;
  if (!answer.giveNull) {
    ComPtr<engines::RunList> created = engines::RunList::Make();
    if (created) *list = created.Detach();
  }
  return answer.status.value_or(S_OK);
}

}  // namespace orvtest
