/*
 * Polls the process's resident size on a background thread and ends the run once growth over the
 * baseline passes the limit. The destructor sets a flag under the mutex, wakes the thread and
 * joins it. An unreadable size counts as 0, so it never ends a run.
 */
#include "host/memory_watch.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>

#include "host/exit_status.h"
#include "html/page_io.h"

namespace host {
namespace {

constexpr std::chrono::milliseconds kInterval{10};

#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_SANITIZER 1
#endif
#endif

// What the limit allows: a build with the address sanitizer holds about three times what the
// program itself takes (shadow memory, freed blocks kept in quarantine), which is not the pages'.
size_t Allowed(size_t limit) {
#ifdef ORV_ADDRESS_SANITIZER
  // The test comes first so that the product and sum cannot overflow; a 1 GiB limit becomes 3 GiB
  // plus 64 MiB.
  return limit > (SIZE_MAX - (size_t{64} << 20)) / 3 ? SIZE_MAX : limit * 3 + (size_t{64} << 20);
#else
  return limit;
#endif
}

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
  // With a limit of 0 no thread was started, and joining it would throw.
  if (thread_.joinable()) thread_.join();
}

void MemoryWatch::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waiting releases the mutex, so the destructor can set the flag between readings.
  while (!ending_.wait_for(lock, kInterval, [this] { return ended_; })) {
    const size_t resident = ResidentMemory();
    // Without the clamp, a size below the baseline would wrap round to a huge number.
    const size_t taken = resident > baseline_ ? resident - baseline_ : 0;
    if (taken <= Allowed(limit_)) continue;
    watcher_.EndAtOnce("orvhtml: the pages took " + html::SizeText(taken) + " of memory, more than the " +
                           html::SizeText(limit_) +
                           " it may take: ended; no output written for the page being "
                           "translated. " +
                           advice_,
                       kExitInputOutput);
  }
}

}  // namespace host
