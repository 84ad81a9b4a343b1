// A window class for the message tests whose procedure records every call it gets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/user.h"

struct RecordedCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

class WindowTest : public ::testing::Test {
 protected:
  static constexpr const char* kClassName = "OrvRecordingWindow";

  void SetUp() override;
  void TearDown() override;

  HWND MakeWindow(void* param = nullptr);
  // The recorded messages, without the creation and destruction messages.
  static std::vector<UINT> PlainMessages();

  // Answers WM_USER with wParam + 1000; other messages go to `onMessage` when it is set, else
  // to DefWindowProcA.
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  static std::vector<RecordedCall> calls;
  static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> onMessage;
  std::vector<HWND> windows_;
};

// Takes every waiting message off the calling thread's queue without dispatching it.
void DrainQueue();
