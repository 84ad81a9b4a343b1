// StreamingEngine: what an engine that talks to a program offers for sending its requests
// ahead. An engine that has it is also an EngineBase; the host finds it with dynamic_cast.
//
//   if (auto* streaming = dynamic_cast<engines::StreamingEngine*>(engine)) {
//     streaming->StartStreaming(4, error);        // four copies of the program
//     streaming->Foresee(text, true);             // what a later TranslateRuns call will need
//   }
//
// Foresee sends what translating the text would send, without waiting for the answers; the
// later call that needs them waits only for what is still in flight. After StartStreaming
// every call goes through the stream; one whose request fails there is tried alone the usual
// way, so that its failure is reported as without a stream. Foresee may be called on another
// thread than the engine's other calls (one thread at a time for each).
#pragma once

#include "engines/engine_base.h"
#include "engines/request_stream.h"

namespace engines {

// True on a thread inside Foresee: exchanges only send ahead (and answer with nothing).
bool ForeseeingOnThisThread();
// Marks the calling thread as foreseeing for its lifetime.
class ForeseeScope {
 public:
  ForeseeScope();
  ~ForeseeScope();
  ForeseeScope(const ForeseeScope&) = delete;
  ForeseeScope& operator=(const ForeseeScope&) = delete;
};

class StreamingEngine {
 public:
  virtual bool StartStreaming(int copies, std::string& error) = 0;
  virtual void Foresee(const FormattedText& source, bool formatted) = 0;
  virtual StreamCounts Streamed() const = 0;

 protected:
  ~StreamingEngine() = default;
};

}  // namespace engines
