// orvhtml text: translates plain strings with TranslateText. The object translates texts only
// with the engine it was given by a TranslateFrame or TranslateAll2 call, so the command first
// hands it the engine with a TranslateFrame on an empty page, as a host must.
#include <cstdio>
#include <iostream>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/memory_choice.h"
#include "host/memory_use.h"
#include "host/option_table.h"
#include "host/session.h"
#include "host/standard_streams.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

constexpr char kHelp[] =
    "Usage: orvhtml text [options] TEXT...\n"
    "Translates each TEXT (or, with none given, each line of standard input) and prints its translation\n"
    "on a line of its own.\n"
    "\n"
    "%s"
    "\n"
    "Engines:\n%s";

const std::vector<OptionSpec> kOptions = OptionsOf(kText);

}  // namespace

int TextCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseArguments(arguments, kOptions);
  if (parsed.Has("help")) {
    std::printf(kHelp, OptionsHelp(kText).c_str(), engines::EngineListText().c_str());
    return kExitTranslated;
  }
  if (!parsed.error.empty()) {
    PrintError(parsed.error + "\nTry 'orvhtml text --help'.");
    return kExitUsage;
  }
  engines::EngineSettings settings;
  std::string error;
  if (parsed.Has("timeout") && !ReadTimeout(parsed, settings.timeout, error)) {
    PrintError(error + "\nTry 'orvhtml text --help'.");
    return kExitUsage;
  }
  std::vector<std::string> texts = parsed.operands;
  const bool fromInput = texts.empty();
  LineReader lines;
  if (fromInput && !lines.Ready(error)) {
    PrintError(error);
    return kExitInputOutput;
  }
  if (parsed.Has("registry")) SetRegistryFile(parsed.Value("registry"));
  MemoryChoice memory;
  if (!ChooseMemory(parsed, memory, error)) {
    PrintError(error + "\nTry 'orvhtml text --help'.");
    return kExitUsage;
  }

  Session session;
  int status = kExitTranslated;
  const std::string engine = parsed.Value("engine", engines::kDefaultEngineSpec);
  if (!session.MakeEngine(engine, settings, error, status)) {
    PrintError(error);
    return status;
  }
  if (!StartMemory(session, memory, engine, false, status)) return status;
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

  size_t next = 0;
  std::string line;
  for (;;) {
    if (fromInput) {
      if (!lines.Next(line)) break;
    } else {
      if (next == texts.size()) break;
      line = texts[next++];
    }
    // The component counts a text up to its first NUL: each piece between NUL bytes is
    // translated by itself and the NULs kept.
    std::string output;
    size_t start = 0;
    for (;;) {
      size_t nul = line.find('\0', start);
      std::string piece = line.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
      Bstr source(piece.c_str());
      Bstr translation;
      HRESULT ran = session.Object()->TranslateText(session.EngineDispatch(), source.Get(), translation.Out());
      // An empty text is not sent to the engine (S_OK); it stays empty.
      output += ran == S_FALSE ? translation.Utf8() : piece;
      if (nul == std::string::npos) break;
      output.push_back('\0');
      start = nul + 1;
    }
    output.push_back('\n');
    if (!WriteStandardOutput(output, error)) {
      PrintError(error);
      return kExitInputOutput;
    }
  }
  if (!session.FlushMemory(error)) PrintError("warning: " + error);
  if (!lines.error().empty()) {
    PrintError(lines.error());
    return kExitInputOutput;
  }
  if (session.ReportEngine()) return kExitEngine;
  return kExitTranslated;
}

}  // namespace host
