// A page of a site run, in a process of its own (see host/page_worker.h).
#include "host/page_worker.h"

#include "host/prefetch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <unistd.h>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/engine_tally.h"
#include "host/exit_status.h"
#include "host/extension_settings.h"
#include "host/host_settings.h"
#include "host/memory_budget.h"
#include "host/output_plan.h"
#include "host/session.h"
#include "host/site_layout.h"
#include "host/stop_watcher.h"
#include "host/worker_messages.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace fs = std::filesystem;

const std::vector<OptionSpec> kOptions = [] {
  std::vector<OptionSpec> options = {
      {"root", 0, true},   {"out-dir", 0, true}, {"in-place", 0, false}, {"name", 0, true},
      {"mode", 0, true},   {"engine", 0, true},  {"timeout", 0, true},   {"charset", 0, true},
      {"pages", 0, true},  {"claims", 0, true},  {"memory", 0, true},    {"no-memory", 0, false},
      {"prefetch", 0, false}, {"no-prefetch", 0, false}, {"engine-procs", 0, true}, {"memory-share", 0, true},
  };
  options.insert(options.end(), ExtensionOptions().begin(), ExtensionOptions().end());
  return options;
}();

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
  const std::string page = parsed.operands[0];
  const std::string shown = parsed.Value("name", page);
  const fs::path root = parsed.Value("root");
  const bool inPlace = parsed.Has("in-place");
  const fs::path outDir = parsed.Value("out-dir");
  auto finish = [&](PageOutcome outcome, const std::string& reason, int status) {
    Tell(std::string("result ") + OutcomeWord(outcome) + (reason.empty() ? "" : " " + reason));
    return status;
  };

  engines::EngineSettings engineSettings;
  if (parsed.Has("timeout")) {
    engineSettings.timeout = std::chrono::milliseconds(std::atol(parsed.Value("timeout").c_str()));
  }
  const std::string engineChoice = parsed.Value("engine", engines::kDefaultEngineSpec);
  ExtensionChoice extensions;
  if (std::string problem; !ReadExtensionChoice(parsed, engineChoice, extensions, problem)) {
    return finish(PageOutcome::Failed, problem, kExitUsage);
  }
  engineSettings.sourceLanguage = extensions.sourceLanguage;
  engineSettings.targetLanguage = extensions.targetLanguage;
  Session session;
  std::string error;
  int status = kExitTranslated;
  if (!session.MakeEngine(engineChoice, engineSettings, error, status)) {
    return finish(PageOutcome::Failed, error, status);
  }
  if (parsed.Has("memory") && !session.UseMemory(parsed.Value("memory"), engineChoice, error)) {
    PrintError(shown + ": warning: " + error + "; translating this page without the memory");
  }
  if (!session.MakeObject(true, error)) return finish(PageOutcome::Failed, error, kExitComponentError);
  // Before the engine is handed out: streaming may put a memory of the process in front of it.
  StreamOptions streamOptions;
  Prefetcher prefetcher;
  if (!ReadStreamOptions(parsed, streamOptions, error) ||
      !prefetcher.Start(session, streamOptions, engineChoice, error)) {
    return finish(PageOutcome::Failed, error, kExitEngine);
  }
  ComPtr<ITranslationEngine> front;
  if (!ComPtr<IDispatch>(session.EngineDispatch()).As(front)) {
    return finish(PageOutcome::Failed, "the engine answers no ITranslationEngine", kExitEngine);
  }
  ComPtr<EngineTally> tally = EngineTally::Make(front.Get());
  if (!tally) return finish(PageOutcome::Failed, "out of memory", kExitInputOutput);

  StopWatcher watcher;
  watcher.SetTarget(session.Object());
  ComPtr<ProgressRelay> relay = ProgressRelay::Make();
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  if (ComPtr<IOrvHTMLParserObj>(session.Object()).As(container)) {
    container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point.Out());
  }
  if (point && FAILED(point->Advise(relay->Unknown(), &cookie))) cookie = 0;

  const bool quick = parsed.Value("mode") == "quick";
  if (!WriteSetting(*FindSetting("QuickMode"), quick ? "1" : "0", error) ||
      !WriteExtensionSettings(extensions, error)) {
    return finish(PageOutcome::Failed, error, kExitInputOutput);
  }

  const std::set<std::string> pages = ReadLines(parsed.Value("pages"));
  const std::string claims = parsed.Value("claims");
  html::LoadOptions loadOptions;
  loadOptions.charset = parsed.Value("charset");
  loadOptions.allowedFolders = {root.string()};
  loadOptions.openFrame = [&](const std::string& path) {
    if (pages.count(path)) return false;  // translated as a page of its own
    return claims.empty() || Claim(claims, path);
  };
  // --memory-share=BYTES,WORKERS: this worker's share of the run's memory.
  if (parsed.Has("memory-share")) {
    const std::string share = parsed.Value("memory-share");
    const size_t bytes = std::strtoull(share.c_str(), nullptr, 10);
    const size_t comma = share.find(',');
    const int workers = comma == std::string::npos ? 1 : std::atoi(share.c_str() + comma + 1);
    MemoryBudget budget(bytes, quick, false, workers);
    loadOptions.maxDocumentBytes = budget.LargestDocument();
    loadOptions.sizeLimitAdvice = budget.Advice();
    std::error_code failed;
    const auto size = fs::file_size(page, failed);
    if (std::string tooLarge; !failed && !budget.Fits(static_cast<size_t>(size), tooLarge)) {
      return finish(PageOutcome::Failed, tooLarge, kExitInputOutput);
    }
  }
  html::OpenResult opened = html::OpenPageFile(page, loadOptions);
  if (!opened.ok) return finish(PageOutcome::Failed, opened.error, kExitInputOutput);
  for (const std::string& warning : opened.page.warnings) PrintError(shown + ": warning: " + warning);
  Tell("documents " + std::to_string(opened.page.documents.size()));

  PagePlan plan;
  plan.name = shown;
  for (const html::OpenedDocument& document : opened.page.documents) {
    std::string path = document.location;
    if (!inPlace) {
      path = OutputPathFor(document.location, root, outDir, error);
      if (path.empty()) return finish(PageOutcome::Failed, error, kExitInputOutput);
      if (!WritesInside(path, outDir)) {
        return finish(PageOutcome::Failed, "the output " + path + " would lie outside " + outDir.string() +
                                               " (a link leads out of it)",
                      kExitInputOutput);
      }
      if (html::RealPathKey(path) == html::RealPathKey(document.location)) {
        return finish(PageOutcome::Failed, "the output " + path + " is its own input", kExitInputOutput);
      }
    }
    PlannedFile file;
    file.document = document.document;
    file.path = path;
    file.shown = path;
    plan.files.push_back(file);
  }

  std::string settingsError;
  auto context = ReadSetting(*FindSetting("Context"), settingsError);
  auto popUp = ReadSetting(*FindSetting("PopUpWnd"), settingsError);
  auto busy = ReadSetting(*FindSetting("Busy"), settingsError);
  ComPtr<IDispatch> engine(static_cast<IDispatch*>(tally.Get()));
  prefetcher.Begin(page, opened.page, loadOptions);
  HRESULT ran = session.Object()->TranslateAll2(engine.Get(), opened.page.top.Get());
  prefetcher.End();
  if (cookie != 0) point->Unadvise(cookie);
  watcher.SetTarget(nullptr);
  TextCounts counts = tally->Counts();
  if (const engines::MemoryEngine* memory = session.Memory()) {
    counts.served = memory->Served();
    counts.sent = memory->Sent();
  }
  // A formatted text that failed alone is answered with its source and S_OK, so only the
  // engine knows every text it kept; its reasons go with the page's name.
  counts.failed = session.Engine()->Tally().TextsKept();
  for (const std::string& line : session.Engine()->Tally().Summary()) PrintError(shown + ": " + line);
  Tell("texts " + std::to_string(counts.sent) + " " + std::to_string(counts.served) + " " +
       std::to_string(counts.failed) + " " + std::to_string(counts.words));

  if (watcher.StopRequested()) return finish(PageOutcome::Stopped, "", kExitStopped);
  if (ran != S_FALSE) {
    std::string why = "other";
    if (context && LeadingNumber(*context) == 1 && (!popUp || LeadingNumber(*popUp) == 0)) {
      why = "context";
    } else if (busy && LeadingNumber(*busy) == 1) {
      why = "busy";
    }
    return finish(PageOutcome::Refused, why, kExitRefused);
  }
  std::string written;
  {
    std::lock_guard<std::mutex> saving(watcher.SavingLock());
    if (!SavePage(plan, written, error)) return finish(PageOutcome::Failed, error, kExitInputOutput);
  }
  for (const PlannedFile& file : plan.files) Tell("saved " + file.path);
  if (!session.FlushMemory(error)) PrintError(shown + ": warning: " + error);
  return finish(PageOutcome::Translated, "", counts.failed > 0 ? kExitEngine : kExitTranslated);
}

}  // namespace host
