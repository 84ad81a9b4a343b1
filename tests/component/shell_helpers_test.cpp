// The percentage table, the blank rule and the message pump.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "jobs/component_state.h"
#include "jobs/message_pump.h"
#include "jobs/progress.h"
#include "jobs/trim_blank.h"
#include "platform/user.h"

namespace {

TEST(ProgressPercentage, FollowsTheTableForEveryCounterValue) {
  struct Case {
    int32_t done;
    int32_t total;
    SHORT percent;
  } cases[] = {
      {0, 3, 0},
      {1, 3, 33},
      {2, 3, 66},  // never rounded up
      {3, 3, 100},
      {5, 4, 100},
      {0, 0, 0},
      {7, 0, 0},
      {-1, 3, 0},
      // The 16-bit event type keeps the low 16 bits: 65500 reads as -36, 65600 as 64.
      {655, 1, 0},
      {656, 1, 64},
      // Products with 100 far outside 32 bits.
      {INT_MAX, 1, 0},
      {INT_MIN, 1, 0},
      {INT_MAX, 2, 0},
      {INT_MAX, INT_MAX, 100},
      {INT_MIN, INT_MIN, 100},
      {INT_MIN, -1, 0},
      {INT_MAX, -1, 100},
      {1, INT_MIN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressPercentage(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(TrimBlank, TrimsUtf16BlanksAndLeavesEmptyOrBlankTextAlone) {
  struct Case {
    std::u16string text;
    bool result;
    std::u16string after;
  } cases[] = {
      {u"", false, u""},
      {u" \t\r\n\u00A0", false, u" \t\r\n\u00A0"},
      {u"word", true, u"word"},
      {u"  two words\u00A0 ", true, u"two words"},
      {std::u16string(u"\x01x\x20", 3), true, u"x"},
      // Only the units up to the first NUL count.
      {std::u16string(u"  a\0  b", 7), true, u"a"},
      // Characters outside a single-byte code page keep their positions.
      {u" \U0001F600\u0416 ", true, u"\U0001F600\u0416"},
      {u"\u2003x\u2003", true, u"\u2003x\u2003"},  // only units below 33 and 160 are blank
  };
  for (const Case& c : cases) {
    Bstr text(c.text);
    EXPECT_EQ(TrimBlank(text), c.result) << Bstr(c.text).Utf8();
    EXPECT_EQ(text.Str(), c.after) << Bstr(c.text).Utf8();
  }
  Bstr null;
  EXPECT_FALSE(TrimBlank(null));
  EXPECT_TRUE(null.IsNull());
  Bstr unchanged("kept");
  BSTR before = unchanged.Get();
  EXPECT_TRUE(TrimBlank(unchanged));
  EXPECT_EQ(unchanged.Get(), before);  // nothing to trim: the same string
}

std::vector<UINT> received;

LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) received.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(PumpMessages, DispatchesEverythingAndConsumesAQuitMessage) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &RecordingProcedure;
  windowClass.lpszClassName = "OrvPumpTestWindow";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND window = CreateWindowExA(0, "OrvPumpTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  received.clear();
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 0, 0));
  PostQuitMessage(0);
  ASSERT_TRUE(PostMessageA(window, WM_USER + 3, 0, 0));
  PumpMessages();
  EXPECT_EQ(received, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  MSG left;
  EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));  // the quit message is gone too

  PumpMessages();  // an empty queue
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterClassA("OrvPumpTestWindow", nullptr));
}

}  // namespace
