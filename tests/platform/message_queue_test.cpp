/*
 * These tests check the per-thread message queue: filtering, order, quitting and the lifetime of
 * queues and windows. Messages are posted from the test's own thread or from a second one, then
 * taken with PeekMessageA, which returns at once, or GetMessageA, which waits. Dispatched messages
 * reach the fixture's window procedure, which records them in calls and asks onMessage for the
 * result. A queue and its windows belong to one thread and end with it.
 */
#include <future>
#include <thread>
#include <vector>

#include "tests/platform/window_recorder.h"

namespace {

using MessageQueueTest = WindowTest;

// As a filter this selects messages posted to the thread itself, with no window, while a null
// filter accepts everything.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct PeekCase {
  const char* name;
  int filterWindow;  // index into the windows, -1 for null, -2 for (HWND)-1
  UINT min, max;
  bool found;
  int expectedWindow;  // as filterWindow, -1 for no window
  UINT expectedMessage;
};

TEST_F(MessageQueueTest, PeekFiltersByWindowAndRangeAndNoRemoveKeepsTheQueue) {
  const HWND a = MakeWindow();
  const HWND b = MakeWindow();
  const HWND windows[] = {a, b};
  // wParam numbers the four messages in posting order, so that the removal check below can tell
  // them apart.
  ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 3, 0));
  ASSERT_TRUE(PostMessageA(a, WM_APP, 4, 0));

  const PeekCase cases[] = {
      {"no filter gives the first", -1, 0, 0, true, 0, WM_USER + 1},
      {"window filter", 1, 0, 0, true, 1, WM_USER + 2},
      {"thread messages only", -2, 0, 0, true, -1, WM_USER + 3},
      {"window and range", 0, WM_APP, WM_APP, true, 0, WM_APP},
      {"range only", -1, WM_USER + 2, WM_USER + 3, true, 1, WM_USER + 2},
      {"window and range with nothing in it", 0, WM_USER + 2, WM_USER + 3, false, 0, 0},
  };
  for (const PeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND filter = c.filterWindow == -1 ? nullptr : c.filterWindow == -2 ? kThreadOnly : windows[c.filterWindow];
    MSG message{};
    // PM_NOREMOVE leaves all four messages for every case. A range of 0 to 0 means no range, and
    // the earliest match wins: "range only" fits the second and third messages and gives the
    // second.
    ASSERT_EQ(PeekMessageA(&message, filter, c.min, c.max, PM_NOREMOVE), c.found ? TRUE : FALSE);
    // With nothing found there is no message to compare.
    if (!c.found) continue;
    EXPECT_EQ(message.hwnd, c.expectedWindow == -1 ? nullptr : windows[c.expectedWindow]);
    EXPECT_EQ(message.message, c.expectedMessage);
  }

  // Taking one from the middle leaves the others in their order.
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, kThreadOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
  std::vector<WPARAM> rest;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) rest.push_back(message.wParam);
  EXPECT_EQ(rest, (std::vector<WPARAM>{1, 2, 4}));
}

TEST_F(MessageQueueTest, QuitComesAfterThePostedMessagesAndIsConsumedOnce) {
  const HWND window = MakeWindow();
  ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 0));
  // Posted between two window messages, yet it must arrive after both: the quit is held back until
  // no posted message is left.
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageA(window, WM_USER, 2, 0));

  MSG message{};
  // A filter that excludes the waiting messages still lets the quit through.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_EQ(message.message, WM_QUIT);

  std::vector<UINT> order;
  std::vector<WPARAM> parameters;
  // PeekMessageA returns true for WM_QUIT as well, unlike GetMessageA, so this loop ends only when
  // the queue is empty.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(message.message);
    parameters.push_back(message.wParam);
    if (message.message == WM_QUIT) {
      EXPECT_EQ(message.hwnd, nullptr);
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_QUIT}));
  EXPECT_EQ(parameters, (std::vector<WPARAM>{1, 2, 7}));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, GetMessageWaitsForPostsFromAnotherThreadAndEndsAtQuit) {
  const HWND window = MakeWindow();
  const DWORD mainThread = GetCurrentThreadId();
  constexpr int kCount = 200;
  // The posts may land before or while the main thread waits. WM_CLOSE goes last, so all 200
  // numbered messages are handled before the quit it triggers.
  std::thread poster([window] {
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(PostMessageA(window, WM_USER, static_cast<WPARAM>(i), 0));
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  });
  // Can be set after the poster has started, because the window procedure runs on this thread and
  // only once the loop below dispatches. PostQuitMessage acts on the calling thread, which is
  // therefore the one in the loop.
  onMessage = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CLOSE) PostQuitMessage(3);
    return 0;
  };
  MSG message{};
  BOOL result;
  // GetMessageA gives 0 for WM_QUIT and -1 for an error. Both end the loop, and the check after it
  // tells them apart.
  while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  poster.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message.wParam, 3u);

  std::vector<WPARAM> received;
  for (const RecordedCall& call : calls) {
    // The window receives other messages too, WM_CLOSE among them.
    if (call.message != WM_USER) continue;
    received.push_back(call.wParam);
    EXPECT_EQ(call.thread, mainThread);
  }
  ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(received[i], static_cast<WPARAM>(i));
}

TEST_F(MessageQueueTest, ThreadMessagesReachOnlyThreadsWithAQueue) {
  std::promise<DWORD> started;
  std::promise<void> ended;
  std::vector<UINT> seen;
  // Starts at -1, so that the 0 expected below must come from GetMessageA.
  BOOL lastResult = -1;
  std::thread worker([&] {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // Announced only after the peek has made the queue; a post sent earlier could fail.
    started.set_value(GetCurrentThreadId());
    while ((lastResult = GetMessageA(&message, nullptr, 0, 0)) > 0) seen.push_back(message.message);
  });
  const DWORD workerId = started.get_future().get();
  EXPECT_NE(workerId, GetCurrentThreadId());
  EXPECT_TRUE(PostThreadMessageA(workerId, WM_APP + 1, 0, 0));
  EXPECT_TRUE(PostThreadMessageA(workerId, WM_QUIT, 0, 0));
  // After the join, seen and lastResult can be read without a race.
  worker.join();
  EXPECT_EQ(lastResult, 0);
  EXPECT_EQ(seen, std::vector<UINT>{WM_APP + 1});
  // Its queue went with the thread.
  EXPECT_FALSE(PostThreadMessageA(workerId, WM_APP, 0, 0));
  EXPECT_FALSE(PostThreadMessageA(0xFFFFFFF0u, WM_APP, 0, 0));
}

TEST_F(MessageQueueTest, WindowsOfAnEndedThreadAreGone) {
  HWND orphan = nullptr;
  std::thread creator(
      [&] { orphan = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); });
  creator.join();
  // The handle shows that the window was created, so the failures below come from the end of its
  // thread and not from a null handle.
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_FALSE(PostMessageA(orphan, WM_USER, 0, 0));
}

}  // namespace
