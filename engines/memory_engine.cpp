#include "engines/memory_engine.h"

namespace engines {

std::optional<MemoryAnswer> MemoryEngine::Look(bool formatted, const std::u16string& text,
                                               const std::vector<RunValues>& runs) {
  if (std::optional<MemoryAnswer> reviewed = memory_.Find({reviewedKey_, formatted, text, runs})) return reviewed;
  return memory_.Find({engineKey_, formatted, text, runs});
}

void MemoryEngine::NoteAsked(const MemoryKey& key) {
  std::u16string seen = key.formatted ? u"1" : u"0";
  seen += Utf8ToUtf16(RunsText(key.runs));
  seen += u'\x1f';
  seen += key.text;
  if (askedTexts_.insert(std::move(seen)).second) asked_.push_back(key);
}

HRESULT MemoryEngine::TranslateString(BSTR text, BSTR* translation) {
  if (!translation) return E_POINTER;
  *translation = nullptr;
  if (!text) return S_OK;
  MemoryKey key{engineKey_, false, std::u16string(text, SysStringLen(text)), {}};
  NoteAsked(key);
  if (std::optional<MemoryAnswer> answer = Look(false, key.text, key.runs)) {
    ++served_;
    if (answer->earlierRun) ++remembered_;
    return GiveBstr(answer->text, translation);
  }
  ++sent_;
  const int failuresBefore = engine_->FailedCalls();
  HRESULT status = engine_->TranslateString(text, translation);
  if (SUCCEEDED(status) && *translation && engine_->FailedCalls() == failuresBefore) {
    memory_.Remember(key, {std::u16string(*translation, SysStringLen(*translation)), {}}, engine_->UnknownWords());
  }
  return status;
}

HRESULT MemoryEngine::TranslateRuns(IFormatRunList* list, IFormatRunList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!list) return E_POINTER;
  MemoryKey key{engineKey_, true, {}, {}};
  ReadRunList(list, key.text, key.runs);
  NoteAsked(key);
  if (std::optional<MemoryAnswer> answer = Look(true, key.text, key.runs)) {
    ++served_;
    if (answer->earlierRun) ++remembered_;
    ComPtr<RunList> made = RunList::Make(answer->text, answer->runs);
    if (!made) return E_OUTOFMEMORY;
    *result = made.Detach();
    return S_OK;
  }
  ++sent_;
  const int failuresBefore = engine_->FailedCalls();
  HRESULT status = engine_->TranslateRuns(list, result);
  if (status == S_OK && *result && engine_->FailedCalls() == failuresBefore) {
    MemoryAnswer answer;
    ReadRunList(*result, answer.text, answer.runs);
    if (answer.runs.size() == key.runs.size()) memory_.Remember(key, answer, engine_->UnknownWords());
  }
  return status;
}

std::string LanguagesIdentity(std::string_view from, std::string_view to) {
  if (from.empty() && to.empty()) return {};
  return " from=" + std::string(from) + " to=" + std::string(to);
}

std::string AnswersKey(std::string_view choice, const EngineSettings& settings) {
  return EngineIdentity(choice) + LanguagesIdentity(settings.sourceLanguage, settings.targetLanguage) +
         settings.answersIdentity;
}

std::string ReviewedIdentity(std::string_view languages) { return "reviewed" + std::string(languages); }

std::string EngineIdentity(std::string_view choice) {
  const size_t colon = choice.find(':');
  std::string_view kind = choice.substr(0, colon);
  if (kind != "pseudo" || colon == std::string_view::npos) return std::string(choice);
  // Of the pseudo engine's options only the word order changes what it answers.
  std::string_view options = choice.substr(colon + 1);
  for (size_t begin = 0; begin <= options.size();) {
    size_t comma = options.find(',', begin);
    if (options.substr(begin, comma == std::string_view::npos ? options.npos : comma - begin) == "reverse") {
      return "pseudo:reverse";
    }
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  return "pseudo";
}

}  // namespace engines
