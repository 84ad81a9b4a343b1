/*
 * These tests check the platform layer's cursor and message box calls. Cursors are plain handles,
 * with one current at a time; message boxes go to a replaceable handler whose answer becomes the
 * return value. Both the cursor and the handler outlast a test, so each test that changes one puts
 * the earlier one back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user.h"

namespace {

TEST(Cursor, SystemCursorsHaveStableDistinctHandles) {
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(wait, nullptr);
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(wait, arrow);
  // IDC_WAIT is the resource number 32514, so both spellings must give the same handle.
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)), wait);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  // Any non-null address serves as a module here; system cursors are found only under the null
  // module.
  int module = 0;
  EXPECT_EQ(LoadCursorA(&module, IDC_WAIT), nullptr);
}

TEST(Cursor, SetCursorGivesThePreviousOne) {
  const HCURSOR original = GetCursor();
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  EXPECT_EQ(SetCursor(wait), original);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(original), wait);
  EXPECT_EQ(GetCursor(), original);
}

// Holds copies of the texts, because the handler receives views that need not outlive the call.
struct ShownBox {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
};

TEST(MessageBox, ReachesTheHandlerWithUnicodeTextsIntact) {
  std::vector<ShownBox> shown;
  MessageBoxHandler previous =
      SetMessageBoxHandler([&shown](HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
        shown.push_back({owner, std::u16string(text), std::u16string(caption), type});
        // Differs from the default answer IDOK, so the results below must come from this handler.
        return IDCANCEL;
      });
  EXPECT_EQ(MessageBoxA(nullptr, "Ошибка при записи в реестр!", "Ветлан Интернет 2.0", MB_OK), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"Fail in RegQueryValueEx!", u"Vetlan Internet 2.1", MB_OK), IDCANCEL);
  // Null texts must reach the handler as empty ones.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_ICONERROR), IDCANCEL);
  // The handler refers to the local vector and must not stay installed after the test.
  SetMessageBoxHandler(previous);

  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, u"Ошибка при записи в реестр!");
  EXPECT_EQ(shown[0].caption, u"Ветлан Интернет 2.0");
  EXPECT_EQ(shown[0].owner, nullptr);
  EXPECT_EQ(shown[0].type, MB_OK);
  EXPECT_EQ(shown[1].text, u"Fail in RegQueryValueEx!");
  EXPECT_EQ(shown[1].caption, u"Vetlan Internet 2.1");
  EXPECT_EQ(shown[2].text, u"");
  EXPECT_EQ(shown[2].type, MB_ICONERROR);
}

TEST(MessageBox, TheDefaultWritesToStandardErrorAndAnswersOk) {
  // A null handler selects the default behaviour.
  MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  testing::internal::CaptureStderr();
  const int answer = MessageBoxA(nullptr, "Ошибка при записи в реестр!", "Ветлан Интернет 2.0", MB_OK);
  const std::string written = testing::internal::GetCapturedStderr();
  SetMessageBoxHandler(previous);
  EXPECT_EQ(answer, IDOK);
  EXPECT_NE(written.find("Ветлан Интернет 2.0"), std::string::npos);
  EXPECT_NE(written.find("Ошибка при записи в реестр!"), std::string::npos);
}

}  // namespace
