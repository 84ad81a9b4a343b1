// One message queue per thread: posting (from any thread), peeking, waiting and dispatching.
#include <atomic>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "platform/windows_table.h"

namespace orv::user {
namespace {

std::unordered_map<DWORD, std::unique_ptr<ThreadQueue>>& Queues() {
  // Guarded by UserMutex. The map is never freed, because QueueOwner destructors may still use it
  // while the process exits.
  static auto* queues = new std::unordered_map<DWORD, std::unique_ptr<ThreadQueue>>();
  return *queues;
}

// Removes the thread's queue and windows when the thread ends, so that posts to them fail
// instead of piling up.
struct QueueOwner {
  // Stays 0 until OwnQueueLocked makes a queue for this thread. GetCurrentThreadId counts from 1,
  // so 0 cannot be a real thread.
  DWORD thread = 0;
  ~QueueOwner() {
    if (!thread) return;
    std::lock_guard lock(UserMutex());
    Queues().erase(thread);
    ForgetThreadWindowsLocked(thread);
  }
};
thread_local QueueOwner queueOwner;

DWORD MessageTime() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

bool Matches(const MSG& message, HWND filter, UINT min, UINT max) {
  if (filter == kThreadMessagesOnly) {
    if (message.hwnd) return false;
  } else if (filter && message.hwnd != filter) {
    return false;
  }
  // A range of 0 to 0 accepts every number; otherwise both ends are included, so 5 to 7 accepts 5,
  // 6 and 7.
  return (min == 0 && max == 0) || (message.message >= min && message.message <= max);
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{window, message, wParam, lParam, MessageTime(), POINT{0, 0}};
}

void Post(ThreadQueue& queue, const MSG& message) {
  queue.messages.push_back(message);
  queue.arrived.notify_all();
}

// Takes or copies the first message that passes the filters; false when none waits.
bool TakeMessageLocked(ThreadQueue& queue, MSG* message, HWND filter, UINT min, UINT max, bool remove) {
  for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
    if (!Matches(*it, filter, min, max)) continue;
    *message = *it;
    if (remove) queue.messages.erase(it);
    return true;
  }
  // Quit is a flag rather than a queued message, so it is reported only when no queued message
  // passes the filters. A message posted after PostQuitMessage therefore still comes out first.
  // The filters do not apply to the quit message itself.
  if (queue.quitPending) {
    *message = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
    if (remove) queue.quitPending = false;
    return true;
  }
  return false;
}

bool FilterIsValidLocked(HWND filter) { return !filter || filter == kThreadMessagesOnly || FindWindowLocked(filter); }

}  // namespace

ThreadQueue* FindQueueLocked(DWORD thread) {
  auto found = Queues().find(thread);
  return found == Queues().end() ? nullptr : found->second.get();
}

ThreadQueue& OwnQueueLocked() {
  const DWORD thread = GetCurrentThreadId();
  auto& slot = Queues()[thread];
  if (!slot) {
    slot = std::make_unique<ThreadQueue>();
    // Tells the thread-local owner which queue to remove when this thread ends.
    queueOwner.thread = thread;
  }
  return *slot;
}

void DropWindowMessagesLocked(DWORD thread, HWND window) {
  ThreadQueue* queue = FindQueueLocked(thread);
  if (!queue) return;
  std::erase_if(queue->messages, [window](const MSG& message) { return message.hwnd == window; });
}

}  // namespace orv::user

using namespace orv::user;

DWORD GetCurrentThreadId() {
  // Numbers of our own rather than kernel thread ids, which are reused once a thread ends.
  static std::atomic<DWORD> lastId{0};
  thread_local const DWORD id = ++lastId;
  return id;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(UserMutex());
  if (!window) {
    Post(OwnQueueLocked(), MakeMessage(nullptr, message, wParam, lParam));
    return TRUE;
  }
  const WindowRecord* record = FindWindowLocked(window);
  if (!record) return FALSE;
  ThreadQueue* queue = FindQueueLocked(record->ownerThread);
  if (!queue) return FALSE;
  Post(*queue, MakeMessage(window, message, wParam, lParam));
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(UserMutex());
  // Posting never creates a queue for another thread: until the target has made its own through
  // OwnQueueLocked, the call fails.
  ThreadQueue* queue = FindQueueLocked(threadId);
  if (!queue) return FALSE;
  Post(*queue, MakeMessage(nullptr, message, wParam, lParam));
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard lock(UserMutex());
  ThreadQueue& queue = OwnQueueLocked();
  // Repeated calls do not add up: one quit is pending, with the code of the last call.
  queue.quitPending = true;
  queue.quitCode = exitCode;
  queue.arrived.notify_all();
}

BOOL PeekMessageA(MSG* msg, HWND filter, UINT min, UINT max, UINT removeFlags) {
  if (!msg) return FALSE;
  std::lock_guard lock(UserMutex());
  if (!FilterIsValidLocked(filter)) return FALSE;
  // Without PM_REMOVE the message, or the pending quit, stays and is found again by the next call.
  return TakeMessageLocked(OwnQueueLocked(), msg, filter, min, max, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND filter, UINT min, UINT max) {
  if (!msg) return -1;
  std::unique_lock lock(UserMutex());
  ThreadQueue& queue = OwnQueueLocked();
  for (;;) {
    // The filter window may be destroyed while we wait (by a message handler of another call).
    if (!FilterIsValidLocked(filter)) return -1;
    if (TakeMessageLocked(queue, msg, filter, min, max, true)) return msg->message == WM_QUIT ? 0 : 1;
    // Waiting releases UserMutex, without which no other thread could post. A wake-up proves
    // nothing by itself, since the new message may fail the filters, so the loop checks the filter
    // window and the queue again.
    queue.arrived.wait(lock);
  }
}

BOOL TranslateMessage(const MSG* /*msg*/) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages posted to a thread have no window and so no receiver here; the loop that fetched them
  // must handle them itself.
  if (!msg || !msg->hwnd) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
