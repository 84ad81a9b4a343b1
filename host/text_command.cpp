// orvhtml text: translates plain strings with TranslateText. The object translates texts only
// with the engine it was given by a TranslateFrame or TranslateAll2 call, so the command first
// hands it the engine with a TranslateFrame on an empty page, as a host must.
#include <cstdio>
#include <iostream>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/session.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

constexpr char kHelp[] =
    "Usage: orvhtml text [options] TEXT...\n"
    "Translates each TEXT (or, with none given, each line of standard input) and prints its translation\n"
    "on a line of its own.\n"
    "\n"
    "  -e, --engine ENGINE    the translation engine (default: pseudo)\n"
    "      --timeout SECONDS  how long one engine call may take (default 10)\n"
    "      --registry FILE    the registry file\n"
    "  -h, --help             this text\n"
    "\n"
    "Engines:\n%s";

const std::vector<OptionSpec> kOptions = {
    {"engine", 'e', true}, {"timeout", 0, true}, {"registry", 0, true}, {"help", 'h', false}};

}  // namespace

int TextCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::printf(kHelp, engines::EngineListText().c_str());
    return kExitTranslated;
  }
  if (!parsed.error.empty()) {
    PrintError(parsed.error + "\nTry 'orvhtml text --help'.");
    return kExitUsage;
  }
  engines::EngineSettings settings;
  if (parsed.Has("timeout")) {
    double seconds = std::strtod(parsed.Value("timeout").c_str(), nullptr);
    if (!(seconds > 0)) {
      PrintError("--timeout takes seconds (more than 0)");
      return kExitUsage;
    }
    settings.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  }
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));

  Session session;
  std::string error;
  int status = kExitTranslated;
  if (!session.MakeEngine(parsed.Value("engine", engines::kDefaultEngineSpec), settings, error, status)) {
    PrintError(error);
    return status;
  }
  if (!session.MakeObject(false, error)) {
    PrintError(error);
    return kExitComponentError;
  }
  html::OpenResult blank = html::OpenPageBytes("<html><head></head><body></body></html>", "blank.html");
  if (!blank.ok) {
    PrintError("cannot make the empty page that gives the component its engine: " + blank.error);
    return kExitComponentError;
  }
  session.Object()->TranslateFrame(session.EngineDispatch(), blank.page.top.Get(), nullptr);

  std::vector<std::string> texts = parsed.operands;
  bool fromInput = texts.empty();
  std::string line;
  auto next = [&](std::string& text) {
    if (!fromInput) {
      if (texts.empty()) return false;
      text = texts.front();
      texts.erase(texts.begin());
      return true;
    }
    return static_cast<bool>(std::getline(std::cin, text));
  };
  while (next(line)) {
    Bstr source(line.c_str());
    Bstr translation;
    HRESULT ran = session.Object()->TranslateText(session.EngineDispatch(), source.Get(), translation.Out());
    // An empty text is not sent to the engine (S_OK); it stays empty.
    std::printf("%s\n", ran == S_FALSE ? translation.Utf8().c_str() : line.c_str());
  }
  std::fflush(stdout);
  if (int failures = session.EngineFailures(); failures > 0) {
    PrintError(std::to_string(failures) + " engine call(s) failed; those texts are printed as they were");
    return kExitEngine;
  }
  return kExitTranslated;
}

}  // namespace host
