// What translate and text share: the engine chosen by --engine, and the component object
// loaded as a real host loads it, with the FormatRun class registered in the process and the
// component's message boxes shown as lines on standard error.
//
// Ownership: the session holds the engine and the object; both are released, in that order of
// need (object first), before the apartment is left in the destructor.
#pragma once

#include <memory>
#include <string>

#include "engines/engine_choice.h"
#include "engines/memory_engine.h"
#include "engines/run_list.h"
#include "engines/translation_memory.h"
#include "host/page_places.h"
#include "outside/component.h"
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

  // Puts a translation memory in front of the engine (after MakeEngine): the file at `path`, or
  // with an empty path one that lasts as long as the session. False with a message.
  bool UseMemory(const std::string& path, const std::string& engineChoice, std::string& error);
  // Writes the memory's new answers; false with a message.
  bool FlushMemory(std::string& error);
  // Where the run's own entries of the memory begin (engines::TranslationMemory::RunStart).
  long long MemoryRunStart() const { return memory_ ? memory_->RunStart() : 0; }
  void SetMemoryRunStart(long long mark) {
    if (memory_) memory_->SetRunStart(mark);
  }
  // Keeps, for the memory, where the texts asked since the last call stand on `page` (as
  // PageKey names it); nothing without a memory.
  void RecordUses(const std::string& page, const PagePlaces& places);
  // The memory's front engine, or null without a memory.
  engines::MemoryEngine* Memory() const { return front_.Get(); }
  // A memory that may not be written: read and used, new answers kept for this run alone.
  bool MemoryReadOnly() const { return memory_ && memory_->ReadOnly(); }

  engines::EngineBase* Engine() const { return engine_.Get(); }
  // What the component is given: the memory's front when there is one, else the engine.
  IDispatch* EngineDispatch() const {
    return front_ ? static_cast<IDispatch*>(front_.Get()) : static_cast<IDispatch*>(engine_.Get());
  }
  IOrvHTMLParserObj* Object() const { return object_.Get(); }
  // Prints what became of the texts the engine was given, when some stayed untranslated or the
  // engine stopped working: how many of how many, and why for the first few. True if it did.
  bool ReportEngine() const;

 private:
  bool comReady_ = false;
  std::unique_ptr<engines::FormatRunClassRegistration> formatRuns_;
  ComPtr<engines::EngineBase> engine_;
  // The languages the engine was told: a program may answer by them, so the memory keys by them.
  std::string languages_;
  engines::EngineSettings settings_;  // what the memory's engine key is made of
  std::unique_ptr<engines::TranslationMemory> memory_;
  ComPtr<engines::MemoryEngine> front_;
  ComPtr<IOrvHTMLParserObj> object_;
};

}  // namespace host
