#include <gtest/gtest.h>

#include <optional>

#include "component/module.h"
#include "jobs/host_setting_access.h"
#include "platform/registry.h"
#include "tests/jobs/job_fixture.h"

namespace {

using orvtest::EngineMethod;

const ShownMessageBox kQuickModeUnreadable{"Fail in RegQueryValueEx!", "Vetlan Internet 2.1", MB_OK};

// The base class catches message boxes in boxes, so a test can demand an exact list of them or
// none.
class PageRunTest : public JobTest {
 protected:
  // A missing QuickMode raises a message box, which would break the tests that expect boxes to be
  // empty, so a readable value is stored before each test body. Tests of the other cases overwrite
  // or remove it.
  PageRunTest() { SetQuickMode(1); }

  void Set(const char* name, const char* value) { WriteHostSetting(ComponentModule(), name, value); }
  std::string Get(const char* name) { return ReadHostSetting(ComponentModule(), name); }
  // The ASSERT needs a function returning void; when it fails it leaves this helper only, and the
  // caller goes on.
  void SetQuickMode(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "QuickMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  // Removes the value but leaves the key in place, so a run meets an unreadable value and not an
  // unopenable key. Those two cases end in different modes.
  void RemoveQuickMode() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "QuickMode");
    RegCloseKey(key);
  }
  // S_FALSE means the run went through to the page; S_OK means it was refused or had no engine or
  // document to work with.
  HRESULT RunPage(IDispatch* page) { return parser->TranslateAll2(engine.Get(), page); }

  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<title>top</title><body><p>Hello</p></body>");
};

// An empty optional leaves the setting unwritten, which is not the same as storing "0". busyAfter
// is the raw text expected in Busy after the run.
struct SettingsCase {
  const char* name;
  std::optional<const char*> context, popUpWnd, busy;
  HRESULT result;
  bool translated;
  const char* busyAfter;
};

class HostSettingsTable : public PageRunTest, public testing::WithParamInterface<SettingsCase> {};

TEST_P(HostSettingsTable, DecideWhetherThePageIsTranslated) {
  const SettingsCase& c = GetParam();
  if (c.context) Set("Context", *c.context);
  if (c.popUpWnd) Set("PopUpWnd", *c.popUpWnd);
  if (c.busy) Set("Busy", *c.busy);
  EXPECT_EQ(RunPage(page.Get()), c.result);
  EXPECT_EQ(parser->jobs, c.translated ? std::vector<std::string>{"top"} : std::vector<std::string>{});
  EXPECT_EQ(orvtest::BodyInnerHtml(page.Get()), c.translated ? "<p>HELLO</p>" : "<p>Hello</p>");
  // Holds for refused runs too: a Context of "1" is used up by the request it belonged to and does
  // not affect the next one.
  EXPECT_EQ(Get("Context"), "0");
  // A refused run must leave Busy exactly as found, since the mark belongs to someone else. A run
  // that goes through ends with "0", even where "10" stood before.
  EXPECT_EQ(Get("Busy"), c.busyAfter);
  EXPECT_TRUE(boxes.empty());
}

// Settings count as numbers, not as text: "01" and "1 " both read as 1 and block the run, while
// "10" does not. In the Context case, Busy keeps its "7", which shows that the refused run never
// wrote it.
INSTANTIATE_TEST_SUITE_P(
    Settings, HostSettingsTable,
    testing::Values(SettingsCase{"NoSettings", {}, {}, {}, S_FALSE, true, "0"},
                    SettingsCase{"ContextWithoutPopUpIgnoresTheRequest", "1", "0", "7", S_OK, false, "7"},
                    SettingsCase{"ContextWithPopUpLetsItThrough", "1", "1", {}, S_FALSE, true, "0"},
                    SettingsCase{"ContextOtherThanOneIsNoCondition", "2", "0", {}, S_FALSE, true, "0"},
                    SettingsCase{"BusyLeftByAnotherProcess", {}, {}, "1", S_OK, false, "1"},
                    SettingsCase{"BusyWithLeadingZero", {}, {}, "01", S_OK, false, "01"},
                    SettingsCase{"BusyWithTrailingBlank", {}, {}, "1 ", S_OK, false, "1 "},
                    SettingsCase{"BusyOtherValueIsFree", {}, {}, "10", S_FALSE, true, "0"}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// The key path exists twice, as a string resource and as a constant, and the two must stay equal.
// LoadStringA returns 0 when the string is missing.
TEST(HostSettingsKeyTest, StringTableHoldsTheFixedKey) {
  char path[256] = {};
  ASSERT_GT(LoadStringA(ComponentModule(), kHostSettingsKeyString, path, sizeof path), 0);
  EXPECT_STREQ(path, kHostSettingsKey);
}

TEST_F(PageRunTest, SettingsAreReadUpToTheirFirstNulWithinTheirBuffer) {
  struct Case {
    const char* what;
    // Built with explicit lengths where a NUL lies inside, because a plain literal would end at
    // the first one.
    std::string bytes;  // stored as they stand, as REG_SZ
    std::string read;
  } cases[] = {
      {"plain", std::string("1\0", 2), "1"},
      {"inner NUL ends the value",
       std::string("1\0"
                   "2\0",
                   4),
       "1"},
      {"no NUL at all", "12", "12"},
      {"just fits", std::string(255, '7') + '\0', std::string(255, '7')},
      {"one byte too long reads as none", std::string(256, '7') + '\0', "0"},
      {"far too long reads as none", "1" + std::string(1000, ' ') + '\0', "0"},
  };
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, &key), ERROR_SUCCESS);
  for (const Case& c : cases) {
    // The size passed is the exact byte count, so "12" is stored as two bytes with no terminator.
    ASSERT_EQ(RegSetValueExA(key, "Busy", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
    // The limit is 256 bytes with the NUL: 255 digits fit, 256 digits make 257 bytes and read as
    // "0". The longest case starts with "1", so a value cut to the buffer instead of dropped would
    // show up here.
    EXPECT_EQ(Get("Busy"), c.read) << c.what;
  }
  RegCloseKey(key);
}

// The host reads the settings by this rule too. Its own parser once read past 32 bits, where the
// component clamps: both now clamp, so that no value means 1 to one side and more to the other.
TEST(SettingNumberTest, ReadsTheLeadingDecimalNumber) {
  // Leading blanks are skipped, one sign is taken, and digits count up to the first other
  // character: " +1x" gives 1, while in "+-1" the second sign ends the number before any digit.
  // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; clamping gives 2147483647.
  const std::vector<std::pair<std::string, long>> cases = {{"1", 1},
                                                           {"01", 1},
                                                           {"1 ", 1},
                                                           {" +1x", 1},
                                                           {"\v\t1", 1},
                                                           {"-1", -1},
                                                           {"", 0},
                                                           {"x1", 0},
                                                           {"+-1", 0},
                                                           {"- 1", 0},
                                                           {"99999999999", 2147483647},
                                                           {"4294967297", 2147483647},
                                                           {"2147483647", 2147483647},
                                                           {"-2147483648", -2147483647 - 1},
                                                           {"-99999999999", -2147483647 - 1}};
  for (const auto& [text, number] : cases) EXPECT_EQ(SettingNumber(text), number) << '"' << text << '"';
}

TEST_F(PageRunTest, SecondRunDuringARunIsRefused) {
  std::string busyDuringJob;
  HRESULT nested = E_FAIL;
  recorder->OnEvent([&](const orvtest::StatusEvent&) {
    busyDuringJob = Get("Busy");
    // E_FAIL stands for "not tried yet", so only the first event starts a nested run; its S_OK
    // then closes this branch for later events.
    if (nested == E_FAIL) nested = RunPage(page.Get());
  });
  EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  EXPECT_EQ(busyDuringJob, "1");
  EXPECT_EQ(nested, S_OK);
  EXPECT_EQ(parser->jobs.size(), 1u);
  // The refusal comes before the engine is touched: a nested run that got further would have added
  // a second setup call.
  EXPECT_EQ(engine->CallsOf(EngineMethod::PageSetupFirst).size(), 1u);
  EXPECT_EQ(Get("Busy"), "0");
}

TEST_F(PageRunTest, MissingQuickModeShowsAMessageAndTranslatesInQuickMode) {
  RemoveQuickMode();
  // The message comes once per run, not once per process, hence two boxes for two runs.
  for (int run = 0; run < 2; ++run) EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  EXPECT_EQ(boxes, (std::vector<ShownMessageBox>{kQuickModeUnreadable, kQuickModeUnreadable}));
  EXPECT_TRUE(state.quickMode);
  EXPECT_EQ(parser->jobs.size(), 2u);
}

TEST_F(PageRunTest, QuickModeZeroChoosesStructuredModeForLaterFramesToo) {
  SetQuickMode(0);
  EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  // The mode stays in the state after the run, where later frame jobs find it.
  EXPECT_FALSE(state.quickMode);
  EXPECT_TRUE(boxes.empty());
  // The quick mode's phase-opening event never comes in structured mode.
  for (const auto& event : recorder->Events()) EXPECT_FALSE(event.proc == 0 && event.s_stat == 1);
}

TEST_F(PageRunTest, UnopenableSettingsGoOnInStructuredMode) {
  SetRegistryFile("/proc/orv-no-such-folder/registry.db");  // cannot be created, even by root
  EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  // The path is put back before the checks, so later registry use reaches the test's own file
  // again.
  SetRegistryFile(com.RegistryPath());
  EXPECT_EQ(boxes, (std::vector<ShownMessageBox>{{"Error while reading registry!", "Vetlan Internet 2.1", MB_OK}}))
      << "reads give \"0\" and writes are dropped without a message";
  // The constructor stored QuickMode 1, so false here comes from the failed opening and not from a
  // stored value.
  EXPECT_FALSE(state.quickMode);
  EXPECT_EQ(parser->jobs, (std::vector<std::string>{"top"}));
}

// Every setting the run writes (Context, then Busy on and off) says so when the write fails,
// and the run goes on.
TEST_F(PageRunTest, FailedSettingWritesEachShowAMessage) {
  // The fault is global to the registry, so the destructor clears it however the block is left.
  struct WriteFault {
    WriteFault() { SetRegistryWriteFault(ERROR_CANTWRITE); }
    ~WriteFault() { SetRegistryWriteFault(ERROR_SUCCESS); }
  };
  {
    WriteFault fault;
    EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  }
  const ShownMessageBox failed{"Ошибка при записи в реестр!", "Ветлан Интернет 2.0", MB_OK};
  EXPECT_EQ(boxes, (std::vector<ShownMessageBox>{failed, failed, failed}));
  EXPECT_EQ(parser->jobs, (std::vector<std::string>{"top"}));
}

TEST_F(PageRunTest, EngineIsPreparedOnceInOrderUnderTheWaitCursor) {
  // Starts from a known arrow cursor, so the check that the run restores it means something;
  // SetCursor returns the one to put back at the end.
  const HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  std::vector<bool> waitCursorShown;
  engine->OnCall(
      [&](const orvtest::EngineCall&) { waitCursorShown.push_back(GetCursor() == LoadCursorA(nullptr, IDC_WAIT)); });
  EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  const auto& calls = engine->Calls();
  // Guards the fixed indexes 0 to 3 below. Entry i of waitCursorShown belongs to call i, and call
  // 3 is the first one after the three setup calls.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].method, EngineMethod::PageSetupFirst);
  EXPECT_EQ(calls[0].arguments, (std::vector<LONG>{1}));
  EXPECT_EQ(calls[1].method, EngineMethod::PageSetupSecond);
  EXPECT_EQ(calls[1].arguments, (std::vector<LONG>{0, 0}));
  EXPECT_EQ(calls[2].method, EngineMethod::PageSetupThird);
  EXPECT_EQ(engine->CallsOf(EngineMethod::PageSetupFirst).size(), 1u);
  EXPECT_EQ(waitCursorShown[0], true);
  EXPECT_EQ(waitCursorShown[2], true);
  EXPECT_EQ(waitCursorShown[3], false) << "the cursor is back before the translation starts";
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  SetCursor(before);
}

TEST_F(PageRunTest, NoEngineOrNoDocumentEndsTheRunFree) {
  const HCURSOR before = GetCursor();
  EXPECT_EQ(parser->TranslateAll2(nullptr, page.Get()), S_OK);
  EXPECT_EQ(GetCursor(), before);
  EXPECT_EQ(Get("Busy"), "0");

  EXPECT_EQ(RunPage(nullptr), S_OK);
  // Calls add up over the test, so a count of 1 also shows that the run with a null engine
  // prepared nothing.
  EXPECT_EQ(engine->CallsOf(EngineMethod::PageSetupThird).size(), 1u) << "the engine was prepared";
  EXPECT_EQ(Get("Busy"), "0");

  // The engine is a valid object without the document interface, so the run fails on the query and
  // not on a null pointer.
  EXPECT_EQ(RunPage(engine.Get()), S_OK) << "an object that is no document";
  EXPECT_EQ(Get("Busy"), "0");
  EXPECT_TRUE(parser->jobs.empty());
  EXPECT_FALSE(state.pageDocument);
}

TEST_F(PageRunTest, RunClearsAnEarlierStopAndKeepsTheEngine) {
  // With the stop flag still set, TranslateFrame would return before logging a job, so the "top"
  // below proves that the run cleared it.
  parser->StopTranslate();
  EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  EXPECT_EQ(parser->jobs, (std::vector<std::string>{"top"}));
  EXPECT_EQ(state.engine.Get(), static_cast<ITranslationEngine*>(engine.Get()));
  EXPECT_EQ(state.pageDocument, page);
}

TEST_F(PageRunTest, AnObjectThatIsNoEngineLetsTheEarlierEngineGo) {
  ASSERT_EQ(RunPage(page.Get()), S_FALSE);
  ComPtr<orvtest::EventRecorder> notAnEngine = orvtest::EventRecorder::Make();
  EXPECT_EQ(parser->TranslateAll2(notAnEngine.Get(), page.Get()), S_OK);
  // The engine kept from the first run must not serve a call that brought none; the job count
  // stays at that run's 1.
  EXPECT_FALSE(state.engine);
  EXPECT_EQ(parser->jobs.size(), 1u);
}

// A page with two frames, the first of which has a frame of its own. (Framesets: the quick
// body pass rewrites a body, which would replace IFRAME elements and their documents.)
class FramesTest : public PageRunTest {
 protected:
  // The map gives each frame's source by its address. Only a1 and b hold text; top and a are
  // framesets.
  ComPtr<IHTMLDocument2> nested = orvtest::ParseHtml(
      "<title>top</title><frameset cols=\"50%,50%\"><frame src=\"a.html\"><frame src=\"b.html\"></frameset>",
      {{"a.html", "<title>a</title><frameset rows=\"*\"><frame src=\"a1.html\"></frameset>"},
       {"a1.html", "<title>a1</title><body><p>a1 text</p></body>"},
       {"b.html", "<title>b</title><body><p>b text</p></body>"}});
};

TEST_F(FramesTest, JobsRunDepthFirstInDocumentOrder) {
  EXPECT_EQ(RunPage(nested.Get()), S_FALSE);
  // A document's job comes before those of its frames, and all of a's subtree is done before b.
  EXPECT_EQ(parser->jobs, (std::vector<std::string>{"top", "a", "a1", "b"}));
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"a1 text", "b text"}));
  // The page is its own input: no frame is given a document to scroll along.
  EXPECT_EQ(parser->framesGivenAnInput, 0);
}

TEST_F(FramesTest, StopDuringTheFirstFrameEndsTheWalk) {
  recorder->OnEvent([&](const orvtest::StatusEvent&) {
    // The title is logged before the job starts, so a size of 2 means that a's job is running. The
    // stop then keeps both a1, below it, and b, beside it, from starting.
    if (parser->jobs.size() == 2) parser->StopTranslate();
  });
  EXPECT_EQ(RunPage(nested.Get()), S_FALSE);
  EXPECT_EQ(parser->jobs, (std::vector<std::string>{"top", "a"}));
  EXPECT_TRUE(engine->StringTexts().empty());
  EXPECT_EQ(Get("Busy"), "0");
  EXPECT_TRUE(state.stopRequested) << "the stop outlasts the run";
}

TEST_F(FramesTest, IframeOfThePageIsWalkedToo) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<title>top</title><body><iframe src=\"f.html\"></iframe></body>",
                                                   {{"f.html", "<title>f</title><body>inner</body>"}});
  EXPECT_EQ(RunPage(page.Get()), S_FALSE);
  ASSERT_EQ(parser->jobs.size(), 2u);
  EXPECT_EQ(parser->jobs[0], "top");
}

TEST_F(FramesTest, FramesetPageTranslatesEveryFrame) {
  ComPtr<IHTMLDocument2> frameset = orvtest::ParseHtml(
      "<title>set</title><frameset cols=\"50%,50%\"><frame src=\"l.html\"><frame src=\"r.html\"></frameset>",
      {{"l.html", "<title>l</title><body>left</body>"}, {"r.html", "<title>r</title><body>right</body>"}});
  EXPECT_EQ(RunPage(frameset.Get()), S_FALSE);
  // The frameset document gets a job of its own first, though it has no text to translate.
  EXPECT_EQ(parser->jobs, (std::vector<std::string>{"set", "l", "r"}));
}

}  // namespace
