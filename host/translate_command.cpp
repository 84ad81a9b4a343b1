// orvhtml translate: opens pages with their frames, translates them with TranslateAll2, and
// saves every translated document where the options say, never over an input unless asked.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/job_options.h"
#include "host/memory_budget.h"
#include "host/memory_choice.h"
#include "host/memory_exchange.h"
#include "host/memory_watch.h"
#include "host/option_table.h"
#include "host/output_plan.h"
#include "host/page_job.h"
#include "host/run_report.h"
#include "host/site_options.h"
#include "host/standard_streams.h"
#include "host/stop_watcher.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] =
    "Usage: orvhtml translate PAGE|FOLDER... (-o OUT | --out-dir DIR | --in-place) [options]\n"
    "Translates HTML pages, with the frames they hold, in place of their text.\n"
    "A FOLDER is walked to its bottom: its pages (.html, .htm, .xhtml) are translated, and with --out-dir\n"
    "every other file is put beside them (a hard link where it can be), so that the translated site works\n"
    "as the original does. Its pages (and, with --jobs, pages given alone) are translated several at\n"
    "once, each in a process of its own.\n"
    "A PAGE of - reads standard input; its translation goes to standard output unless -o or --out-dir says\n"
    "otherwise. Outputs are written through a temporary file and a rename; an input is never overwritten\n"
    "unless --in-place is given.\n"
    "\n"
    "%s"
    "\n"
    "Engines:\n%s"
    "\n"
    "Exit status: 0 translated, 1 component not loadable, 2 usage error, 3 input or output error,\n"
    "4 stopped by Ctrl-C (nothing written for that page), 5 refused by a host setting, 6 engine error.\n";

const std::vector<OptionSpec> kOptions = OptionsOf(kTranslate);

int Usage(const std::string& message) {
  PrintError(message + "\nTry 'orvhtml translate --help'.");
  return kExitUsage;
}

// A page given on the command line, opened with its frames.
struct OpenedInput {
  std::string name;
  html::OpenedPage page;
};

// Opens every page with its frames, each file once in the run and each within the memory
// budget. A page that cannot be opened is reported and left out, `result` says so, and
// `notOpened` counts it.
std::vector<OpenedInput> OpenPages(const std::vector<std::string>& pages, const std::string& charset,
                                   MemoryBudget& budget, bool quiet, int& result, long& notOpened) {
  std::vector<OpenedInput> opened;
  std::set<std::string> openedBefore;  // real paths: each file is translated once per run
  html::LoadOptions loadOptions;
  loadOptions.charset = charset;
  loadOptions.openedBefore = &openedBefore;
  std::string error;
  for (const std::string& page : pages) {
    loadOptions.maxDocumentBytes = budget.LargestDocument();
    loadOptions.sizeLimitAdvice = budget.Advice();
    struct stat information {};
    std::string tooLarge;
    if (page != "-" && ::stat(page.c_str(), &information) == 0 && S_ISREG(information.st_mode) &&
        !budget.Fits(static_cast<size_t>(information.st_size), tooLarge)) {
      PrintError(page + ": " + tooLarge);
      result = kExitInputOutput;
      ++notOpened;
      continue;
    }
    if (page != "-" && openedBefore.count(html::RealPathKey(page))) {
      if (!quiet) PrintError(page + ": translated once, with an earlier page of this run that holds it");
      continue;
    }
    html::OpenResult openedPage;
    if (page == "-") {
      std::string bytes;
      if (!ReadStandardInput(bytes, error)) {
        PrintError("-: " + error);
        result = kExitInputOutput;
        ++notOpened;
        continue;
      }
      if (!budget.Fits(bytes.size(), tooLarge)) {
        PrintError("-: " + tooLarge);
        result = kExitInputOutput;
        ++notOpened;
        continue;
      }
      openedPage = html::OpenPageBytes(bytes, (fs::current_path() / "stdin.html").string(), loadOptions);
    } else {
      openedPage = html::OpenPageFile(page, loadOptions);
    }
    if (!openedPage.ok) {
      // The reader's errors name the file already.
      const bool named = openedPage.error.starts_with(page + ": ");
      PrintError(named ? openedPage.error : page + ": " + openedPage.error);
      result = kExitInputOutput;
      ++notOpened;
      continue;
    }
    if (!quiet) {
      for (const std::string& warning : openedPage.page.warnings) PrintError(page + ": warning: " + warning);
    }
    size_t largest = 0, all = 0;
    for (const html::OpenedDocument& document : openedPage.page.documents) {
      largest = std::max(largest, document.bytes);
      all += document.bytes;
    }
    budget.Opened(largest, all);
    opened.push_back({page, std::move(openedPage.page)});
  }
  return opened;
}

// What the options of one translate command say, each checked.
struct TranslateOptions {
  OutputChoice output;
  bool quiet = false;
  ProgressStyle progress = ProgressStyle::Plain;
  MemoryChoice memory;
  size_t memoryLimit = 0;  // bytes
  JobOptions job;          // what each page's job reads
};

// -o, --out-dir or --in-place, exactly one; standard input alone goes to standard output.
bool ChooseOutput(const ParsedArguments& parsed, OutputChoice& choice, std::string& problem) {
  int choices = 0;
  auto choose = [&](const char* option, OutputChoice::Kind kind) {
    if (!parsed.Has(option)) return;
    choice = {kind, parsed.Value(option)};
    ++choices;
  };
  choose("output", OutputChoice::Kind::File);
  choose("out-dir", OutputChoice::Kind::Folder);
  choose("in-place", OutputChoice::Kind::InPlace);
  if (choices > 1) {
    problem = "give only one of -o, --out-dir and --in-place";
    return false;
  }
  if (choice.kind == OutputChoice::Kind::File && parsed.operands.size() != 1) {
    problem = "-o takes a single page; use --out-dir for several";
    return false;
  }
  if (choices == 0) {
    if (parsed.operands.size() == 1 && parsed.operands[0] == "-") {
      choice = {OutputChoice::Kind::File, "-"};
    } else {
      problem = "say where the translation goes: -o OUT, --out-dir DIR or --in-place";
      return false;
    }
  }
  return true;
}

// A bar on a terminal, plain lines elsewhere, nothing with --quiet.
bool ChooseProgress(const ParsedArguments& parsed, bool quiet, ProgressStyle& style, std::string& problem) {
  std::string name = parsed.Value("progress", isatty(STDERR_FILENO) ? "bar" : "plain");
  if (quiet || name == "none") {
    style = ProgressStyle::Quiet;
  } else if (name == "bar") {
    style = ProgressStyle::Bar;
  } else if (name == "plain") {
    style = ProgressStyle::Plain;
  } else {
    problem = "--progress is bar, plain or none, not \"" + name + "\"";
    return false;
  }
  return true;
}

// Reads and checks every option, in the order their problems are reported. --registry takes
// effect here, before the memory file is chosen.
bool ReadTranslateOptions(const ParsedArguments& parsed, TranslateOptions& options, std::string& problem) {
  if (!CheckNumbers(parsed, problem) || !ChooseOutput(parsed, options.output, problem)) return false;
  options.quiet = parsed.Has("quiet");
  if (!ChooseProgress(parsed, options.quiet, options.progress, problem)) return false;
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));
  if (!ChooseMemory(parsed, options.memory, problem)) return false;
  if (parsed.Has("max-memory") && !ParseMemorySize(parsed.Value("max-memory"), options.memoryLimit)) {
    problem = "--max-memory takes a size such as 8G, 500M or 1.5G, not \"" + parsed.Value("max-memory") + "\"";
    return false;
  }
  if (!parsed.Has("max-memory")) options.memoryLimit = AvailableMemory();
  if (options.output.kind == OutputChoice::Kind::File && HasFolder(parsed.operands)) {
    problem = "-o writes a single page; use --out-dir or --in-place for a folder";
    return false;
  }
  return ReadJobOptions(parsed, options.job, problem);
}

// The same options for a site run, which hands the pages to worker processes.
bool MakeSiteRequest(const ParsedArguments& parsed, const TranslateOptions& options, SiteRequest& request,
                     std::string& problem) {
  request.outDir = options.output.kind == OutputChoice::Kind::Folder ? options.output.path : std::string();
  request.job = options.job;
  request.progress = options.progress;
  request.quiet = options.quiet;
  request.memory = options.memory;
  request.memoryLimit = options.memoryLimit;
  return ReadSiteOptions(parsed, request, problem);
}

// The page job's progress, shown for the one page under way.
class ShownStatus final : public PageReport {
 public:
  explicit ShownStatus(SiteProgress& progress) : progress_(progress) {}
  void Status(int percent, int phase) override {
    progress_.PageStatus(0, percent, phase);
    progress_.Tick();
  }

 private:
  SiteProgress& progress_;
};

std::uintmax_t PageBytes(const html::OpenedPage& page) {
  std::uintmax_t bytes = 0;
  for (const html::OpenedDocument& document : page.documents) bytes += document.bytes;
  return bytes;
}

// The pages translated in this process. Every page and frame is opened, and every output
// planned, before anything is translated: a plan that writes over an input or writes two
// documents to one file is refused whole. Then each page goes through the page job in turn; a
// page that cannot be saved leaves the next to run, one that is stopped or refused ends the run,
// since the same would happen to every page after it.
int TranslatePages(const ParsedArguments& parsed, const TranslateOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  // The limit is for what the pages take, as the budget counts it: the program's own code and
  // libraries come on top.
  const size_t baseline = ResidentMemory();
  MemoryBudget budget(options.memoryLimit, options.job.quick, parsed.Has("max-memory"));
  if (std::find(parsed.operands.begin(), parsed.operands.end(), "") != parsed.operands.end()) {
    return Usage("an empty page name: give a file name, or - for standard input");
  }
  int result = kExitTranslated;
  long notOpened = 0;
  std::vector<OpenedInput> opened =
      OpenPages(parsed.operands, options.job.charset, budget, options.quiet, result, notOpened);
  std::vector<PageToPlan> toPlan;
  for (const OpenedInput& input : opened) toPlan.push_back({input.name, &input.page});
  std::vector<PagePlan> plans;
  std::vector<std::string> planWarnings;
  if (std::string error; !PlanOutputs(toPlan, options.output, plans, planWarnings, error)) {
    PrintError(error + "\nNothing was translated.");
    return kExitInputOutput;
  }
  for (const std::string& warning : planWarnings) PrintError("warning: " + warning);

  // What starting the engine and loading the component take is the program's too, not the pages'.
  const size_t residentOpened = ResidentMemory();
  PageJob job;
  JobSetup setup;
  setup.engine = options.job.engine;
  setup.engineSettings = options.job.engineSettings;
  setup.memory = options.memory;
  setup.stream = options.job.stream;
  setup.quiet = options.quiet;
  std::string error;
  if (int status = 0; !job.Start(setup, error, status)) {
    if (!error.empty()) PrintError(error);
    return status;
  }
  if (!job.WriteRunSettings(options.job.quick, options.job.extensions, error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  // Only a limit the user gave ends a run: what the system said was available is a guess.
  const size_t residentStarted = ResidentMemory();
  const size_t programs = residentStarted > residentOpened ? residentStarted - residentOpened : 0;
  MemoryWatch memoryWatch(parsed.Has("max-memory") ? options.memoryLimit : 0, baseline + programs, job.Watcher(),
                          budget.Advice());
  std::uintmax_t bytes = 0;
  for (const OpenedInput& input : opened) bytes += PageBytes(input.page);
  RunReport report(options.progress, options.job.quick, plans.size(), bytes);
  // Reported as they were met; the summary counts them with the pages that failed later.
  report.Totals().pagesFailed += notOpened;
  ShownStatus shown(report.Progress());
  // The prefetcher opens each page again, frames and all, for a copy of its own.
  html::LoadOptions reopen;
  reopen.charset = options.job.charset;
  size_t next = 0;
  while (next < plans.size() && !job.StopRequested()) {
    const PagePlan& plan = plans[next];
    report.Progress().PageStarted(0, plan.name, PageBytes(opened[next].page));
    const PageEnd end = job.Run(plan, opened[next++].page, reopen, plan.name == "-" ? "" : PageKey(plan.name), shown);
    report.Ended(0, end);
    if (end.status != kExitTranslated) result = end.status;
    if (end.outcome == PageOutcome::Stopped || end.outcome == PageOutcome::Refused) break;
  }
  if (job.StopRequested()) result = kExitStopped;
  report.Totals().pagesSkipped += static_cast<long>(plans.size() - next);
  report.Summarise(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), options.quiet);
  if (job.JobSession().ReportEngine() && result == kExitTranslated) result = kExitEngine;
  return result;
}

}  // namespace

int TranslateCommand(const std::vector<std::string>& arguments) {
  // Before any thread starts, so that only the watcher ever takes Ctrl-C during a run.
  BlockStopSignals();
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::printf(kHelp, OptionsHelp(kTranslate).c_str(), engines::EngineListText().c_str());
    return kExitTranslated;
  }
  if (!parsed.error.empty()) return Usage(parsed.error);
  if (parsed.operands.empty()) return Usage("no page to translate");
  TranslateOptions options;
  if (std::string problem; !ReadTranslateOptions(parsed, options, problem)) return Usage(problem);

  if (parsed.Has("shard") && options.output.kind == OutputChoice::Kind::File) {
    return Usage("--shard writes a part of a site: give --out-dir DIR or --in-place");
  }
  if (parsed.Has("shard-base") && !parsed.Has("shard")) return Usage("--shard-base goes with --shard K/N");
  if (options.output.kind != OutputChoice::Kind::File &&
      WantsSiteRun(parsed.operands, parsed.Has("jobs"), parsed.Has("shard"))) {
    SiteRequest request;
    if (std::string problem; !MakeSiteRequest(parsed, options, request, problem)) return Usage(problem);
    // The workers write the settings into their own registries; these say what the run used.
    if (std::string error; !WriteExtensionSettings(options.job.extensions, error)) {
      PrintError("warning: " + error + " (the settings cannot show what this run keeps)");
    }
    return TranslateSite(request);
  }
  return TranslatePages(parsed, options);
}

}  // namespace host
