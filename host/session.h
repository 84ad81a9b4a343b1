// What translate and text share: the engine chosen by --engine, and the component object
// loaded as a real host loads it, with the FormatRun class registered in the process and the
// component's message boxes shown as lines on standard error.
//
// Ownership: the session holds the engine and the object; both are released, in that order of
// need (object first), before the apartment is left in the destructor.
#pragma once

#include <memory>
#include <string>

#include "component/orv_interfaces.h"
#include "engines/engine_choice.h"
#include "engines/run_list.h"
#include "platform/com_ptr.h"

namespace host {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Makes the engine; false with a message for the user (and the exit status to give).
  bool MakeEngine(const std::string& choice, const engines::EngineSettings& settings, std::string& error, int& status);
  // Loads and creates the component object; false with a message.
  bool MakeObject(bool quiet, std::string& error);

  engines::EngineBase* Engine() const { return engine_.Get(); }
  IDispatch* EngineDispatch() const { return engine_.Get(); }
  IOrvHTMLParserObj* Object() const { return object_.Get(); }
  // The engine's failures during the session, reported as they happen (first few) and counted.
  int EngineFailures() const { return engine_ ? engine_->FailedCalls() : 0; }

 private:
  bool comReady_ = false;
  std::unique_ptr<engines::FormatRunClassRegistration> formatRuns_;
  ComPtr<engines::EngineBase> engine_;
  ComPtr<IOrvHTMLParserObj> object_;
  int errorsShown_ = 0;
};

}  // namespace host
