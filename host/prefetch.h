// The prefetch: before a page is translated, the same job runs on a copy of it with an engine
// that records every request and answers it with its source, so the copy stays as it was. Each
// request the memory cannot answer is sent to the real engine at once, many in flight, spread
// over --engine-procs copies of its program; the real job then finds the answers waiting (or
// in flight, and waits for them), and asks the engine only for what the prefetch did not see.
//
// A page whose first requests the memory all knows is left to the real job after them (a rerun
// of an unchanged page then costs no second job). Only engines that talk to a program stream (apertium, command). A stream needs a memory for
// the answers the real job takes from it: without a memory file, one lives in the process.
#pragma once

#include <string>

#include "component/orv_interfaces.h"
#include "engines/recording_engine.h"
#include "engines/streaming_engine.h"
#include "host/stream_options.h"
#include "host/session.h"
#include "host/stop_watcher.h"
#include "html/page_io.h"

namespace host {

class Prefetcher {
 public:
  // Call after the memory is set up and the object made. Does nothing for an engine that does
  // not stream or when the options say no; false with a message when streaming cannot start.
  bool Start(Session& session, const StreamOptions& options, const std::string& engineChoice, std::string& error);
  bool Active() const { return streaming_ != nullptr; }
  // Runs the recording job on a copy of `page` (opened again from `name`). False when a stop was
  // asked for meanwhile: the real job must not run.
  bool Run(const std::string& name, const html::OpenedPage& page, const html::LoadOptions& options,
           StopWatcher& watcher);
  // "prefetch: N of M engine requests were sent ahead (P%)".
  void Report() const;

 private:
  Session* session_ = nullptr;
  engines::StreamingEngine* streaming_ = nullptr;
  ComPtr<IOrvHTMLParserObj> object_;  // a second component object, without progress events
  ComPtr<engines::RecordingEngine> recorder_;
  // Of the current page: requests recorded, and those the memory did not know.
  static constexpr int kAllRememberedAfter = 64;
  int recorded_ = 0;
  int foreseen_ = 0;
};

}  // namespace host
