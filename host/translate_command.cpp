// orvhtml translate: opens pages with their frames, translates them with TranslateAll2, and
// saves every translated document where the options say, never over an input unless asked.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/extension_settings.h"
#include "host/host_settings.h"
#include "host/memory_budget.h"
#include "host/memory_choice.h"
#include "host/memory_use.h"
#include "host/output_plan.h"
#include "host/prefetch.h"
#include "host/progress_display.h"
#include "host/run_lock.h"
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
    "  -o, --output OUT       write the (single) page to OUT, its frames beside it (- for standard output)\n"
    "  -d, --out-dir DIR      write every page and frame under DIR, keeping their relative paths\n"
    "      --in-place         overwrite each page and frame with its translation\n"
    "  -m, --mode MODE        structured or quick (default: %s)\n"
    "  -e, --engine ENGINE    the translation engine (default: pseudo); see below\n"
    "      --timeout SECONDS  how long one engine call may take (apertium, command; default 10)\n"
    "      --charset NAME     read the pages in this charset, whatever they declare\n"
    "      --max-memory SIZE  how much memory the run may take (8G, 500M; default: what is available);\n"
    "                         pages that would need more are refused before they are opened\n"
    "      --from LANG        the pages' language, a BCP 47 tag (default: the Apertium pair's source)\n"
    "      --to LANG          the translation's language: the pages' lang and dir say it afterwards\n"
    "                         (default: the Apertium pair's target)\n"
    "      --translate-code   translate code, kbd, samp and var elements too (kept as they are by default)\n"
    "      --as-specified     none of the above: the component's own behaviour only (no translate attribute,\n"
    "                         no extra attributes, no lang)\n"
    "      --progress STYLE   bar (default on a terminal), plain (one line per phase and ten percent), none\n"
    "  -q, --quiet            print nothing but errors\n"
    "      --memory FILE      the translation memory (default: $ORV_MEMORY_FILE, else\n"
    "                         ~/.cache/orvhtmlparser/memory.db); a text found there never goes to the engine\n"
    "      --no-memory        translate without a memory file ($ORV_MEMORY_FILE=none does the same)\n"
    "      --prefetch         send every text the job will need to the engine ahead, many in flight\n"
    "                         (apertium: the default; command: when this or --engine-procs is given)\n"
    "      --no-prefetch      ask the engine one text at a time, as the job goes\n"
    "      --engine-procs N   spread the texts sent ahead over N copies of the engine's program (default 1)\n"
    "%s"
    "      --registry FILE    the registry file (default: $ORV_REGISTRY_FILE, else the per-user file)\n"
    "  -h, --help             this text\n"
    "\n"
    "Engines:\n%s"
    "\n"
    "Exit status: 0 translated, 1 component not loadable, 2 usage error, 3 input or output error,\n"
    "4 stopped by Ctrl-C (nothing written for that page), 5 refused by a host setting, 6 engine error.\n";

const std::vector<OptionSpec> kOptions = [] {
  std::vector<OptionSpec> options = {
      {"output", 'o', true},    {"out-dir", 'd', true}, {"in-place", 0, false}, {"mode", 'm', true},
      {"engine", 'e', true},    {"timeout", 0, true},   {"charset", 0, true},   {"progress", 0, true},
      {"quiet", 'q', false},    {"registry", 0, true},  {"help", 'h', false},   {"memory", 0, true},
      {"no-memory", 0, false},  {"max-memory", 0, true}, {"engine-procs", 0, true}, {"no-prefetch", 0, false},
      {"prefetch", 0, false},
  };
  options.insert(options.end(), ExtensionOptions().begin(), ExtensionOptions().end());
  options.insert(options.end(), SiteOptions().begin(), SiteOptions().end());
  return options;
}();

// Why TranslateAll2 turned the run down, from the settings as they were before the call and
// Busy as it is after it (another program may have set it in between).
std::string ExplainRefusal(const std::optional<std::string>& context, const std::optional<std::string>& popUp,
                           const std::optional<std::string>& busy) {
  if (context && LeadingNumber(*context) == 1 && (!popUp || LeadingNumber(*popUp) == 0)) {
    return "the host setting Context was 1 and PopUpWnd is 0, which tells the component to ignore the request "
           "(it has now reset Context to 0, so the next run goes ahead; to keep it from coming back: " +
           SettingsAdvice("set PopUpWnd 1") + ")";
  }
  std::string error;
  auto busyNow = ReadSetting(*FindSetting("Busy"), error);
  if ((busy && LeadingNumber(*busy) == 1) || (busyNow && LeadingNumber(*busyNow) == 1)) {
    return "the host setting Busy is 1, and no run of ours holds it: another program set it, or marks a run of "
           "its own; if nothing else is translating, clear it with: " + SettingsAdvice("set Busy 0");
  }
  return "the component did not run (TranslateAll2 gave S_OK); check the host settings with: " +
         SettingsAdvice("list");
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

}  // namespace

int TranslateCommand(const std::vector<std::string>& arguments) {
  // Before any thread starts, so that only the watcher ever takes Ctrl-C during a run.
  BlockStopSignals();
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  std::string error;
  if (parsed.Has("help")) {
    std::printf(kHelp, kDefaultMode, kSiteOptionsHelp, engines::EngineListText().c_str());
    return kExitTranslated;
  }
  auto usage = [](const std::string& message) {
    PrintError(message + "\nTry 'orvhtml translate --help'.");
    return kExitUsage;
  };
  if (!parsed.error.empty()) return usage(parsed.error);
  if (parsed.operands.empty()) return usage("no page to translate");

  OutputChoice choice;
  int choices = 0;
  auto choose = [&](const char* option, OutputChoice::Kind kind) {
    if (!parsed.Has(option)) return;
    choice = {kind, parsed.Value(option)};
    ++choices;
  };
  choose("output", OutputChoice::Kind::File);
  choose("out-dir", OutputChoice::Kind::Folder);
  choose("in-place", OutputChoice::Kind::InPlace);
  if (choices > 1) return usage("give only one of -o, --out-dir and --in-place");
  if (choice.kind == OutputChoice::Kind::File && parsed.operands.size() != 1) {
    return usage("-o takes a single page; use --out-dir for several");
  }
  if (choices == 0) {
    if (parsed.operands.size() == 1 && parsed.operands[0] == "-") {
      choice = {OutputChoice::Kind::File, "-"};
    } else {
      return usage("say where the translation goes: -o OUT, --out-dir DIR or --in-place");
    }
  }
  std::string mode = parsed.Value("mode", kDefaultMode);
  if (mode != "structured" && mode != "quick") return usage("--mode is structured or quick, not \"" + mode + "\"");
  if (parsed.Has("charset") && html::CanonicalCharset(parsed.Value("charset"), false).empty()) {
    return usage("--charset takes a label of one of the web's encodings (utf-8, windows-1252, iso-8859-2, koi8-r, "
                 "shift_jis, gbk, ...), not \"" + parsed.Value("charset") + "\"");
  }
  bool quiet = parsed.Has("quiet");
  std::string progressName = parsed.Value("progress", isatty(STDERR_FILENO) ? "bar" : "plain");
  ProgressStyle progressStyle;
  if (quiet || progressName == "none") {
    progressStyle = ProgressStyle::Quiet;
  } else if (progressName == "bar") {
    progressStyle = ProgressStyle::Bar;
  } else if (progressName == "plain") {
    progressStyle = ProgressStyle::Plain;
  } else {
    return usage("--progress is bar, plain or none, not \"" + progressName + "\"");
  }
  engines::EngineSettings engineSettings;
  if (parsed.Has("timeout") && !ParseTimeout(parsed.Value("timeout"), engineSettings.timeout, error)) {
    return usage(error);
  }
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));
  MemoryChoice memoryChoice;
  if (std::string problem; !ChooseMemory(parsed, memoryChoice, problem)) return usage(problem);
  StreamOptions streamOptions;
  if (std::string problem; !ReadStreamOptions(parsed, streamOptions, problem)) return usage(problem);

  size_t memoryLimit = 0;
  if (parsed.Has("max-memory") && !ParseMemorySize(parsed.Value("max-memory"), memoryLimit)) {
    return usage("--max-memory takes a size such as 8G, 500M or 1.5G, not \"" + parsed.Value("max-memory") + "\"");
  }
  if (!parsed.Has("max-memory")) memoryLimit = AvailableMemory();

  if (choice.kind == OutputChoice::Kind::File && HasFolder(parsed.operands)) {
    return usage("-o writes a single page; use --out-dir or --in-place for a folder");
  }
  const std::string engineChoice = parsed.Value("engine", engines::kDefaultEngineSpec);
  ExtensionChoice extensions;
  if (std::string problem; !ReadExtensionChoice(parsed, engineChoice, extensions, problem)) return usage(problem);
  engineSettings.sourceLanguage = extensions.sourceLanguage;
  engineSettings.targetLanguage = extensions.targetLanguage;

  if (choice.kind != OutputChoice::Kind::File && WantsSiteRun(parsed.operands, parsed.Has("jobs"))) {
    SiteRequest request;
    request.outDir = choice.kind == OutputChoice::Kind::Folder ? choice.path : std::string();
    request.mode = mode;
    request.engine = parsed.Value("engine", engines::kDefaultEngineSpec);
    request.charset = parsed.Value("charset");
    if (parsed.Has("timeout")) request.timeoutMs = static_cast<long>(engineSettings.timeout.count());
    request.progress = progressStyle;
    request.quiet = quiet;
    request.memory = memoryChoice;
    request.memoryLimit = memoryLimit;
    request.stream = streamOptions;
    request.extensions = extensions;
    std::string problem;
    if (!ReadSiteOptions(parsed, request, problem)) return usage(problem);
    return TranslateSite(request);
  }


  // Every page and frame is opened, and every output planned, before anything is translated:
  // a plan that writes over an input or writes two documents to one file is refused whole.
  MemoryBudget budget(memoryLimit, mode == "quick", parsed.Has("max-memory"));
  if (std::find(parsed.operands.begin(), parsed.operands.end(), "") != parsed.operands.end()) {
    return usage("an empty page name: give a file name, or - for standard input");
  }
  int result = kExitTranslated;
  std::vector<OpenedInput> opened = OpenPages(parsed.operands, parsed.Value("charset"), budget, quiet, result);
  std::vector<PageToPlan> toPlan;
  for (const OpenedInput& input : opened) toPlan.push_back({input.name, &input.page});
  std::vector<PagePlan> plans;
  std::vector<std::string> planWarnings;
  if (!PlanOutputs(toPlan, choice, plans, planWarnings, error)) {
    PrintError(error + "\nNothing was translated.");
    return kExitInputOutput;
  }
  for (const std::string& warning : planWarnings) PrintError("warning: " + warning);

  Session session;
  int status = kExitTranslated;
  if (!session.MakeEngine(engineChoice, engineSettings, error, status)) {
    PrintError(error);
    return status;
  }
  if (!StartMemory(session, memoryChoice, parsed.Value("engine", engines::kDefaultEngineSpec), quiet, status)) {
    return status;
  }
  if (!session.MakeObject(quiet, error)) {
    PrintError(error);
    return kExitComponentError;
  }
  // The prefetcher opens each page again, frames and all, for a copy of its own.
  html::LoadOptions reopenOptions;
  reopenOptions.charset = parsed.Value("charset");
  Prefetcher prefetcher;
  if (!prefetcher.Start(session, streamOptions, parsed.Value("engine", engines::kDefaultEngineSpec), error)) {
    PrintError(error);
    return kExitEngine;
  }

  StopWatcher watcher;
  watcher.SetTarget(session.Object());
  ProgressDisplay display(progressStyle, mode == "quick");
  ComPtr<ProgressSink> sink = ProgressSink::Make(display);
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  if (ComPtr<IOrvHTMLParserObj>(session.Object()).As(container)) {
    container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point.Out());
  }
  if (!point || FAILED(point->Advise(sink->Unknown(), &cookie))) {
    if (!quiet) PrintError("warning: cannot follow the component's progress events");
    cookie = 0;
  }

  // Written only when it changes, so that a registry that may not be written but already holds
  // the mode serves the run.
  const std::string quickMode = mode == "quick" ? "1" : "0";
  std::string readError;
  auto storedMode = ReadSetting(*FindSetting("QuickMode"), readError);
  if ((!storedMode || (LeadingNumber(*storedMode) != 0) != (mode == "quick")) &&
      !WriteSetting(*FindSetting("QuickMode"), quickMode, error)) {
    PrintError(error + "\n(the run needs QuickMode " + quickMode + " for --mode " + mode + ")");
    return kExitInputOutput;
  }
  if (!WriteExtensionSettings(extensions, error)) {
    PrintError(error);
    return kExitInputOutput;
  }

  for (size_t p = 0; p < plans.size(); ++p) {
    const PagePlan& plan = plans[p];
    const html::OpenedPage& page = opened[p].page;
    if (watcher.StopRequested()) {
      result = kExitStopped;
      break;
    }
    // The whole-page run holds the lock beside the registry, so that two runs of ours never both
    // pass the component's Busy test.
    RunLock lock;
    if (lock.Take(true) == RunLock::Taken::HeldByOther) {
      std::string who = lock.OtherProcess() ? " (process " + std::to_string(lock.OtherProcess()) + ")" : "";
      PrintError(plan.name + ": the translation was refused: the host setting Busy: another run" + who +
                 " is translating with the registry " + RegistryFile() + "; try again when it has ended");
      result = kExitRefused;
      break;
    }
    std::string settingsError;
    auto context = ReadSetting(*FindSetting("Context"), settingsError);
    auto popUp = ReadSetting(*FindSetting("PopUpWnd"), settingsError);
    auto busy = ReadSetting(*FindSetting("Busy"), settingsError);
    if (busy && LeadingNumber(*busy) == 1 && lock.LeftByProcess() != 0) {
      // Set by a run of ours that died during its run (killed, or its terminal gone): no run
      // holds it any more.
      if (WriteSetting(*FindSetting("Busy"), "0", error)) {
        PrintError("note: the host setting Busy was left at 1 by an earlier run (process " +
                   std::to_string(lock.LeftByProcess()) + ") that ended during its run; it is cleared");
        busy = "0";
      } else {
        PrintError("warning: the host setting Busy was left at 1 by an earlier run that ended during its run, and "
                   "cannot be cleared: " + error);
      }
    }
    watcher.SetRunHoldsBusy(!busy || LeadingNumber(*busy) != 1);

    std::vector<std::string> names;
    for (const html::OpenedDocument& document : page.documents) {
      names.push_back(plan.name == "-" && &document == &page.documents.front() ? "-" : document.relativePath);
    }
    display.StartPage(names);
    prefetcher.Begin(plan.name, page, reopenOptions);
    HRESULT ran = session.Object()->TranslateAll2(session.EngineDispatch(), page.top.Get());
    prefetcher.End();
    watcher.SetRunHoldsBusy(false);
    lock.Release();
    display.Finish();

    if (watcher.StopRequested()) {
      PrintError(plan.name + ": stopped; nothing was written for this page");
      result = kExitStopped;
      break;
    }
    if (ran != S_FALSE) {
      PrintError(plan.name + ": the translation was refused: " + ExplainRefusal(context, popUp, busy));
      result = kExitRefused;
      break;
    }
    std::string written;
    {
      std::lock_guard<std::mutex> saving(watcher.SavingLock());
      if (!SavePage(plan, written, error)) {
        PrintError(plan.name + ": " + error);
        result = kExitInputOutput;
        continue;
      }
    }
    if (!quiet && !written.empty()) std::fprintf(stderr, "%s -> %s\n", plan.name.c_str(), written.c_str());
    if (!session.FlushMemory(error)) PrintError("warning: " + error);
  }
  if (!quiet) ReportMemory(session);
  if (!quiet) prefetcher.Report();

  if (cookie != 0) point->Unadvise(cookie);
  watcher.SetTarget(nullptr);
  if (session.ReportEngine() && result == kExitTranslated) result = kExitEngine;
  return result;
}

}  // namespace host
