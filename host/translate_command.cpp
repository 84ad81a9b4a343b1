// orvhtml translate: opens pages with their frames, translates them with TranslateAll2, and
// saves every translated document where the options say, never over an input unless asked.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/extension_settings.h"
#include "host/glossary_file.h"
#include "host/host_settings.h"
#include "host/memory_budget.h"
#include "host/memory_choice.h"
#include "host/memory_exchange.h"
#include "host/memory_use.h"
#include "host/memory_watch.h"
#include "host/option_table.h"
#include "host/output_plan.h"
#include "host/prefetch.h"
#include "host/progress_connection.h"
#include "host/progress_display.h"
#include "host/run_lock.h"
#include "host/run_refusal.h"
#include "host/session.h"
#include "host/site_options.h"
#include "host/standard_streams.h"
#include "host/stop_watcher.h"
#include "html/charset.h"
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
// budget. A page that cannot be opened is reported and left out, and `result` says so.
std::vector<OpenedInput> OpenPages(const std::vector<std::string>& pages, const std::string& charset,
                                   MemoryBudget& budget, bool quiet, int& result) {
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
        continue;
      }
      if (!budget.Fits(bytes.size(), tooLarge)) {
        PrintError("-: " + tooLarge);
        result = kExitInputOutput;
        continue;
      }
      openedPage = html::OpenPageBytes(bytes, (fs::current_path() / "stdin.html").string(), loadOptions);
    } else {
      openedPage = html::OpenPageFile(page, loadOptions);
    }
    if (!openedPage.ok) {
      PrintError(page + ": " + openedPage.error);
      result = kExitInputOutput;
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
  std::string mode;
  std::string charset;
  std::string engine;
  bool quiet = false;
  ProgressStyle progress = ProgressStyle::Plain;
  engines::EngineSettings engineSettings;
  MemoryChoice memory;
  StreamOptions stream;
  size_t memoryLimit = 0;  // bytes
  ExtensionChoice extensions;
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
  options.mode = parsed.Value("mode", kDefaultMode);
  if (options.mode != "structured" && options.mode != "quick") {
    problem = "--mode is structured or quick, not \"" + options.mode + "\"";
    return false;
  }
  options.charset = parsed.Value("charset");
  if (parsed.Has("charset") && html::CanonicalCharset(options.charset, false).empty()) {
    problem =
        "--charset takes a label of one of the web's encodings (utf-8, windows-1252, iso-8859-2, koi8-r, "
        "shift_jis, gbk, ...), not \"" +
        options.charset + "\"";
    return false;
  }
  options.quiet = parsed.Has("quiet");
  if (!ChooseProgress(parsed, options.quiet, options.progress, problem)) return false;
  if (parsed.Has("timeout") && !ReadTimeout(parsed, options.engineSettings.timeout, problem)) {
    return false;
  }
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));
  if (!ChooseMemory(parsed, options.memory, problem)) return false;
  if (!ReadStreamOptions(parsed, options.stream, problem)) return false;
  if (parsed.Has("max-memory") && !ParseMemorySize(parsed.Value("max-memory"), options.memoryLimit)) {
    problem = "--max-memory takes a size such as 8G, 500M or 1.5G, not \"" + parsed.Value("max-memory") + "\"";
    return false;
  }
  if (!parsed.Has("max-memory")) options.memoryLimit = AvailableMemory();
  if (options.output.kind == OutputChoice::Kind::File && HasFolder(parsed.operands)) {
    problem = "-o writes a single page; use --out-dir or --in-place for a folder";
    return false;
  }
  options.engine = parsed.Value("engine", engines::kDefaultEngineSpec);
  if (!ReadExtensionChoice(parsed, options.engine, options.extensions, problem)) return false;
  options.engineSettings.sourceLanguage = options.extensions.sourceLanguage;
  options.engineSettings.targetLanguage = options.extensions.targetLanguage;
  options.engineSettings.answersIdentity = GlossaryIdentity(options.extensions.glossary);
  return true;
}

// The same options for a site run, which hands the pages to worker processes.
bool MakeSiteRequest(const ParsedArguments& parsed, const TranslateOptions& options, SiteRequest& request,
                     std::string& problem) {
  request.outDir = options.output.kind == OutputChoice::Kind::Folder ? options.output.path : std::string();
  request.mode = options.mode;
  request.engine = options.engine;
  request.charset = options.charset;
  if (parsed.Has("timeout")) request.timeout = options.engineSettings.timeout;
  request.progress = options.progress;
  request.quiet = options.quiet;
  request.memory = options.memory;
  request.memoryLimit = options.memoryLimit;
  request.stream = options.stream;
  request.extensions = options.extensions;
  return ReadSiteOptions(parsed, request, problem);
}

// The settings the whole run needs: QuickMode for the mode (written only when it changes, so
// that a registry that may not be written but already holds the mode serves the run), and the
// extensions. Gives the exit status.
int WriteRunSettings(const TranslateOptions& options) {
  const bool quick = options.mode == "quick";
  const std::string quickMode = quick ? "1" : "0";
  std::string error, readError;
  auto storedMode = ReadSetting(*FindSetting("QuickMode"), readError);
  if ((!storedMode || (SettingNumber(*storedMode) != 0) != quick) &&
      !WriteSetting(*FindSetting("QuickMode"), quickMode, error)) {
    PrintError(error + "\n(the run needs QuickMode " + quickMode + " for --mode " + options.mode + ")");
    return kExitInputOutput;
  }
  if (!WriteExtensionSettings(options.extensions, error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  return kExitTranslated;
}

// How one page's run ended: its exit status (kExitTranslated when it was saved), and whether
// the pages after it are run.
struct PageRunEnd {
  int status = kExitTranslated;
  bool goOn = true;
};

// Runs the pages of one process, one after another, on one session.
class PageRuns {
 public:
  PageRuns(Session& session, Prefetcher& prefetcher, StopWatcher& watcher, ProgressDisplay& display,
           const TranslateOptions& options)
      : session_(session), prefetcher_(prefetcher), watcher_(watcher), display_(display), options_(options) {
    // The prefetcher opens each page again, frames and all, for a copy of its own.
    reopenOptions_.charset = options.charset;
  }

  // Translates every planned page. Gives `result` (what opening the pages gave) unless a page
  // did not come through, then the status of the last such page.
  int RunAll(const std::vector<PagePlan>& plans, const std::vector<OpenedInput>& opened, int result) {
    for (size_t p = 0; p < plans.size(); ++p) {
      if (watcher_.StopRequested()) return kExitStopped;
      const PageRunEnd end = RunPage(plans[p], opened[p].page);
      if (end.status != kExitTranslated) result = end.status;
      if (!end.goOn) break;
    }
    return result;
  }

 private:
  PageRunEnd RunPage(const PagePlan& plan, const html::OpenedPage& page) {
    // The whole-page run holds the lock beside the registry, so that two runs of ours never both
    // pass the component's Busy test.
    RunLock lock;
    const RunStart start = TakeRunLock(lock);
    if (start.taken == RunLock::Taken::NotAFile) {
      PrintError(plan.name + ": not translated: " + NotAFileProblem());
      return {kExitInputOutput, false};
    }
    const SettingsBeforeRun& before = start.before;
    if (start.refusal == Refusal::RunUnderWay) {
      PrintError(plan.name + ": the translation was refused: " + ExplainRefusal(start.refusal, lock.OtherProcess()));
      return {kExitRefused, false};
    }
    watcher_.SetRunHoldsBusy(!before.busy || SettingNumber(*before.busy) != 1);
    std::optional<PagePlaces> places;
    if (session_.Memory()) places.emplace(page);
    const HRESULT ran = TranslateAll(plan, page);
    watcher_.SetRunHoldsBusy(false);
    lock.Release();
    display_.Finish();

    if (watcher_.StopRequested()) {
      PrintError(plan.name + ": stopped; nothing was written for this page");
      return {kExitStopped, false};
    }
    if (ran != S_FALSE) {
      PrintError(plan.name + ": the translation was refused: " + ExplainRefusal(RefusalAfterRun(before)));
      return {kExitRefused, false};
    }
    if (places && plan.name != "-") session_.RecordUses(PageKey(plan.name), *places);
    return Save(plan);
  }

  // The component's whole-page run, with the prefetch beside it.
  HRESULT TranslateAll(const PagePlan& plan, const html::OpenedPage& page) {
    std::vector<std::string> names;
    for (const html::OpenedDocument& document : page.documents) {
      names.push_back(plan.name == "-" && &document == &page.documents.front() ? "-" : document.relativePath);
    }
    display_.StartPage(names);
    prefetcher_.Begin(plan.name, page, reopenOptions_);
    HRESULT ran = session_.Object()->TranslateAll2(session_.EngineDispatch(), page.top.Get());
    prefetcher_.End();
    return ran;
  }

  // Saves the page (Ctrl-C waits until it is written or not), then keeps the new answers.
  PageRunEnd Save(const PagePlan& plan) {
    std::string written, error;
    {
      std::lock_guard<std::mutex> saving(watcher_.SavingLock());
      if (!SavePage(plan, written, error)) {
        PrintError(plan.name + ": " + error);
        return {kExitInputOutput, true};
      }
    }
    if (!options_.quiet && !written.empty()) std::fprintf(stderr, "%s -> %s\n", plan.name.c_str(), written.c_str());
    if (!session_.FlushMemory(error)) PrintError("warning: " + error);
    return {};
  }

  Session& session_;
  Prefetcher& prefetcher_;
  StopWatcher& watcher_;
  ProgressDisplay& display_;
  const TranslateOptions& options_;
  html::LoadOptions reopenOptions_;
};

// The engine, the memory, the component object and the prefetcher of a run. Gives the exit
// status; kExitTranslated when all are ready.
int StartSession(const TranslateOptions& options, Session& session, Prefetcher& prefetcher) {
  std::string error;
  int status = kExitTranslated;
  if (!session.MakeEngine(options.engine, options.engineSettings, error, status)) {
    PrintError(error);
    return status;
  }
  if (!StartMemory(session, options.memory, options.engine, options.quiet, status)) return status;
  if (!session.MakeObject(options.quiet, error)) {
    PrintError(error);
    return kExitComponentError;
  }
  if (!prefetcher.Start(session, options.stream, options.engine, error)) {
    PrintError(error);
    return kExitEngine;
  }
  return kExitTranslated;
}

// The pages translated in this process. Every page and frame is opened, and every output
// planned, before anything is translated: a plan that writes over an input or writes two
// documents to one file is refused whole.
int TranslatePages(const ParsedArguments& parsed, const TranslateOptions& options) {
  // The limit is for what the pages take, as the budget counts it: the program's own code and
  // libraries come on top.
  const size_t baseline = ResidentMemory();
  MemoryBudget budget(options.memoryLimit, options.mode == "quick", parsed.Has("max-memory"));
  if (std::find(parsed.operands.begin(), parsed.operands.end(), "") != parsed.operands.end()) {
    return Usage("an empty page name: give a file name, or - for standard input");
  }
  int result = kExitTranslated;
  std::vector<OpenedInput> opened = OpenPages(parsed.operands, options.charset, budget, options.quiet, result);
  std::vector<PageToPlan> toPlan;
  for (const OpenedInput& input : opened) toPlan.push_back({input.name, &input.page});
  std::vector<PagePlan> plans;
  std::vector<std::string> planWarnings;
  if (std::string error; !PlanOutputs(toPlan, options.output, plans, planWarnings, error)) {
    PrintError(error + "\nNothing was translated.");
    return kExitInputOutput;
  }
  for (const std::string& warning : planWarnings) PrintError("warning: " + warning);

  Session session;
  Prefetcher prefetcher;
  if (int status = StartSession(options, session, prefetcher); status != kExitTranslated) return status;
  StopWatcher watcher;
  watcher.SetTarget(session.Object());
  // Only a limit the user gave ends a run: what the system said was available is a guess.
  MemoryWatch memoryWatch(parsed.Has("max-memory") ? options.memoryLimit : 0, baseline, watcher, budget.Advice());
  ProgressDisplay display(options.progress, options.mode == "quick");
  ComPtr<ProgressSink> sink = ProgressSink::Make(display);
  ProgressConnection events;
  if (!events.Connect(session.Object(), sink->Unknown()) && !options.quiet) {
    PrintError("warning: cannot follow the component's progress events");
  }
  if (int status = WriteRunSettings(options); status != kExitTranslated) return status;

  result = PageRuns(session, prefetcher, watcher, display, options).RunAll(plans, opened, result);
  if (!options.quiet) ReportMemory(session);
  if (!options.quiet) prefetcher.Report();
  events.Disconnect();
  watcher.SetTarget(nullptr);
  if (session.ReportEngine() && result == kExitTranslated) result = kExitEngine;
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

  if (options.output.kind != OutputChoice::Kind::File && WantsSiteRun(parsed.operands, parsed.Has("jobs"))) {
    SiteRequest request;
    if (std::string problem; !MakeSiteRequest(parsed, options, request, problem)) return Usage(problem);
    return TranslateSite(request);
  }
  return TranslatePages(parsed, options);
}

}  // namespace host
