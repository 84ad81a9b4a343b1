#include "host/prefetch.h"

#include <set>

#include "host/component_loader.h"
#include "host/run_refusal.h"
#include "platform/com_runtime.h"

namespace host {

bool Prefetcher::Start(Session& session, const StreamOptions& options, const std::string& engineChoice,
                       std::string& error) {
  session_ = &session;
  auto* streaming = dynamic_cast<engines::StreamingEngine*>(session.Engine());
  if (!streaming || options.prefetch == StreamOptions::Prefetch::Off) return true;
  if (options.prefetch == StreamOptions::Prefetch::Default && engineChoice.starts_with("command:")) return true;
  if (!session.Memory() && !session.UseMemory("", engineChoice, error)) return false;
  std::string notice;
  object_ = LoadParserObject(notice, error);
  if (!object_) return false;
  if (!streaming->StartStreaming(options.copies, error)) return false;
  engines::MemoryEngine* memory = session.Memory();
  // Called on the prefetch's thread, which alone uses object_ while it runs.
  recorder_ =
      engines::RecordingEngine::Make([this, streaming, memory](const engines::FormattedText& source, bool formatted) {
        if (abandoned_) {
          object_->StopTranslate();
          return;
        }
        ++recorded_;
        if (!memory->Remembers(formatted, source.text, source.runs)) {
          ++foreseen_;
          streaming->Foresee(source, formatted);
        } else if (foreseen_ == 0 && recorded_ == kAllRememberedAfter) {
          // A page the memory knew before this run, as far as the prefetch got, is most likely one
          // translated before: the rest of the prefetch would cost a job's time to send nothing, and
          // what is new goes live. (What the real job asked for meanwhile the memory knows too, so a
          // page whose real job went to the engine is not one of these.)
          engines::StreamCounts now = streaming->Streamed();
          if (now.sentLive == atBegin_.sentLive && now.sentAhead == atBegin_.sentAhead) {
            abandoned_ = true;
            object_->StopTranslate();
          }
        }
      });
  streaming_ = streaming;
  return true;
}

void Prefetcher::Begin(const std::string& name, const html::OpenedPage& page, const html::LoadOptions& options) {
  End();
  if (!streaming_) return;
  // A run the host settings turn away is left to the real job, which says why; the prefetch
  // must not use up a one-time Context either.
  if (PredictRefusal(ReadSettingsBeforeRun()) != Refusal::None) return;

  html::LoadOptions copyOptions = options;
  copyOptions.openedBefore = nullptr;
  std::set<std::string> frames;
  for (const html::OpenedDocument& document : page.documents) frames.insert(document.location);
  copyOptions.openFrame = [&frames](const std::string& path) { return frames.count(path) != 0; };
  copy_ =
      name == "-"
          ? html::OpenPageBytes(html::SerializeDocument(page.top.Get()),
                                page.documents.empty() ? "stdin.html" : page.documents.front().location, copyOptions)
          // The page's own file: a site's worker knows the page by its name in the site.
          : html::OpenPageFile(page.documents.empty() ? name : page.documents.front().location, copyOptions);
  if (!copy_.ok || copy_.page.documents.empty()) return;  // the real job asks as it goes
  // A whole-page run on an empty page gives the object the run's mode and clears its stop; the
  // documents then go through TranslateFrame, which leaves Busy to the real job's own run.
  html::OpenResult empty = html::OpenPageBytes("<html></html>", copy_.page.documents.front().location, copyOptions);
  if (!empty.ok) return;
  ComPtr<engines::RecordingEngine> idle = engines::RecordingEngine::Make([](const engines::FormattedText&, bool) {});
  if (object_->TranslateAll2(idle.Get(), empty.page.top.Get()) != S_FALSE) return;
  recorded_ = foreseen_ = 0;
  atBegin_ = streaming_->Streamed();
  abandoned_ = false;
  thread_ = std::thread([this] {
    const bool apartment = SUCCEEDED(CoInitialize(nullptr));
    for (const html::OpenedDocument& document : copy_.page.documents) {
      if (abandoned_) break;
      object_->TranslateFrame(recorder_.Get(), document.document.Get(), nullptr);
    }
    if (apartment) CoUninitialize();
  });
}

void Prefetcher::End() {
  if (!thread_.joinable()) return;
  abandoned_ = true;
  thread_.join();
  copy_ = {};
}

Prefetcher::Counts Prefetcher::Streamed() const {
  if (!streaming_) return {};
  const engines::StreamCounts counts = streaming_->Streamed();
  return {counts.servedAhead, static_cast<long>(counts.servedAhead) + counts.sentLive};
}

}  // namespace host
