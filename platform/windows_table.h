// Shared between the window and message-queue files of platform/: the one lock of the user
// interface layer, the window records and the per-thread queues.
//
// Everything here is used with UserMutex() held. No window procedure is ever called with it
// held: callers copy what they need and unlock first.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "platform/user.h"

namespace orv::user {

std::mutex& UserMutex();

struct WindowRecord {
  std::string className;  // folded
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  DWORD ownerThread = 0;
  bool destroying = false;
};

// Null when `window` is not a live window.
WindowRecord* FindWindowLocked(HWND window);
// Forgets the windows of a thread that ends.
void ForgetThreadWindowsLocked(DWORD thread);

struct ThreadQueue {
  std::deque<MSG> messages;
  bool quitPending = false;
  int quitCode = 0;
  std::condition_variable arrived;
};

// The queue of `thread`; null when that thread has none (yet, or any more).
ThreadQueue* FindQueueLocked(DWORD thread);
// The calling thread's queue, created on first use.
ThreadQueue& OwnQueueLocked();
// Removes the messages queued for `window` from its thread's queue.
void DropWindowMessagesLocked(DWORD thread, HWND window);

}  // namespace orv::user
