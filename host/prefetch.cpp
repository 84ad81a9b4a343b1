#include "host/prefetch.h"

#include <set>

#include "host/commands.h"
#include "host/component_loader.h"
#include "host/host_settings.h"

namespace host {

bool Prefetcher::Start(Session& session, const StreamOptions& options, const std::string& engineChoice,
                       std::string& error) {
  session_ = &session;
  auto* streaming = dynamic_cast<engines::StreamingEngine*>(session.Engine());
  if (!streaming || options.prefetch == StreamOptions::Prefetch::Off) return true;
  if (options.prefetch == StreamOptions::Prefetch::Default && engineChoice.starts_with("command:")) return true;
  if (!session.Memory() && !session.UseMemory("", engineChoice, error)) return false;
  std::string notice;
  object_ = CreateParserObject(notice, error);
  if (!object_) return false;
  if (!streaming->StartStreaming(options.copies, error)) return false;
  engines::MemoryEngine* memory = session.Memory();
  recorder_ = engines::RecordingEngine::Make([this, streaming, memory](const engines::FormattedText& source, bool formatted) {
    ++recorded_;
    if (!memory->Remembers(formatted, source.text, source.runs)) {
      ++foreseen_;
      streaming->Foresee(source, formatted);
    } else if (foreseen_ == 0 && recorded_ == kAllRememberedAfter) {
      // A page the memory knows so far is most likely one translated before: the rest of the
      // prefetch would cost a job's time to send nothing, and what is new goes live.
      object_->StopTranslate();
    }
  });
  streaming_ = streaming;
  return true;
}

bool Prefetcher::Run(const std::string& name, const html::OpenedPage& page, const html::LoadOptions& options,
                     StopWatcher& watcher) {
  if (!streaming_) return true;
  // A run the host settings turn away is left to the real job, which says why; the prefetch
  // must not use up a one-time Context either.
  std::string ignored;
  auto number = [&](const char* setting) {
    auto value = ReadSetting(*FindSetting(setting), ignored);
    return value ? LeadingNumber(*value) : 0;
  };
  if (number("Busy") == 1 || (number("Context") == 1 && number("PopUpWnd") == 0)) return true;

  html::LoadOptions copyOptions = options;
  copyOptions.openedBefore = nullptr;
  std::set<std::string> frames;
  for (const html::OpenedDocument& document : page.documents) frames.insert(document.location);
  copyOptions.openFrame = [&frames](const std::string& path) { return frames.count(path) != 0; };
  html::OpenResult copy =
      name == "-" ? html::OpenPageBytes(html::SerializeDocument(page.top.Get()),
                                        page.documents.empty() ? "stdin.html" : page.documents.front().location,
                                        copyOptions)
                  : html::OpenPageFile(name, copyOptions);
  if (!copy.ok) return true;  // the real job asks as it goes
  recorded_ = foreseen_ = 0;
  watcher.SetTarget(object_.Get());
  object_->TranslateAll2(recorder_.Get(), copy.page.top.Get());
  watcher.SetTarget(session_->Object());
  return !watcher.StopRequested();
}

void Prefetcher::Report() const {
  if (!streaming_) return;
  engines::StreamCounts counts = streaming_->Streamed();
  const int asked = counts.servedAhead + counts.sentLive;
  if (asked == 0) return;
  const int percent = static_cast<int>(100.0 * counts.servedAhead / asked);
  PrintError("prefetch: " + std::to_string(counts.servedAhead) + " of " + std::to_string(asked) +
             " engine requests were answered from the stream sent ahead (" + std::to_string(percent) + "%)");
}

}  // namespace host
