/*
 * Runs opened and planned pages one at a time through the component's object and tells how each
 * ended. Start builds the chain of engine, memory, object, prefetcher, tally and watcher, and has
 * to succeed before Run, which uses these without checking them. Run holds the run lock around
 * TranslateAll2, which gets the tally as its engine, and saves the page and flushes the memory
 * afterwards. Meanwhile progress comes back from the object through JobStatusSink to the
 * PageReport of the page under way.
 */
#include "host/page_job.h"

#include <mutex>

#include "host/commands.h"
#include "host/exit_status.h"
#include "host/known_settings.h"
#include "host/memory_use.h"
#include "host/page_places.h"
#include "host/run_lock.h"
#include "host/run_refusal.h"
#include "host/run_summary.h"

namespace host {

HRESULT JobStatusSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (id != DISPID_ChangeStatus || !params || params->cArgs != 2 || !params->rgvarg) return DISP_E_MEMBERNOTFOUND;
  Variant percent, phase;
  // IDispatch passes arguments last first, so the percentage, the first argument, is at index 1
  // and the phase at index 0.
  if (FAILED(VariantChangeType(percent.Get(), &params->rgvarg[1], 0, VT_I4)) ||
      FAILED(VariantChangeType(phase.Get(), &params->rgvarg[0], 0, VT_I4))) {
    return DISP_E_TYPEMISMATCH;
  }
  // Between pages there is no report; an event that comes then is accepted and dropped.
  if (report_) report_->Status(percent.Get()->lVal, phase.Get()->lVal);
  return S_OK;
}

// The event interface is a dispinterface, so this object's own IDispatch serves it and its calls
// arrive in Invoke.
void* JobStatusSink::QueryExtraInterface(REFIID riid) {
  return riid == DIID__IOrvHTMLParserObjEvents ? static_cast<IDispatch*>(this) : nullptr;
}

// Runs while all members still live: the events stop before the sink goes, and the watcher lets go
// of the object before the session does. The watcher is missing when Start failed early.
PageJob::~PageJob() {
  events_.Disconnect();
  if (watcher_) watcher_->SetTarget(nullptr);
}

bool PageJob::Start(const JobSetup& setup, std::string& error, int& status) {
  status = kExitTranslated;
  if (!session_.MakeEngine(setup.engine, setup.engineSettings, error, status)) return false;
  if (!StartMemory(session_, setup.memory, setup.engine, setup.quiet, status)) return false;
  if (setup.memoryRunStart >= 0) session_.SetMemoryRunStart(setup.memoryRunStart);
  if (!session_.MakeObject(setup.quiet, error)) {
    status = kExitComponentError;
    return false;
  }
  // Before the engine is handed out: streaming may put a memory of the process in front of it.
  if (!prefetcher_.Start(session_, setup.stream, setup.engine, error)) {
    status = kExitEngine;
    return false;
  }
  ComPtr<ITranslationEngine> front;
  if (!ComPtr<IDispatch>(session_.EngineDispatch()).As(front)) {
    error = "the engine answers no ITranslationEngine";
    status = kExitEngine;
    return false;
  }
  // Wraps the engine the session gives out after the prefetcher has started, so the tally stands
  // in front of a memory that streaming put there.
  tally_ = CountingEngine::Make(front.Get());
  sink_ = JobStatusSink::Make();
  if (!tally_ || !sink_) {
    error = "out of memory";
    status = kExitInputOutput;
    return false;
  }
  watcher_.emplace(setup.stopNotes);
  watcher_->SetTarget(session_.Object());
  // An object without the events still translates; the run shows no progress then.
  if (!events_.Connect(session_.Object(), sink_->Unknown()) && !setup.quiet) {
    PrintError("warning: cannot follow the component's progress events");
  }
  return true;
}

bool PageJob::WriteRunSettings(bool quick, const ExtensionChoice& extensions, std::string& error) {
  const std::string quickMode = quick ? "1" : "0";
  std::string readError;
  auto storedMode = ReadSetting(*FindSetting(kSettingQuickMode), readError);
  // Compared as numbers, so a stored "5" already serves the quick mode and is left alone. A mode
  // that cannot be read is written.
  if ((!storedMode || (SettingNumber(*storedMode) != 0) != quick) &&
      !WriteSetting(*FindSetting(kSettingQuickMode), quickMode, error)) {
    error += "\n(the run needs QuickMode " + quickMode + " for --mode " + (quick ? "quick" : "structured") + ")";
    return false;
  }
  return WriteExtensionSettings(extensions, error);
}

// These are totals since the job started, not those of one page; Run takes the difference of two
// readings.
TextCounts PageJob::CountsNow() const {
  TextCounts counts = tally_->Counts();
  if (const engines::MemoryEngine* memory = session_.Memory()) {
    counts.served = memory->Served();
    counts.remembered = memory->Remembered();
    counts.sent = memory->Sent();
  }
  // A formatted text that failed alone is answered with its source and S_OK, so only the
  // engine knows every text it kept.
  counts.failed = session_.Engine()->Tally().TextsKept();
  const Prefetcher::Counts streamed = prefetcher_.Streamed();
  counts.asked = streamed.asked;
  counts.servedAhead = streamed.servedAhead;
  return counts;
}

PageEnd PageJob::Run(const PagePlan& plan, const html::OpenedPage& page, const html::LoadOptions& reopen,
                     const std::string& memoryName, PageReport& report) {
  PageEnd end;
  const TextCounts before = CountsNow();
  // Each way out below goes through this, except that it leaves `reason` and `refusal` to the
  // caller. With 120 texts asked before the page and 150 now, the page's count is 30.
  auto ended = [&](PageOutcome outcome, int status) {
    end.outcome = outcome;
    end.status = status;
    end.counts = SubtractCounts(CountsNow(), before);
    return end;
  };
  // The refusal check: the run lock beside the registry keeps two runs of ours from both
  // passing the component's Busy test, and tells a dead run's Busy from someone else's.
  watcher_->StartPage(plan.name);
  RunLock lock;
  const RunStart start = TakeRunLock(lock);
  if (start.taken == RunLock::Taken::NotAFile) {
    end.reason = "not translated: " + NotAFileProblem();
    return ended(PageOutcome::Failed, kExitInputOutput);
  }
  if (start.refusal == Refusal::RunUnderWay) {
    end.refusal = start.refusal;
    end.holder = lock.OtherProcess();
    return ended(PageOutcome::Refused, kExitRefused);
  }
  // Busy counts as this run's own unless it already stood at 1 before the run began.
  watcher_->SetRunHoldsBusy(!start.before.busy || SettingNumber(*start.before.busy) != 1);
  // Where the page's texts stand is read before the job changes them.
  std::optional<PagePlaces> places;
  if (session_.Memory()) places.emplace(page);

  sink_->SetReport(&report);
  prefetcher_.Begin(plan.name, page, reopen);
  ComPtr<IDispatch> engine(static_cast<IDispatch*>(tally_.Get()));
  const HRESULT ran = session_.Object()->TranslateAll2(engine.Get(), page.top.Get());
  // The prefetch ends before the sink forgets the report, which is borrowed and may not outlive
  // this call. The lock goes last, once the watcher knows that the run no longer holds Busy.
  prefetcher_.End();
  sink_->SetReport(nullptr);
  watcher_->SetRunHoldsBusy(false);
  lock.Release();

  // Asked before the result is looked at: a stopped page ends as stopped whatever the component
  // answered, and is not saved.
  if (watcher_->StopRequested()) return ended(PageOutcome::Stopped, kExitStopped);
  // SUCCEEDED would not do here, since S_OK is also a success code but means that the page was
  // turned down.
  if (ran != kWholePageRan) {
    end.refusal = RefusalAfterRun(start.before);
    return ended(PageOutcome::Refused, kExitRefused);
  }
  if (places && !memoryName.empty()) session_.RecordUses(memoryName, *places);
  std::string written, error;
  {
    // A second Ctrl-C waits until the page is written or not.
    std::lock_guard<std::mutex> saving(watcher_->SavingLock());
    if (!SavePage(plan, written, error)) {
      end.reason = error;
      return ended(PageOutcome::Failed, kExitInputOutput);
    }
    watcher_->PageWritten();
  }
  for (const PlannedFile& file : plan.files) end.saved.push_back(file.shown);
  // The page is already saved by now, so a memory that cannot be flushed is worth a warning only.
  if (!session_.FlushMemory(error)) PrintError((memoryName.empty() ? "" : memoryName + ": ") + "warning: " + error);
  ended(PageOutcome::Translated, kExitTranslated);
  // Has to follow ended(), which fills the counts. If 1 text of 200 kept its source, the page is
  // saved and counts as translated, but the exit status tells of the engine.
  if (end.counts.failed > 0) end.status = kExitEngine;
  return end;
}

}  // namespace host
