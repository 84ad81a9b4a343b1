// A page of a site run, in a process of its own (see host/page_worker.h).
#include "host/page_worker.h"

#include "host/prefetch.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/engine_tally.h"
#include "host/exit_status.h"
#include "host/extension_settings.h"
#include "host/glossary_file.h"
#include "host/host_settings.h"
#include "host/memory_budget.h"
#include "host/option_table.h"
#include "host/memory_exchange.h"
#include "host/output_plan.h"
#include "host/progress_connection.h"
#include "host/run_refusal.h"
#include "host/session.h"
#include "host/site_layout.h"
#include "host/stop_watcher.h"
#include "host/worker_messages.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace fs = std::filesystem;

const std::vector<OptionSpec> kOptions = OptionsOf(kWorker);

// One whole line to the run; a line shorter than the pipe's atomic size never mixes with others.
void Tell(const std::string& line) {
  std::string text = line + "\n";
  size_t put = 0;
  while (put < text.size()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the run is gone; nothing to tell
    put += static_cast<size_t>(n);
  }
}

// The component's progress events, passed on when the percentage or the phase changes.
class ProgressRelay final : public ComObject<ProgressRelay, IDispatch> {
 public:
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != DISPID_ChangeStatus || !params || params->cArgs != 2 || !params->rgvarg) return DISP_E_MEMBERNOTFOUND;
    Variant proc, phase;
    if (FAILED(VariantChangeType(proc.Get(), &params->rgvarg[1], 0, VT_I4)) ||
        FAILED(VariantChangeType(phase.Get(), &params->rgvarg[0], 0, VT_I4))) {
      return DISP_E_TYPEMISMATCH;
    }
    int percent = proc.Get()->lVal;
    int stage = phase.Get()->lVal;
    if (percent != lastPercent_ || stage != lastPhase_) {
      Tell("status " + std::to_string(percent) + " " + std::to_string(stage));
      lastPercent_ = percent;
      lastPhase_ = stage;
    }
    return S_OK;
  }
  void* QueryExtraInterface(REFIID riid) {
    return riid == DIID__IOrvHTMLParserObjEvents ? static_cast<IDispatch*>(this) : nullptr;
  }

 private:
  int lastPercent_ = -1;
  int lastPhase_ = -1;
};

std::set<std::string> ReadLines(const std::string& file) {
  std::set<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Claims `path` for this worker: the first to create the claim file translates the frame.
bool Claim(const std::string& claims, const std::string& path) {
  std::string file = (fs::path(claims) / ClaimName(path)).string();
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ssize_t ignored = ::write(fd, path.data(), path.size());
  (void)ignored;
  ::close(fd);
  return true;
}

// Tells the run how the page ended, and gives the worker's exit status.
int TellResult(PageOutcome outcome, const std::string& reason, int status) {
  Tell(std::string("result ") + OutcomeWord(outcome) + (reason.empty() ? "" : " " + reason));
  return status;
}

// What the run told this worker about its page.
struct WorkerOptions {
  std::string page;   // the file to translate
  std::string shown;  // its name in messages
  fs::path root;      // no document is opened outside it
  bool inPlace = false;
  fs::path outDir;  // with inPlace false
  bool quick = false;
  std::string engine;
  engines::EngineSettings engineSettings;
  ExtensionChoice extensions;
};

bool ReadWorkerOptions(const ParsedArguments& parsed, WorkerOptions& options, std::string& problem) {
  options.page = parsed.operands[0];
  options.shown = parsed.Value("name", options.page);
  options.root = parsed.Value("root");
  options.inPlace = parsed.Has("in-place");
  options.outDir = parsed.Value("out-dir");
  options.quick = parsed.Value("mode", kDefaultMode) == "quick";
  if (parsed.Has("timeout") && !ReadTimeout(parsed, options.engineSettings.timeout, problem)) return false;
  options.engine = parsed.Value("engine", engines::kDefaultEngineSpec);
  if (!ReadExtensionChoice(parsed, options.engine, options.extensions, problem)) return false;
  options.engineSettings.sourceLanguage = options.extensions.sourceLanguage;
  options.engineSettings.targetLanguage = options.extensions.targetLanguage;
  options.engineSettings.answersIdentity = GlossaryIdentity(options.extensions.glossary);
  return true;
}

// The page's run in this worker, step by step. A step that fails says why in `failure_`, and
// the run is told the page failed.
class PageWorker {
 public:
  PageWorker(const ParsedArguments& parsed, const WorkerOptions& options) : parsed_(parsed), options_(options) {}

  int Run() {
    if (!StartSession()) return Failed();
    FollowProgress();
    if (!WriteSettings() || !OpenPage() || !PlanFiles()) return Failed();
    const SettingsBeforeRun before = ReadSettingsBeforeRun();
    // Where the page's texts stand is read before the job changes them.
    std::optional<PagePlaces> places;
    if (session_.Memory()) places.emplace(opened_.page);
    const HRESULT ran = TranslateAll();
    const long textsKept = TellTexts();
    if (watcher_->StopRequested()) return TellResult(PageOutcome::Stopped, "", kExitStopped);
    if (ran != S_FALSE) return TellResult(PageOutcome::Refused, RefusalName(RefusalAfterRun(before)), kExitRefused);
    if (places) session_.RecordUses(PageKey(options_.page), *places);
    if (!Save()) return Failed();
    return TellResult(PageOutcome::Translated, "", textsKept > 0 ? kExitEngine : kExitTranslated);
  }

 private:
  bool Fail(std::string reason, int status) {
    failure_ = {std::move(reason), status};
    return false;
  }
  int Failed() { return TellResult(PageOutcome::Failed, failure_.reason, failure_.status); }

  // The engine (with the memory when it can be had), the component object, the prefetcher, and
  // the tally the component is given in front of the engine.
  bool StartSession() {
    std::string error;
    int status = kExitTranslated;
    if (!session_.MakeEngine(options_.engine, options_.engineSettings, error, status)) return Fail(error, status);
    if (parsed_.Has("memory") && !session_.UseMemory(parsed_.Value("memory"), options_.engine, error)) {
      PrintError(options_.shown + ": warning: " + error + "; translating this page without the memory");
    }
    if (parsed_.Has("memory-since")) session_.SetMemoryRunStart(std::atoll(parsed_.Value("memory-since").c_str()));
    if (!session_.MakeObject(true, error)) return Fail(error, kExitComponentError);
    // Before the engine is handed out: streaming may put a memory of the process in front of it.
    StreamOptions streamOptions;
    if (!ReadStreamOptions(parsed_, streamOptions, error) ||
        !prefetcher_.Start(session_, streamOptions, options_.engine, error)) {
      return Fail(error, kExitEngine);
    }
    ComPtr<ITranslationEngine> front;
    if (!ComPtr<IDispatch>(session_.EngineDispatch()).As(front)) {
      return Fail("the engine answers no ITranslationEngine", kExitEngine);
    }
    tally_ = EngineTally::Make(front.Get());
    if (!tally_) return Fail("out of memory", kExitInputOutput);
    return true;
  }

  // Ctrl-C reaches the object, and its progress events reach the run.
  void FollowProgress() {
    watcher_.emplace(StopWatcher::Notes::Left);
    watcher_->SetTarget(session_.Object());
    relay_ = ProgressRelay::Make();
    // An object without the events still translates the page; the run gets no status lines.
    events_.Connect(session_.Object(), relay_->Unknown());
  }

  bool WriteSettings() {
    std::string error;
    if (!WriteSetting(*FindSetting("QuickMode"), options_.quick ? "1" : "0", error) ||
        !WriteExtensionSettings(options_.extensions, error)) {
      return Fail(error, kExitInputOutput);
    }
    return true;
  }

  // Opens the page with the frames that are this worker's to translate: no page of the run's
  // own, and each frame claimed by the first worker to reach it.
  bool OpenPage() {
    pages_ = ReadLines(parsed_.Value("pages"));
    claims_ = parsed_.Value("claims");
    loadOptions_.charset = parsed_.Value("charset");
    loadOptions_.allowedFolders = {options_.root.string()};
    loadOptions_.openFrame = [this](const std::string& path) {
      if (pages_.count(path)) return false;  // translated as a page of its own
      return claims_.empty() || Claim(claims_, path);
    };
    if (parsed_.Has("memory-share") && !TakeMemoryShare()) return false;
    opened_ = html::OpenPageFile(options_.page, loadOptions_);
    if (!opened_.ok) return Fail(opened_.error, kExitInputOutput);
    for (const std::string& warning : opened_.page.warnings) PrintError(options_.shown + ": warning: " + warning);
    Tell("documents " + std::to_string(opened_.page.documents.size()));
    return true;
  }

  // --memory-share=BYTES,WORKERS: this worker's share of the run's memory limits what it opens.
  bool TakeMemoryShare() {
    const std::string share = parsed_.Value("memory-share");
    const size_t bytes = std::strtoull(share.c_str(), nullptr, 10);
    const size_t comma = share.find(',');
    const int workers = comma == std::string::npos ? 1 : std::atoi(share.c_str() + comma + 1);
    MemoryBudget budget(bytes, options_.quick, false, workers);
    loadOptions_.maxDocumentBytes = budget.LargestDocument();
    loadOptions_.sizeLimitAdvice = budget.Advice();
    std::error_code failed;
    const auto size = fs::file_size(options_.page, failed);
    if (std::string tooLarge; !failed && !budget.Fits(static_cast<size_t>(size), tooLarge)) {
      return Fail(tooLarge, kExitInputOutput);
    }
    return true;
  }

  bool PlanFiles() {
    plan_.name = options_.shown;
    for (const html::OpenedDocument& document : opened_.page.documents) {
      std::string path = document.location;
      if (!options_.inPlace && !PlaceOutput(document, path)) return false;
      PlannedFile file;
      file.document = document.document;
      file.path = path;
      file.shown = path;
      plan_.files.push_back(file);
    }
    return true;
  }

  // Where a document goes under --out-dir: inside it, even through links, and never onto the
  // document itself.
  bool PlaceOutput(const html::OpenedDocument& document, std::string& path) {
    std::string error;
    path = OutputPathFor(document.location, options_.root, options_.outDir, error);
    if (path.empty()) return Fail(error, kExitInputOutput);
    if (!WritesInside(path, options_.outDir)) {
      return Fail("the output " + path + " would lie outside " + options_.outDir.string() + " (a link leads out of it)",
                  kExitInputOutput);
    }
    if (html::RealPathKey(path) == html::RealPathKey(document.location)) {
      return Fail("the output " + path + " is its own input", kExitInputOutput);
    }
    return true;
  }

  // The component's whole-page run through the tally, with the prefetch beside it; the
  // progress events and Ctrl-C are followed no longer after it.
  HRESULT TranslateAll() {
    ComPtr<IDispatch> engine(static_cast<IDispatch*>(tally_.Get()));
    prefetcher_.Begin(options_.page, opened_.page, loadOptions_);
    HRESULT ran = session_.Object()->TranslateAll2(engine.Get(), opened_.page.top.Get());
    prefetcher_.End();
    events_.Disconnect();
    watcher_->SetTarget(nullptr);
    return ran;
  }

  // Tells the run how many texts went where; gives how many the engine left untranslated.
  long TellTexts() {
    TextCounts counts = tally_->Counts();
    if (const engines::MemoryEngine* memory = session_.Memory()) {
      counts.served = memory->Served();
      counts.remembered = memory->Remembered();
      counts.sent = memory->Sent();
    }
    // A formatted text that failed alone is answered with its source and S_OK, so only the
    // engine knows every text it kept; its reasons go with the page's name.
    counts.failed = session_.Engine()->Tally().TextsKept();
    for (const std::string& line : session_.Engine()->Tally().Summary()) PrintError(options_.shown + ": " + line);
    Tell("texts " + std::to_string(counts.sent) + " " + std::to_string(counts.served) + " " +
         std::to_string(counts.failed) + " " + std::to_string(counts.words) + " " + std::to_string(counts.remembered));
    return counts.failed;
  }

  // Saves the page (a second Ctrl-C waits until it is written or not) and keeps the new answers.
  bool Save() {
    std::string written, error;
    {
      std::lock_guard<std::mutex> saving(watcher_->SavingLock());
      if (!SavePage(plan_, written, error)) return Fail(error, kExitInputOutput);
    }
    for (const PlannedFile& file : plan_.files) Tell("saved " + file.path);
    if (!session_.FlushMemory(error)) PrintError(options_.shown + ": warning: " + error);
    return true;
  }

  const ParsedArguments& parsed_;
  const WorkerOptions& options_;
  // Released in the reverse order: the page, the progress events, the watcher, the tally, the
  // prefetcher, and the session last.
  Session session_;
  Prefetcher prefetcher_;
  ComPtr<EngineTally> tally_;
  std::optional<StopWatcher> watcher_;  // from FollowProgress on
  ComPtr<ProgressRelay> relay_;
  ProgressConnection events_;
  std::set<std::string> pages_;  // the run's pages, which are no frame of this one
  std::string claims_;           // the run's folder of frame claims; empty: every frame is this page's
  html::LoadOptions loadOptions_;
  html::OpenResult opened_;
  PagePlan plan_;
  struct {
    std::string reason;
    int status = kExitInputOutput;
  } failure_;
};

}  // namespace

std::string ClaimName(const std::string& path) {
  // FNV-1a, 64 bits: stable across processes and runs, unlike std::hash.
  unsigned long long hash = 1469598103934665603ull;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[24];
  std::snprintf(name, sizeof name, "%016llx", hash);
  return name;
}

int PageWorkerCommand(const std::vector<std::string>& arguments) {
  BlockStopSignals();
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (!parsed.error.empty() || parsed.operands.size() != 1 || !parsed.Has("root") ||
      parsed.Has("out-dir") == parsed.Has("in-place")) {
    PrintError("page-worker: started without its settings (it is run by orvhtml translate)");
    return kExitUsage;
  }
  WorkerOptions options;
  if (std::string problem; !ReadWorkerOptions(parsed, options, problem)) {
    return TellResult(PageOutcome::Failed, problem, kExitUsage);
  }
  return PageWorker(parsed, options).Run();
}

}  // namespace host
