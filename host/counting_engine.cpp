/*
 * Tallies source words and engine calls on their way through: a translating call is counted first,
 * then forwarded, and its status is looked at before it goes back to the caller. A text whose call
 * fails is therefore in both the sent and the failed counts.
 */
#include "host/counting_engine.h"

#include "platform/ascii.h"
#include "platform/bstr.h"

namespace host {

// "well-known fact - 2" gives 3: a hyphen does not end a word, the lone dash holds nothing wordy,
// and `counted` lets each run count once.
long CountWords(std::u16string_view text) {
  long words = 0;
  bool inWord = false;
  bool counted = false;
  for (char16_t c : text) {
    bool blank = c <= u' ' || c == u'\u00A0' || c == u'\u2009' || c == u'\u3000';
    if (blank) {
      inWord = false;
      continue;
    }
    if (!inWord) counted = false;
    inWord = true;
    bool wordy = IsAsciiAlnum(c) || c >= 0xC0;
    if (wordy && !counted) {
      ++words;
      counted = true;
    }
  }
  return words;
}

HRESULT CountingEngine::TranslateString(BSTR text, BSTR* translation) {
  if (text) {
    ++counts_.sent;
    counts_.words += CountWords(std::u16string_view(text, SysStringLen(text)));
  }
  HRESULT status = engine_->TranslateString(text, translation);
  if (FAILED(status)) ++counts_.failed;
  return status;
}

HRESULT CountingEngine::TranslateRuns(IFormatRunList* list, IFormatRunList** result) {
  if (list) {
    BSTR text = nullptr;
    if (SUCCEEDED(list->get_Text(&text)) && text) {
      counts_.words += CountWords(std::u16string_view(text, SysStringLen(text)));
      SysFreeString(text);
    }
    ++counts_.sent;
  }
  HRESULT status = engine_->TranslateRuns(list, result);
  // Stricter than TranslateString: a success code other than S_OK counts as failed here too.
  if (status != S_OK) ++counts_.failed;
  return status;
}

HRESULT CountingEngine::CreateRunList(IFormatRunList** list) { return engine_->CreateRunList(list); }
HRESULT CountingEngine::PageSetupFirst(LONG value) { return engine_->PageSetupFirst(value); }
HRESULT CountingEngine::PageSetupSecond(LONG a, LONG b) { return engine_->PageSetupSecond(a, b); }
HRESULT CountingEngine::PageSetupThird() { return engine_->PageSetupThird(); }

}  // namespace host
