/*
 * Sets up and takes down what a translation needs: the COM runtime, the engine, an optional memory
 * in front of it and the component object. MakeEngine comes before UseMemory, which wraps the
 * engine and builds its keys from the settings kept there. MakeObject relies on what the
 * constructor prepared and reports its failures. After each page RecordUses moves the texts asked
 * for into the memory, and the destructor undoes everything in a fixed order.
 */
#include "host/session.h"

#include <unistd.h>
#include <cstdio>

#include "host/commands.h"
#include "host/component_loader.h"
#include "host/exit_status.h"
#include "host/known_settings.h"
#include "host/standard_streams.h"
#include "platform/com_runtime.h"
#include "platform/last_error.h"
#include "platform/user.h"

namespace host {

Session::Session() {
  // A failure is only remembered here, because a constructor has no way to return a message;
  // MakeObject reports it.
  comReady_ = SUCCEEDED(CoInitialize(nullptr));
  formatRuns_ = std::make_unique<engines::FormatRunClassRegistration>();
  SetMessageBoxHandler([](HWND, std::u16string_view text, std::u16string_view caption, UINT) {
    std::fprintf(stderr, "orvhtml: message from the component: %s: %s\n", Utf16ToUtf8(caption).c_str(),
                 Utf16ToUtf8(text).c_str());
    // A box the component shows for a failed registry write comes with the write's status as the
    // thread's last error; it is said once in our words, with the cure.
    static bool explained = false;
    const DWORD cause = GetLastError();
    // Cleared so that a later box is not blamed on this same error.
    SetLastError(ERROR_SUCCESS);
    if (!explained && cause != ERROR_SUCCESS) {
      explained = true;
      PrintError("(that is: a host setting could not be written; " +
                 ExplainRegistryStatus(static_cast<LSTATUS>(cause)) +
                 ". The run goes on with the settings as they are.)");
    }
    // Answers the box at once, so the run does not wait for anyone.
    return IDOK;
  });
}

// Users go before what they use: the object before the engines it may call, the front before the
// memory it was made over. COM objects must be gone before CoUninitialize, which may only match a
// successful CoInitialize.
Session::~Session() {
  object_.Reset();
  front_.Reset();
  memory_.reset();  // writes what it has not yet written
  engine_.Reset();
  formatRuns_.reset();
  SetMessageBoxHandler(nullptr);
  if (comReady_) CoUninitialize();
}

bool Session::MakeEngine(const std::string& choice, const engines::EngineSettings& settings, std::string& error,
                         int& status) {
  engines::CreatedEngine created = engines::CreateEngine(choice, settings);
  if (!created.engine) {
    error = created.error;
    status = kExitUsage;
    return false;
  }
  if (!created.engine->Prepare(error)) {
    status = kExitEngine;
    return false;
  }
  // Stored only once Prepare has succeeded, so a failed call leaves the session's engine as it
  // was.
  engine_ = created.engine;
  languages_ = engines::LanguagesIdentity(settings.sourceLanguage, settings.targetLanguage);
  settings_ = settings;
  // The engine program's own voice, kept with --quiet too; on a terminal the progress bar's line
  // is cleared first (the bar is drawn again with the next event).
  engine_->SetErrorLineListener([name = choice, terminal = isatty(STDERR_FILENO) == 1](const std::string& line) {
    std::fprintf(stderr, "%s%s: %s\n", terminal ? "\r\x1b[K" : "", name.c_str(), Printable(line).c_str());
  });
  return true;
}

bool Session::UseMemory(const std::string& path, const std::string& engineChoice, std::string& error) {
  if (!engine_) {
    error = "no engine to put a memory in front of";
    return false;
  }
  memory_ =
      path.empty() ? engines::TranslationMemory::OpenInMemory(error) : engines::TranslationMemory::Open(path, error);
  if (!memory_) return false;
  front_ = engines::MemoryEngine::Make(engine_, *memory_, engines::AnswersKey(engineChoice, settings_),
                                       engines::ReviewedIdentity(languages_));
  if (!front_) {
    // Without this, a memory with no front would remain and FlushMemory would still act on it.
    memory_.reset();
    error = "out of memory";
    return false;
  }
  return true;
}

void Session::RecordUses(const std::string& page, const PagePlaces& places) {
  if (!memory_ || !front_) return;
  memory_->RecordPage(places.Uses(page, front_->Asked()));
  // Emptied after recording, or the next page would be credited with this page's texts too.
  front_->ForgetAsked();
}

// Having no memory counts as success, so callers need not ask first.
bool Session::FlushMemory(std::string& error) { return !memory_ || memory_->Flush(error); }

bool Session::ReportEngine() const {
  if (!engine_) return false;
  std::vector<std::string> lines = engine_->Tally().Summary();
  for (const std::string& line : lines) PrintError(line);
  return !lines.empty();
}

bool Session::MakeObject(bool quiet, std::string& error) {
  if (!comReady_) {
    error = "cannot initialise the COM runtime";
    return false;
  }
  if (!formatRuns_->Registered()) {
    error = "cannot register the FormatRun class in this process";
    return false;
  }
  std::string notice;
  object_ = LoadParserObject(notice, error);
  // `quiet` silences only the notice; `error` still reaches the caller.
  if (!notice.empty() && !quiet) std::fprintf(stderr, "orvhtml: %s\n", notice.c_str());
  return static_cast<bool>(object_);
}

}  // namespace host
