#include "host/memory_watch.h"

#include <unistd.h>

#include <chrono>
#include <fstream>

#include "host/exit_status.h"
#include "html/page_io.h"

namespace host {
namespace {

constexpr std::chrono::milliseconds kInterval{10};

}  // namespace

size_t ResidentMemory() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? resident * static_cast<size_t>(pageSize) : 0;
}

MemoryWatch::MemoryWatch(size_t limit, size_t baseline, StopWatcher& watcher, std::string advice)
    : limit_(limit), baseline_(baseline), watcher_(watcher), advice_(std::move(advice)) {
  if (limit_ > 0) thread_ = std::thread([this] { Watch(); });
}

MemoryWatch::~MemoryWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  ending_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MemoryWatch::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_.wait_for(lock, kInterval, [this] { return ended_; })) {
    const size_t resident = ResidentMemory();
    const size_t taken = resident > baseline_ ? resident - baseline_ : 0;
    if (taken <= limit_) continue;
    watcher_.EndAtOnce("orvhtml: the pages took " + html::SizeText(taken) + " of memory, more than the " +
                           html::SizeText(limit_) +
                           " it may take: ended; no output written for the page being "
                           "translated. " +
                           advice_,
                       kExitInputOutput);
  }
}

}  // namespace host
