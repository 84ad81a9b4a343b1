/*
 * Checks window calls through the recording procedure: dispatching and sending, creation and
 * destruction, posting from inside a handler, and class registration. The tests drive windows with
 * posted or sent messages, then compare the shared call log or what is left in the queue. Creation
 * logs messages of its own, so the log is cleared before calls are counted.
 */
#include <vector>

#include "tests/platform/window_recorder.h"

namespace {

using WindowsTest = WindowTest;

TEST_F(WindowsTest, DispatchCallsTheWindowProcedureAndGivesItsResult) {
  const HWND window = MakeWindow();
  ASSERT_TRUE(PostMessageA(window, WM_USER, 5, 77));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 6, 0));  // no window: dispatched nowhere
  // Posting only queues, so what is dropped here is the log of the creation messages; the count of
  // 1 below is then the dispatch alone.
  calls.clear();

  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  // The procedure answers WM_USER with wParam + 1000, so 5 gives 1005 and shows its result coming
  // back through the dispatch.
  EXPECT_EQ(DispatchMessageA(&message), 1005);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].window, window);
  EXPECT_EQ(calls[0].wParam, 5u);
  EXPECT_EQ(calls[0].lParam, 77);

  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&message), 0);
  EXPECT_EQ(calls.size(), 1u);

  EXPECT_EQ(SendMessageA(window, WM_USER, 1, 0), 1001);
  MSG stale{reinterpret_cast<HWND>(0x12345678), WM_USER, 0, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageA(&stale), 0);
}

TEST_F(WindowsTest, CreationCarriesTheParameterAndDestructionDropsQueuedMessages) {
  // Static, so the lambda can write to it without a capture.
  static void* createParameter = nullptr;
  onMessage = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_CREATE) createParameter = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
    return DefWindowProcA(window, message, wParam, lParam);
  };
  int marker = 0;
  const HWND window = MakeWindow(&marker);
  // A lower bound, because only the first two messages and their order matter here.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(calls[1].message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(createParameter, &marker);

  // Setting returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 42);

  ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_APP, 2, 0));
  calls.clear();
  ASSERT_TRUE(DestroyWindow(window));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(calls[1].message, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));

  MSG message{};
  // WM_USER was queued first but went with its window, so the first message found is the thread's
  // WM_APP.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_APP));
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowsTest, AProcedureMayPostAndDestroyFromInsideADispatch) {
  const HWND window = MakeWindow();
  // Installed after MakeWindow: its 0 for every message would refuse creation at WM_NCCREATE.
  onMessage = [](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_APP) {
      PostMessageA(self, WM_APP + 1, 0, 0);
      PostMessageA(nullptr, WM_APP + 2, 0, 0);
      DestroyWindow(self);
    }
    return 0;
  };
  ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
  MSG message{};
  std::vector<UINT> left;
  // The first turn takes WM_APP, whose dispatch queues two more messages and destroys the window.
  // The second turn takes WM_APP + 2, and the third finds the queue empty.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    left.push_back(message.message);
    DispatchMessageA(&message);
  }
  EXPECT_FALSE(IsWindow(window));
  // The message for the destroyed window went with it; the thread's one stayed.
  EXPECT_EQ(left, (std::vector<UINT>{WM_APP, WM_APP + 2}));
}

TEST_F(WindowsTest, ClassesAndFailedCreation) {
  WNDCLASSA duplicate{};
  duplicate.lpfnWndProc = Procedure;
  // Differs from kClassName in case alone; class names are compared without regard to case, so
  // this is a duplicate.
  duplicate.lpszClassName = "ORVRECORDINGWINDOW";
  EXPECT_EQ(RegisterClassA(&duplicate), 0);
  WNDCLASSA noProcedure{};
  noProcedure.lpszClassName = "OrvNoProcedure";
  EXPECT_EQ(RegisterClassA(&noProcedure), 0);

  EXPECT_EQ(CreateWindowExA(0, "OrvNoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, reinterpret_cast<HWND>(0x999), nullptr, nullptr, nullptr),
            nullptr);

  // A refusing WM_CREATE leaves no window behind.
  onMessage = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return message == WM_CREATE ? -1 : DefWindowProcA(window, message, wParam, lParam);
  };
  EXPECT_EQ(CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Both classes use Procedure, so the refusing hook would also stop the next window.
  onMessage = nullptr;

  // The class is busy while a window of it lives; the atom stands for the name.
  WNDCLASSA other{};
  other.lpfnWndProc = Procedure;
  other.lpszClassName = "OrvOtherWindow";
  const ATOM atom = RegisterClassA(&other);
  ASSERT_NE(atom, 0);
  HWND window = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(UnregisterClassA("orvotherwindow", nullptr));
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterClassA("orvotherwindow", nullptr));
  EXPECT_FALSE(UnregisterClassA("OrvOtherWindow", nullptr));
}

}  // namespace
