/*
 * Gives the message tests a window class whose calls are logged and whose answers a test can
 * choose. Setup registers the class and empties the shared log, hook and queue; teardown destroys
 * the windows before it unregisters the class, which fails while one lives. Log and hook are
 * static because a window procedure is a plain function without a fixture.
 */
#include "tests/platform/window_recorder.h"

std::vector<RecordedCall> WindowTest::calls;
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> WindowTest::onMessage;

void DrainQueue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

LRESULT WindowTest::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logged before an answer is chosen, so refused creations show up too.
  calls.push_back({window, message, wParam, lParam, GetCurrentThreadId()});
  if (message == WM_USER) return static_cast<LRESULT>(wParam + 1000);
  if (onMessage) return onMessage(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

void WindowTest::SetUp() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  calls.clear();
  onMessage = nullptr;
  DrainQueue();
}

void WindowTest::TearDown() {
  // Cleared first, so destruction messages reach DefWindowProcA and not the finished test's
  // lambda.
  onMessage = nullptr;
  for (HWND window : windows_) DestroyWindow(window);
  DrainQueue();
  EXPECT_TRUE(UnregisterClassA(kClassName, nullptr));
}

HWND WindowTest::MakeWindow(void* param) {
  HWND window = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, param);
  EXPECT_NE(window, nullptr);
  windows_.push_back(window);
  return window;
}

std::vector<UINT> WindowTest::PlainMessages() {
  std::vector<UINT> messages;
  for (const RecordedCall& call : calls) {
    if (call.message != WM_NCCREATE && call.message != WM_CREATE && call.message != WM_DESTROY &&
        call.message != WM_NCDESTROY) {
      messages.push_back(call.message);
    }
  }
  return messages;
}
