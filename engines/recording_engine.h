// RecordingEngine: an engine that translates nothing. It hands every request to a listener and
// answers it with its own source (a formatted text with the runs sent), so that a job run with
// it leaves the page as it was and tells, in order, every text the real job will send.
//
//   auto recorder = RecordingEngine::Make([&](const FormattedText& text, bool formatted) { ... });
//
// Ownership: the listener is kept; the engine is used from one thread.
#pragma once

#include <functional>

#include "engines/engine_base.h"
#include "engines/engine_object.h"

namespace engines {

class RecordingEngine final : public EngineObject<RecordingEngine> {
 public:
  using Listener = std::function<void(const FormattedText& source, bool formatted)>;
  explicit RecordingEngine(Listener listener) : listener_(std::move(listener)) {}
  static ComPtr<RecordingEngine> Make(Listener listener) { return MakeEngine<RecordingEngine>(std::move(listener)); }

  int Requests() const { return requests_; }

  HRESULT TranslateString(BSTR text, BSTR* translation) override {
    if (!translation) return E_POINTER;
    *translation = nullptr;
    if (!text) return S_OK;
    ++requests_;
    FormattedText source{std::u16string(text, SysStringLen(text)), {}};
    listener_(source, false);
    return GiveBstr(source.text, translation);
  }
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!list) return E_POINTER;
    ++requests_;
    FormattedText source;
    ReadRunList(list, source.text, source.runs);
    listener_(source, true);
    ComPtr<RunList> answer = RunList::Make(source.text, source.runs);
    if (!answer) return E_OUTOFMEMORY;
    *result = answer.Detach();
    return S_OK;
  }
  HRESULT CreateRunList(IFormatRunList** list) override {
    if (!list) return E_POINTER;
    ComPtr<RunList> made = RunList::Make();
    *list = made.Detach();
    return *list ? S_OK : E_OUTOFMEMORY;
  }

 private:
  Listener listener_;
  int requests_ = 0;
};

}  // namespace engines
