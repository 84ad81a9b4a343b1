#include "engines/engine_base.h"

namespace engines {

HRESULT EngineBase::Fail(HRESULT status, const std::string& message) {
  ++failedCalls_;
  lastError_ = message;
  if (errorListener_) errorListener_(message);
  return status;
}

HRESULT EngineBase::TranslateString(BSTR text, BSTR* translation) {
  if (!translation) return E_POINTER;
  *translation = nullptr;
  if (!text) return S_OK;
  std::u16string_view source(text, SysStringLen(text));
  std::u16string translated;
  HRESULT status = TranslatePlain(source, translated);
  if (FAILED(status)) {
    // Keep the source: the caller ignores the status and would otherwise drop the text.
    *translation = SysAllocStringLen(source.data(), static_cast<UINT>(source.size()));
    return status;
  }
  *translation = SysAllocStringLen(translated.data(), static_cast<UINT>(translated.size()));
  return *translation ? S_OK : E_OUTOFMEMORY;
}

std::string CheckResultRuns(const FormattedText& result, size_t runsSent) {
  if (result.runs.size() != runsSent) {
    return "the engine gave " + std::to_string(result.runs.size()) + " result runs for " + std::to_string(runsSent) +
           " runs sent";
  }
  const int64_t textLength = static_cast<int64_t>(result.text.size());
  for (size_t d = 0; d < result.runs.size(); ++d) {
    const RunValues& run = result.runs[d];
    const int64_t end = static_cast<int64_t>(run.start) + run.length;
    if (run.start < 0 || run.length < 0 || end > textLength) {
      return "result run " + std::to_string(d) + " (start " + std::to_string(run.start) + ", length " +
             std::to_string(run.length) + ") does not fit a translation of " + std::to_string(textLength) +
             " characters";
    }
  }
  return {};
}

HRESULT EngineBase::TranslateRuns(IFormatRunList* list, IFormatRunList** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!list) return E_POINTER;
  FormattedText source;
  ReadRunList(list, source.text, source.runs);
  FormattedText translated;
  HRESULT status = TranslateFormatted(source, translated);
  if (FAILED(status)) return status;
  if (std::string problem = CheckResultRuns(translated, source.runs.size()); !problem.empty()) {
    return Fail(E_FAIL, problem);
  }
  ComPtr<RunList> answer = RunList::Make(translated.text, translated.runs);
  if (!answer) return E_OUTOFMEMORY;
  *result = answer.Detach();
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
