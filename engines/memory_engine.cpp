#include "engines/memory_engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace engines {

std::optional<MemoryAnswer> MemoryEngine::Look(bool formatted, const std::u16string& text,
                                               const std::vector<RunValues>& runs) {
  return memory_.FindFirst({{reviewedKey_, formatted, text, runs}, {engineKey_, formatted, text, runs}});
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

namespace {

// FNV-1a over a file's bytes, for a program small enough to read: an edited program is another
// engine. Empty when the file cannot be read or is too large to read cheaply.
std::string ContentIdentity(const std::string& path) {
  constexpr std::uintmax_t kLargest = 4 << 20;
  std::error_code failed;
  if (std::filesystem::file_size(path, failed) > kLargest || failed) return {};
  std::ifstream in(path, std::ios::binary);
  std::uint64_t hash = 1469598103934665603ull;
  for (char c; in.get(c);) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[24];
  std::snprintf(text, sizeof text, "#%016llx", static_cast<unsigned long long>(hash));
  return in.bad() ? std::string() : text;
}

// A command line with each word that names a program or a path in that file's place: its real
// path (a path made absolute even before its file exists, so that a log the engine makes names it
// the same way on every run), and for a program its content too. So the same words run in another
// folder, or after the program changed, are another engine.
std::string CommandIdentity(std::string_view command) {
  namespace fs = std::filesystem;
  std::string identity;
  for (size_t begin = 0; begin < command.size();) {
    const size_t end = std::min(command.find_first_of(" \t\n", begin), command.size());
    if (end == begin) {
      identity += command[begin++];
      continue;
    }
    const std::string word(command.substr(begin, end - begin));
    begin = end;
    std::error_code failed;
    const bool path = word.find('/') != std::string::npos;
    const bool program = fs::is_regular_file(word, failed) && access(word.c_str(), X_OK) == 0;
    if (!path && !program) {
      identity += word;
      continue;
    }
    fs::path real = fs::weakly_canonical(fs::absolute(word, failed), failed);
    if (failed) real = fs::path(word);
    identity += real.string();
    if (program) identity += ContentIdentity(real.string());
  }
  return identity;
}

}  // namespace

std::string EngineIdentity(std::string_view choice) {
  const size_t colon = choice.find(':');
  std::string_view kind = choice.substr(0, colon);
  if (kind == "command" && colon != std::string_view::npos) {
    return "command:" + CommandIdentity(choice.substr(colon + 1));
  }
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
