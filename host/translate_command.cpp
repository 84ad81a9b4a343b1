// orvhtml translate: opens pages with their frames, translates them with TranslateAll2, and
// saves every translated document where the options say, never over an input unless asked.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <unistd.h>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/host_settings.h"
#include "host/output_plan.h"
#include "host/progress_display.h"
#include "host/session.h"
#include "host/stop_watcher.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] =
    "Usage: orvhtml translate PAGE... (-o OUT | --out-dir DIR | --in-place) [options]\n"
    "Translates HTML pages, with the frames they hold, in place of their text.\n"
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
    "      --progress STYLE   bar (default on a terminal), plain (one line per phase and ten percent), none\n"
    "  -q, --quiet            print nothing but errors\n"
    "      --registry FILE    the registry file (default: $ORV_REGISTRY_FILE, else the per-user file)\n"
    "  -h, --help             this text\n"
    "\n"
    "Engines:\n%s"
    "\n"
    "Exit status: 0 translated, 1 component not loadable, 2 usage error, 3 input or output error,\n"
    "4 stopped by Ctrl-C (nothing written for that page), 5 refused by a host setting, 6 engine error.\n";

const std::vector<OptionSpec> kOptions = {
    {"output", 'o', true},    {"out-dir", 'd', true}, {"in-place", 0, false}, {"mode", 'm', true},
    {"engine", 'e', true},    {"timeout", 0, true},   {"charset", 0, true},   {"progress", 0, true},
    {"quiet", 'q', false},    {"registry", 0, true},  {"help", 'h', false},
};

// Why TranslateAll2 turned the run down, from the settings as they were before the call.
std::string ExplainRefusal(const std::optional<std::string>& context, const std::optional<std::string>& popUp,
                           const std::optional<std::string>& busy) {
  if (context && LeadingNumber(*context) == 1 && (!popUp || LeadingNumber(*popUp) == 0)) {
    return "the host setting Context was 1 and PopUpWnd is 0, which tells the component to ignore the request "
           "(it has now reset Context to 0, so the next run goes ahead; to keep it from coming back: "
           "orvhtml settings set PopUpWnd 1)";
  }
  if (busy && LeadingNumber(*busy) == 1) {
    return "the host setting Busy is 1: another run is under way, or an earlier one ended abnormally; "
           "if no other run is going on, clear it with: orvhtml settings set Busy 0";
  }
  return "the component did not run (TranslateAll2 gave S_OK); check the host settings with: orvhtml settings list";
}

bool ReadStandardInput(std::string& bytes) {
  bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  return !std::cin.bad();
}

}  // namespace

int TranslateCommand(const std::vector<std::string>& arguments) {
  // Before any thread starts, so that only the watcher ever takes Ctrl-C during a run.
  BlockStopSignals();
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::printf(kHelp, kDefaultMode, engines::EngineListText().c_str());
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
  if (parsed.Has("timeout")) {
    char* end = nullptr;
    std::string text = parsed.Value("timeout");
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) {
      return usage("--timeout takes seconds (more than 0), not \"" + text + "\"");
    }
    engineSettings.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  }
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));

  Session session;
  std::string error;
  int status = kExitTranslated;
  if (!session.MakeEngine(parsed.Value("engine", engines::kDefaultEngineSpec), engineSettings, error, status)) {
    PrintError(error);
    return status;
  }
  if (!session.MakeObject(quiet, error)) {
    PrintError(error);
    return kExitComponentError;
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

  if (!WriteSetting(*FindSetting("QuickMode"), mode == "quick" ? "1" : "0", error)) {
    PrintError(error);
    return kExitInputOutput;
  }

  // Every page given is an input that must not be overwritten, frames included once known.
  std::set<std::string> inputs;
  for (const std::string& page : parsed.operands) {
    if (page != "-") inputs.insert(SamePathKey(page));
  }

  int result = kExitTranslated;
  html::LoadOptions loadOptions;
  loadOptions.charset = parsed.Value("charset");
  for (const std::string& page : parsed.operands) {
    if (watcher.StopRequested()) {
      result = kExitStopped;
      break;
    }
    html::OpenResult opened;
    if (page == "-") {
      std::string bytes;
      if (!ReadStandardInput(bytes)) {
        PrintError("-: cannot read standard input");
        result = kExitInputOutput;
        continue;
      }
      opened = html::OpenPageBytes(bytes, (fs::current_path() / "stdin.html").string(), loadOptions);
    } else {
      opened = html::OpenPageFile(page, loadOptions);
    }
    if (!opened.ok) {
      PrintError(page + ": " + opened.error);
      result = kExitInputOutput;
      continue;
    }
    if (!quiet) {
      for (const std::string& warning : opened.page.warnings) PrintError(page + ": warning: " + warning);
    }
    for (const html::OpenedDocument& document : opened.page.documents) {
      if (!document.location.empty()) inputs.insert(SamePathKey(document.location));
    }
    std::vector<PlannedOutput> outputs;
    if (!PlanOutputs(opened.page, page == "-", choice, inputs, outputs, error)) {
      PrintError(page + ": " + error);
      result = kExitInputOutput;
      continue;
    }

    std::string settingsError;
    auto context = ReadSetting(*FindSetting("Context"), settingsError);
    auto popUp = ReadSetting(*FindSetting("PopUpWnd"), settingsError);
    auto busy = ReadSetting(*FindSetting("Busy"), settingsError);

    std::vector<std::string> names;
    for (const html::OpenedDocument& document : opened.page.documents) {
      names.push_back(page == "-" && &document == &opened.page.documents.front() ? "-" : document.relativePath);
    }
    display.StartPage(names);
    HRESULT ran = session.Object()->TranslateAll2(session.EngineDispatch(), opened.page.top.Get());
    display.Finish();

    if (watcher.StopRequested()) {
      PrintError(page + ": stopped; nothing was written for this page");
      result = kExitStopped;
      break;
    }
    if (ran != S_FALSE) {
      PrintError(page + ": the translation was refused: " + ExplainRefusal(context, popUp, busy));
      result = kExitRefused;
      break;
    }
    std::string written;
    {
      std::lock_guard<std::mutex> saving(watcher.SavingLock());
      if (!SaveOutputs(outputs, written, error)) {
        PrintError(page + ": " + error);
        result = kExitInputOutput;
        continue;
      }
    }
    if (!quiet && !written.empty()) std::fprintf(stderr, "%s -> %s\n", page == "-" ? "-" : page.c_str(), written.c_str());
  }

  if (cookie != 0) point->Unadvise(cookie);
  watcher.SetTarget(nullptr);
  if (int failures = session.EngineFailures(); failures > 0) {
    PrintError(std::to_string(failures) + " engine call" + (failures == 1 ? "" : "s") +
               " failed; their texts were kept as they were. Last error: " + session.Engine()->LastError());
    if (result == kExitTranslated) result = kExitEngine;
  }
  return result;
}

}  // namespace host
