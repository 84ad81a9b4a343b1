// A page of a site run, in a process of its own (see host/page_worker.h).
#include "host/page_worker.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/job_options.h"
#include "host/memory_budget.h"
#include "host/memory_exchange.h"
#include "host/option_table.h"
#include "host/output_plan.h"
#include "host/page_job.h"
#include "host/site_layout.h"
#include "host/worker_messages.h"
#include "html/page_io.h"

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

// The component's progress, passed on when the percentage or the phase changes.
class StatusRelay final : public PageReport {
 public:
  void Status(int percent, int phase) override {
    if (percent == lastPercent_ && phase == lastPhase_) return;
    Tell(StatusMessage(percent, phase));
    lastPercent_ = percent;
    lastPhase_ = phase;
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
int TellEnd(const PageEnd& end) {
  Tell(EndMessage(end));
  return end.status;
}

int TellFailed(const std::string& reason, int status) {
  PageEnd end;
  end.reason = reason;
  end.status = status;
  return TellEnd(end);
}

// What the run told this worker about its page.
struct WorkerOptions {
  std::string page;   // the file to translate
  std::string shown;  // its name in messages
  fs::path root;      // no document is opened outside it
  bool inPlace = false;
  fs::path outDir;  // with inPlace false
  JobOptions job;
};

bool ReadWorkerOptions(const ParsedArguments& parsed, WorkerOptions& options, std::string& problem) {
  options.page = parsed.operands[0];
  options.shown = parsed.Value("name", options.page);
  options.root = parsed.Value("root");
  options.inPlace = parsed.Has("in-place");
  options.outDir = parsed.Value("out-dir");
  return ReadJobOptions(parsed, options.job, problem);
}

// The worker's page: opened with the frames that are its own to translate, planned under the
// output folder, then run by the page job.
class PageWorker {
 public:
  PageWorker(const ParsedArguments& parsed, const WorkerOptions& options) : parsed_(parsed), options_(options) {}

  int Run() {
    JobSetup setup;
    setup.engine = options_.job.engine;
    setup.engineSettings = options_.job.engineSettings;
    // The run chose the memory (and warned once when its default cannot be had).
    setup.memory.use = parsed_.Has("memory");
    setup.memory.path = parsed_.Value("memory");
    setup.memory.chosenByRun = true;
    // A database's address comes by the environment (SiteRun::StartPage), with the run's mark.
    const char* address = std::getenv("ORV_MEMORY_URL");
    if (!setup.memory.use && parsed_.Has("memory-since") && address && *address) {
      setup.memory.use = true;
      setup.memory.path = address;
    }
    if (parsed_.Has("memory-since")) setup.memoryRunStart = std::atoll(parsed_.Value("memory-since").c_str());
    setup.stream = options_.job.stream;
    setup.quiet = true;
    setup.stopNotes = StopWatcher::Notes::Left;
    std::string error;
    int status = kExitTranslated;
    if (!job_.Start(setup, error, status)) return TellFailed(error, status);
    if (!job_.WriteRunSettings(options_.job.quick, options_.job.extensions, error)) {
      return TellFailed(error, kExitInputOutput);
    }
    if (!OpenPage() || !PlanFiles()) return TellFailed(failure_, kExitInputOutput);
    StatusRelay relay;
    const std::string memoryName = PageKey(options_.page);
    PageEnd end = job_.Run(plan_, opened_.page, loadOptions_, memoryName, relay);
    // The engine's reasons for the texts it kept go with the page's name.
    for (const std::string& line : job_.JobSession().Engine()->Tally().Summary()) {
      PrintError(options_.shown + ": " + line);
    }
    return TellEnd(end);
  }

 private:
  bool Fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
  }

  // Opens the page with the frames that are this worker's to translate: no page of the run's
  // own, and each frame claimed by the first worker to reach it.
  bool OpenPage() {
    pages_ = ReadLines(parsed_.Value("pages"));
    claims_ = parsed_.Value("claims");
    loadOptions_.charset = options_.job.charset;
    loadOptions_.allowedFolders = {options_.root.string()};
    loadOptions_.openFrame = [this](const std::string& path) {
      if (pages_.count(path)) return false;  // translated as a page of its own
      return claims_.empty() || Claim(claims_, path);
    };
    if (parsed_.Has("memory-share") && !TakeMemoryShare()) return false;
    opened_ = html::OpenPageFile(options_.page, loadOptions_);
    if (!opened_.ok) return Fail(opened_.error);
    for (const std::string& warning : opened_.page.warnings) PrintError(options_.shown + ": warning: " + warning);
    Tell(DocumentsMessage(opened_.page.documents.size()));
    return true;
  }

  // --memory-share=BYTES,WORKERS: this worker's share of the run's memory limits what it opens.
  bool TakeMemoryShare() {
    const std::string share = parsed_.Value("memory-share");
    const size_t bytes = std::strtoull(share.c_str(), nullptr, 10);
    const size_t comma = share.find(',');
    const int workers = comma == std::string::npos ? 1 : std::atoi(share.c_str() + comma + 1);
    MemoryBudget budget(bytes, options_.job.quick, false, workers);
    loadOptions_.maxDocumentBytes = budget.LargestDocument();
    loadOptions_.sizeLimitAdvice = budget.Advice();
    std::error_code failed;
    const auto size = fs::file_size(options_.page, failed);
    if (std::string tooLarge; !failed && !budget.Fits(static_cast<size_t>(size), tooLarge)) return Fail(tooLarge);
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
    if (path.empty()) return Fail(error);
    if (!WritesInside(path, options_.outDir)) {
      return Fail("the output " + path + " would lie outside " + options_.outDir.string() +
                  " (a link leads out of it)");
    }
    if (html::RealPathKey(path) == html::RealPathKey(document.location)) {
      return Fail("the output " + path + " is its own input");
    }
    return true;
  }

  const ParsedArguments& parsed_;
  const WorkerOptions& options_;
  std::set<std::string> pages_;  // the run's pages, which are no frame of this one
  std::string claims_;           // the run's folder of frame claims; empty: every frame is this page's
  html::LoadOptions loadOptions_;
  // The page is released before the job (its object and session).
  PageJob job_;
  html::OpenResult opened_;
  PagePlan plan_;
  std::string failure_;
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
  if (std::string problem; !ReadWorkerOptions(parsed, options, problem)) return TellFailed(problem, kExitUsage);
  return PageWorker(parsed, options).Run();
}

}  // namespace host
