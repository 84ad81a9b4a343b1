// The prefetch: while a page is translated, the same job runs on a copy of it with an engine
// that records every request and answers it with its source, so the copy stays as it was. Each
// request the memory cannot answer is sent to the real engine at once, many in flight, spread
// over --engine-procs copies of its program. The prefetch runs on a thread of its own with a
// component object of its own; it needs no answer, so it soon runs ahead of the real job, which
// finds its answers waiting (or in flight, and waits for them) and asks the engine itself only
// for what the prefetch has not yet seen (sent once either way).
//
// A page whose first requests the memory all knows is left to the real job after them (a rerun
// of an unchanged page then costs no second job). Only engines that talk to a program stream (apertium, command). A
// stream needs a memory for the answers the real job takes from it: without a memory file, one lives in the process.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "engines/recording_engine.h"
#include "engines/streaming_engine.h"
#include "host/session.h"
#include "host/stop_watcher.h"
#include "host/stream_options.h"
#include "html/page_io.h"
#include "outside/component.h"

namespace host {

class Prefetcher {
 public:
  // Call after the memory is set up and the object made. Does nothing for an engine that does
  // not stream or when the options say no; false with a message when streaming cannot start.
  bool Start(Session& session, const StreamOptions& options, const std::string& engineChoice, std::string& error);
  bool Active() const { return streaming_ != nullptr; }
  // Starts the recording job on a copy of `page` (opened again from `name`), on a thread of its
  // own, so that it runs beside the real job; End waits for it (and cuts it short: what it has
  // not yet sent the real job asks for itself).
  void Begin(const std::string& name, const html::OpenedPage& page, const html::LoadOptions& options);
  void End();
  ~Prefetcher() { End(); }
  // Of the engine's calls so far: those answered by a request sent ahead, and all it was asked.
  struct Counts {
    long servedAhead = 0;
    long asked = 0;
  };
  Counts Streamed() const;

 private:
  Session* session_ = nullptr;
  engines::StreamingEngine* streaming_ = nullptr;
  ComPtr<IOrvHTMLParserObj> object_;  // a second component object, without progress events
  ComPtr<engines::RecordingEngine> recorder_;
  std::thread thread_;
  html::OpenResult copy_;               // the page the prefetch works on
  std::atomic<bool> abandoned_{false};  // End came: stop at the next request
  // Of the current page: requests recorded, and those the memory did not know.
  static constexpr int kAllRememberedAfter = 64;
  int recorded_ = 0;
  int foreseen_ = 0;
  engines::StreamCounts atBegin_;  // the stream's counts when the page's prefetch began
};

}  // namespace host
