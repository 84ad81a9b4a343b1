// The hard stop behind a run's memory limit. The budget (host/memory_budget.h) refuses pages
// that would need too much before they are opened, but its factors are estimates, and a page of
// an unusual shape can take far more than its size suggests. The watch reads the process's
// resident size every few milliseconds on a thread of its own; once it passes the limit (counted,
// as the budget counts it, above what the process held before it opened any page), the run
// ends at once, as a second Ctrl-C ends it (no output file is left half-written, Busy is reset),
// with a message that says the limit, and exit status kExitInputOutput.
//
//   StopWatcher watcher;
//   MemoryWatch watch(limit, ResidentMemory(), watcher, "--max-memory SIZE sets how much the run may take");
//
// Borrows the watcher, which must outlive the watch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "host/stop_watcher.h"

namespace host {

// The process's resident set size in bytes; 0 when it cannot be read.
size_t ResidentMemory();

class MemoryWatch {
 public:
  // `limit` 0: no watch.
  MemoryWatch(size_t limit, size_t baseline, StopWatcher& watcher, std::string advice);
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

 private:
  void Watch();

  const size_t limit_;
  const size_t baseline_;
  StopWatcher& watcher_;
  const std::string advice_;
  std::mutex mutex_;
  std::condition_variable ending_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace host
