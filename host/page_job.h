// The page job: one page through the component, the same whether the page is one of a run of
// pages in this process or a site's page in a worker of its own. Both open and plan their
// pages first (all of them at once in one process, its own page with its frames in a worker);
// then, page by page, the job takes the run lock (the refusal check: a live run of ours, a
// dead one's Busy cleared), starts the prefetch beside the run, calls TranslateAll2 through a
// tally of the texts, explains a refusal, saves the page whole or not at all, flushes the
// memory's new answers and gives how it ended (PageEnd), which the single run shows and a worker
// tells its run (host/worker_messages.h).
//
//   PageJob job;
//   if (!job.Start(setup, error, status)) ...
//   job.WriteRunSettings(quick, extensions, error);
//   PageEnd end = job.Run(plan, page, report);
//
// Ownership: the job holds the session (engine, memory, object), the prefetcher, the tally, the
// stop watcher and the connection of the progress events; `report` is borrowed for the call.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engines/engine_choice.h"
#include "host/counting_engine.h"
#include "host/extension_settings.h"
#include "host/memory_choice.h"
#include "host/output_plan.h"
#include "host/prefetch.h"
#include "host/progress_connection.h"
#include "host/session.h"
#include "host/stop_watcher.h"
#include "host/stream_options.h"
#include "host/worker_messages.h"
#include "html/page_io.h"
#include "platform/com_object.h"

namespace host {

// TranslateAll2 gives S_FALSE when it ran the page, and S_OK when the host settings turned it
// down (host/run_refusal.h).
inline constexpr HRESULT kWholePageRan = S_FALSE;
inline constexpr HRESULT kWholePageTurnedDown = S_OK;

// Where a page's progress goes while it runs.
class PageReport {
 public:
  virtual ~PageReport() = default;
  virtual void Status(int percent, int phase) = 0;
};

// The component's ChangeStatus events, handed to the report of the page under way.
class JobStatusSink final : public ComObject<JobStatusSink, IDispatch> {
 public:
  void SetReport(PageReport* report) { report_ = report; }
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;
  void* QueryExtraInterface(REFIID riid);

 private:
  PageReport* report_ = nullptr;
};

struct JobSetup {
  std::string engine;
  engines::EngineSettings engineSettings;
  MemoryChoice memory;
  long long memoryRunStart = -1;  // a site's worker: where the run's entries begin (else: when opened)
  StreamOptions stream;
  bool quiet = false;
  StopWatcher::Notes stopNotes = StopWatcher::Notes::Said;
};

class PageJob {
 public:
  PageJob() = default;
  ~PageJob();
  PageJob(const PageJob&) = delete;
  PageJob& operator=(const PageJob&) = delete;

  // The engine, the memory, the component object, the prefetcher, the tally in front of the
  // engine, Ctrl-C and the progress events. False with the exit status to give and a message
  // (empty when it was said already).
  bool Start(const JobSetup& setup, std::string& error, int& status);
  // QuickMode for the mode (written only when it changes, so that a registry that may not be
  // written but already holds the mode serves the run) and the extensions' settings.
  bool WriteRunSettings(bool quick, const ExtensionChoice& extensions, std::string& error);

  // One page, planned: `reopen` says how the prefetch opens it again for its copy, `memoryName`
  // the page's name among the memory's uses (host/memory_exchange.h: PageKey; empty: none).
  PageEnd Run(const PagePlan& plan, const html::OpenedPage& page, const html::LoadOptions& reopen,
              const std::string& memoryName, PageReport& report);

  Session& JobSession() { return session_; }
  bool StopRequested() const { return watcher_ && watcher_->StopRequested(); }
  // After Start: Ctrl-C's watcher, which a memory watch borrows to end the run.
  StopWatcher& Watcher() { return *watcher_; }

 private:
  TextCounts CountsNow() const;

  // Released in the reverse order: the events, the watcher, the tally, the prefetcher, and the
  // session last.
  Session session_;
  Prefetcher prefetcher_;
  ComPtr<CountingEngine> tally_;
  std::optional<StopWatcher> watcher_;
  ComPtr<JobStatusSink> sink_;
  ProgressConnection events_;
};

}  // namespace host
