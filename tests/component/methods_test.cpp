// The four methods: their early returns, the engine they keep, and calls through IDispatch.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "jobs/host_setting_access.h"
#include "platform/registry.h"
#include "tests/component/component_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using orvtest::EngineMethod;

class MethodsTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    document = orvtest::ParseHtml("<p>Hello world</p>");
    ASSERT_TRUE(document);
  }

  // TranslateText with a sentinel in TextOut; the text it leaves there ("<sentinel>" when
  // untouched, "<null>" for a null string).
  std::pair<HRESULT, std::string> TranslateText(IDispatch* pIVet, const char* text) {
    Bstr in = text ? Bstr(text) : Bstr();
    Bstr sentinel("<sentinel>");
    BSTR out = sentinel.Get();
    HRESULT hr = parser->TranslateText(pIVet, in.Get(), &out);
    std::string left = out == sentinel.Get() ? "<sentinel>" : out ? Bstr::Attach(out).Utf8() : "<null>";
    return {hr, left};
  }

  size_t StringCalls(orvtest::TestEngine& engine) { return engine.CallsOf(EngineMethod::TranslateString).size(); }

  ComPtr<IHTMLDocument2> document;
  ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
  ComPtr<orvtest::TestEngine> otherEngine = orvtest::TestEngine::Make();
};

TEST_F(MethodsTest, TranslateTextNeedsAnEngineKeptFromAFrame) {
  using Result = std::pair<HRESULT, std::string>;
  // A new object has no engine, even with a valid pIVet.
  EXPECT_EQ(TranslateText(engine->Dispatch(), "Hello"), (Result{S_OK, "<sentinel>"}));
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  engine->ClearCalls();

  struct Case {
    const char* what;
    IDispatch* pIVet;
    const char* text;
    Result expected;
  } cases[] = {
      {"no pIVet", nullptr, "Hello", {S_OK, "<sentinel>"}},
      {"null text", engine->Dispatch(), nullptr, {S_OK, "<sentinel>"}},
      {"empty text", engine->Dispatch(), "", {S_OK, "<sentinel>"}},
      {"translated by the kept engine", engine->Dispatch(), "Hello", {S_FALSE, "HELLO"}},
      // pIVet is only tested for null: the kept engine translates.
      {"another pIVet", otherEngine->Dispatch(), "abc", {S_FALSE, "ABC"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateText(c.pIVet, c.text), c.expected) << c.what;
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"Hello", "abc"}));
  EXPECT_EQ(StringCalls(*otherEngine.Get()), 0u);

  // The engine's status is not looked at; what it stored (nothing) comes back.
  engine->ScriptText(u"fail", {.status = E_FAIL, .giveNull = true});
  EXPECT_EQ(TranslateText(engine->Dispatch(), "fail"), (Result{S_FALSE, "<null>"}));
  // Nowhere to write the translation: nothing is done.
  Bstr in("Hello");
  EXPECT_EQ(parser->TranslateText(engine->Dispatch(), in.Get(), nullptr), S_OK);
}

TEST_F(MethodsTest, TranslateFrameTurnsAwayMissingArgumentsWithoutEvents) {
  ComPtr<orvtest::EventRecorder> sink = orvtest::EventRecorder::Make();
  orvtest::SinkConnection connection(parser.Get(), sink->Unknown());
  ASSERT_TRUE(connection.Connected());

  EXPECT_EQ(parser->TranslateFrame(engine->Dispatch(), nullptr, nullptr), S_OK);
  EXPECT_EQ(parser->TranslateFrame(nullptr, document.Get(), nullptr), S_OK);
  EXPECT_TRUE(sink->Events().empty());
  EXPECT_TRUE(engine->Calls().empty());
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>Hello world</p>");
  // Neither call got as far as taking the engine.
  EXPECT_EQ(TranslateText(engine->Dispatch(), "Hello").first, S_OK);

  // Nor as far as letting go of the engine an earlier frame left.
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  sink->Clear();
  EXPECT_EQ(parser->TranslateFrame(otherEngine->Dispatch(), nullptr, nullptr), S_OK);
  EXPECT_EQ(parser->TranslateFrame(nullptr, document.Get(), nullptr), S_OK);
  EXPECT_TRUE(sink->Events().empty());
  EXPECT_EQ(TranslateText(otherEngine->Dispatch(), "Hello"), (std::pair<HRESULT, std::string>{S_FALSE, "HELLO"}));
  EXPECT_EQ(StringCalls(*otherEngine.Get()), 0u);
}

TEST_F(MethodsTest, TheEngineIsReplacedEvenWhenTheDocumentIsRefused) {
  ComPtr<orvtest::EventRecorder> sink = orvtest::EventRecorder::Make();
  orvtest::SinkConnection connection(parser.Get(), sink->Unknown());
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  sink->Clear();

  // Not an HTML document: turned away, but the new engine is kept.
  EXPECT_EQ(parser->TranslateFrame(otherEngine->Dispatch(), engine->Dispatch(), nullptr), S_OK);
  EXPECT_TRUE(sink->Events().empty());
  EXPECT_EQ(TranslateText(engine->Dispatch(), "Hello").first, S_FALSE);
  EXPECT_EQ(StringCalls(*otherEngine.Get()), 1u);

  // Not an engine: the old one is let go, and there is none.
  ComPtr<orvtest::EventRecorder> notAnEngine = orvtest::EventRecorder::Make();
  EXPECT_EQ(parser->TranslateFrame(notAnEngine.Get(), document.Get(), nullptr), S_OK);
  EXPECT_EQ(TranslateText(engine->Dispatch(), "Hello").first, S_OK);
  auto references = [](orvtest::TestEngine& e) {
    e.AddRef();
    return e.Release();
  };
  EXPECT_EQ(references(*otherEngine.Get()), 1u);
}

TEST_F(MethodsTest, AnInputThatIsNoDocumentIsLeftOutAndTheFrameStillTranslated) {
  ComPtr<orvtest::EventRecorder> notADocument = orvtest::EventRecorder::Make();
  EXPECT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), notADocument.Get()), S_FALSE);
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"Hello world"}));
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>HELLO WORLD</p>");
}

TEST_F(MethodsTest, StopInTheFirstFrameOfAWholePageEndsTheRun) {
  // The object's own chain: TranslateAll2, the walk of the frames, and TranslateFrame for each.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, &key), ERROR_SUCCESS);
  const DWORD quick = 1;
  RegSetValueExA(key, "QuickMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&quick), sizeof quick);
  RegCloseKey(key);
  ComPtr<IHTMLDocument2> frameset = orvtest::ParseHtml(
      "<title>set</title><frameset cols=\"50%,50%\"><frame src=\"l.html\"><frame src=\"r.html\"></frameset>",
      {{"l.html", "<title>l</title><body>left</body>"}, {"r.html", "<title>r</title><body>right</body>"}});
  ComPtr<orvtest::EventRecorder> sink = orvtest::EventRecorder::Make();
  orvtest::SinkConnection connection(parser.Get(), sink->Unknown());
  ASSERT_TRUE(connection.Connected());

  EXPECT_EQ(parser->TranslateAll2(engine->Dispatch(), frameset.Get()), S_FALSE);
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"left", "right"})) << "without a stop";

  engine->ClearCalls();
  sink->Clear();
  sink->OnEvent([&](const orvtest::StatusEvent&) { parser->StopTranslate(); });
  EXPECT_EQ(parser->TranslateAll2(engine->Dispatch(), frameset.Get()), S_FALSE);
  EXPECT_TRUE(engine->StringTexts().empty());
  EXPECT_EQ(sink->Events().size(), 1u) << "the frameset document's first event, and no frame's";
}

// An engine that counts the references held to it and never frees itself, so that a reference
// taken again after the count reached zero (the use of an engine that would be freed) shows as
// `revived` instead of as a crash. Its calls go to a TestEngine. It lives on the test's stack.
class CountedEngine final : public ComObject<CountedEngine, ITranslationEngine> {
 public:
  CountedEngine() { AddRef(); }  // the test's own reference
  ~CountedEngine() override = default;

  ULONG AddRef() override {
    if (references_ == 0 && wasReleased_) revived = true;
    return ++references_;
  }
  ULONG Release() override {
    if (--references_ == 0) wasReleased_ = true;
    return references_;
  }
  ULONG References() const { return references_; }
  IDispatch* Dispatch() { return this; }

  HRESULT PageSetupSecond(LONG a, LONG b) override { return inner->PageSetupSecond(a, b); }
  HRESULT Reserved2() override { return inner->Reserved2(); }
  HRESULT Reserved3() override { return inner->Reserved3(); }
  HRESULT Reserved4() override { return inner->Reserved4(); }
  HRESULT Reserved5() override { return inner->Reserved5(); }
  HRESULT Reserved6() override { return inner->Reserved6(); }
  HRESULT TranslateString(BSTR text, BSTR* translation) override { return inner->TranslateString(text, translation); }
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override {
    return inner->TranslateRuns(list, result);
  }
  HRESULT CreateRunList(IFormatRunList** list) override { return inner->CreateRunList(list); }
  HRESULT Reserved10() override { return inner->Reserved10(); }
  HRESULT PageSetupFirst(LONG a) override { return inner->PageSetupFirst(a); }
  HRESULT Reserved12() override { return inner->Reserved12(); }
  HRESULT Reserved13() override { return inner->Reserved13(); }
  HRESULT PageSetupThird() override { return inner->PageSetupThird(); }

  ComPtr<orvtest::TestEngine> inner = orvtest::TestEngine::Make();
  bool revived = false;

 private:
  ULONG references_ = 0;
  bool wasReleased_ = false;
};

void SetQuickMode(DWORD quick) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, &key), ERROR_SUCCESS);
  RegSetValueExA(key, "QuickMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&quick), sizeof quick);
  RegCloseKey(key);
}

// The whole-page run hands every frame the engine it holds a reference to: TranslateFrame lets
// the kept engine go before it takes the one it is given, so one that only the object held
// would be freed in between. The caller's engine translates the page, and every reference taken
// on the way is given back.
TEST_F(MethodsTest, WholePageRunHandsOnAnEngineItHolds) {
  SetQuickMode(1);
  CountedEngine caller;
  EXPECT_EQ(parser->TranslateAll2(caller.Dispatch(), document.Get()), S_FALSE);
  EXPECT_EQ(caller.inner->StringTexts(), (std::vector<std::string>{"Hello world"}));
  parser.Reset();
  EXPECT_EQ(caller.References(), 1u);
  EXPECT_FALSE(caller.revived);

  // The host replaces the kept engine from inside the page setup and lets go of its own
  // reference: the object's is the only one when the frames are walked.
  parser = NewParser();
  CountedEngine first;
  CountedEngine replacement;
  ComPtr<orvtest::EventRecorder> notADocument = orvtest::EventRecorder::Make();
  first.inner->OnCall([&](const orvtest::EngineCall& call) {
    if (call.method != EngineMethod::PageSetupFirst) return;
    EXPECT_EQ(parser->TranslateFrame(replacement.Dispatch(), notADocument.Get(), nullptr), S_OK);
    replacement.Release();
  });
  ComPtr<IHTMLDocument2> second = orvtest::ParseHtml("<p>Second page</p>");
  EXPECT_EQ(parser->TranslateAll2(first.Dispatch(), second.Get()), S_FALSE);
  EXPECT_FALSE(replacement.revived) << "the kept engine was let go while it was being handed on";
  EXPECT_EQ(replacement.inner->StringTexts(), (std::vector<std::string>{"Second page"}));
  parser.Reset();
  EXPECT_EQ(first.References(), 1u);
  EXPECT_EQ(replacement.References(), 0u);
  EXPECT_FALSE(first.revived);
  EXPECT_FALSE(replacement.revived);
}

TEST_F(MethodsTest, AfterStopTranslateFramesAreTurnedAwayBeforeAnythingChanges) {
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  EXPECT_EQ(parser->StopTranslate(), S_OK);
  engine->ClearCalls();
  EXPECT_EQ(parser->TranslateFrame(otherEngine->Dispatch(), document.Get(), nullptr), S_OK);
  EXPECT_TRUE(otherEngine->Calls().empty());
  // TranslateText ignores the stop, and the engine was not replaced.
  EXPECT_EQ(TranslateText(otherEngine->Dispatch(), "Hello").first, S_FALSE);
  EXPECT_EQ(StringCalls(*engine.Get()), 1u);
  EXPECT_EQ(StringCalls(*otherEngine.Get()), 0u);
}

TEST_F(MethodsTest, CallsFromInsideAJobAreTurnedAway) {
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  ComPtr<IHTMLDocument2> second = orvtest::ParseHtml("<p>Second page</p>");
  ComPtr<orvtest::EventRecorder> sink = orvtest::EventRecorder::Make();
  orvtest::SinkConnection connection(parser.Get(), sink->Unknown());
  std::vector<HRESULT> frameResults;
  std::vector<std::pair<HRESULT, std::string>> textResults;
  sink->OnEvent([&](const orvtest::StatusEvent&) {
    frameResults.push_back(parser->TranslateFrame(engine->Dispatch(), second.Get(), nullptr));
    textResults.push_back(TranslateText(engine->Dispatch(), "Hello"));
  });
  engine->ClearCalls();
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  ASSERT_FALSE(frameResults.empty());
  for (HRESULT hr : frameResults) EXPECT_EQ(hr, S_OK);
  for (const auto& result : textResults) EXPECT_EQ(result, (std::pair<HRESULT, std::string>{S_OK, "<sentinel>"}));
  EXPECT_EQ(orvtest::BodyInnerHtml(second.Get()), "<p>Second page</p>");
  for (const std::string& text : engine->StringTexts()) EXPECT_NE(text, "Hello");
}

// Calls through IDispatch, with the arguments given in the method's order.
struct DispatchCall {
  HRESULT status;
  UINT argumentError;
};

DispatchCall Invoke(IDispatch* object, DISPID id, std::vector<VARIANT> arguments) {
  std::vector<VARIANT> stored(arguments.rbegin(), arguments.rend());
  DISPPARAMS params = {stored.data(), nullptr, UINT(stored.size()), 0};
  DispatchCall call{S_OK, UINT_MAX};
  VARIANT result;
  VariantInit(&result);
  call.status = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                               &call.argumentError);
  VariantClear(&result);
  for (VARIANT& v : stored) VariantClear(&v);
  return call;
}

VARIANT DispatchArgument(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  if (object) object->AddRef();
  return v;
}

VARIANT TextArgument(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

TEST_F(MethodsTest, InvokeByNameAndByIdWithOptionalsCountsAndTypes) {
  ComPtr<IDispatch> dispatch;
  ASSERT_TRUE(parser.As(dispatch));
  struct Name {
    const char16_t* name;
    DISPID id;
  } names[] = {{u"TranslateFrame", 1}, {u"StopTranslate", 3}, {u"translatetext", 4}, {u"TranslateAll2", 5}};
  for (const Name& n : names) {
    std::u16string copy = n.name;
    LPOLESTR asked[] = {copy.data()};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, asked, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, n.id);
  }
  std::u16string parameterNames[] = {u"TranslateFrame", u"DocIn", u"Nothing"};
  LPOLESTR asked[] = {parameterNames[0].data(), parameterNames[1].data(), parameterNames[2].data()};
  DISPID ids[3] = {};
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, asked, 3, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);

  // DocIn left out, then given as "not given": the job translates DocOut both times.
  EXPECT_EQ(Invoke(dispatch.Get(), 1, {DispatchArgument(engine->Dispatch()), DispatchArgument(document.Get())}).status,
            S_FALSE);
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>HELLO WORLD</p>");
  VARIANT notGiven;
  VariantInit(&notGiven);
  notGiven.vt = VT_ERROR;
  notGiven.scode = DISP_E_PARAMNOTFOUND;
  EXPECT_EQ(
      Invoke(dispatch.Get(), 1, {DispatchArgument(engine->Dispatch()), DispatchArgument(document.Get()), notGiven})
          .status,
      S_FALSE);

  // TextOut is a BSTR* passed by reference.
  BSTR out = nullptr;
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_BYREF | VT_BSTR;
  byref.byref = &out;
  EXPECT_EQ(Invoke(dispatch.Get(), 4, {DispatchArgument(engine->Dispatch()), TextArgument(u"Good day"), byref}).status,
            S_FALSE);
  EXPECT_EQ(Bstr::Attach(out).Utf8(), "GOOD DAY");

  struct Bad {
    const char* what;
    DISPID id;
    std::vector<VARIANT> arguments;
    HRESULT status;
    UINT argumentError;
  } bad[] = {
      {"too many for TranslateFrame",
       1,
       {DispatchArgument(nullptr), DispatchArgument(nullptr), DispatchArgument(nullptr), DispatchArgument(nullptr)},
       DISP_E_BADPARAMCOUNT,
       UINT_MAX},
      {"too few for TranslateFrame", 1, {DispatchArgument(engine->Dispatch())}, DISP_E_BADPARAMCOUNT, UINT_MAX},
      {"arguments for StopTranslate", 3, {TextArgument(u"x")}, DISP_E_BADPARAMCOUNT, UINT_MAX},
      {"a string for DocOut", 1, {DispatchArgument(engine->Dispatch()), TextArgument(u"page")}, DISP_E_TYPEMISMATCH, 0},
      {"a document for TextIn",
       4,
       {DispatchArgument(engine->Dispatch()), DispatchArgument(document.Get()), TextArgument(u"x")},
       DISP_E_TYPEMISMATCH,
       1},
      {"TextOut by value",
       4,
       {DispatchArgument(engine->Dispatch()), TextArgument(u"a"), TextArgument(u"b")},
       DISP_E_TYPEMISMATCH,
       0},
      {"dispatch id 2", 2, {}, DISP_E_MEMBERNOTFOUND, UINT_MAX},
  };
  engine->ClearCalls();
  for (Bad& b : bad) {
    DispatchCall call = Invoke(dispatch.Get(), b.id, b.arguments);
    EXPECT_EQ(call.status, b.status) << b.what;
    EXPECT_EQ(call.argumentError, b.argumentError) << b.what;
  }
  EXPECT_TRUE(engine->Calls().empty());

  EXPECT_EQ(Invoke(dispatch.Get(), 3, {}).status, S_OK);
  EXPECT_EQ(Invoke(dispatch.Get(), 1, {DispatchArgument(engine->Dispatch()), DispatchArgument(document.Get())}).status,
            S_OK);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(3, IID_IOrvHTMLParserObj, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

}  // namespace
