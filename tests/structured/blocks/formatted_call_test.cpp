// The formatted engine call: what goes into the run list, and which answers count as success.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engines/engine_object.h"
#include "engines/run_list.h"
#include "platform/com_runtime.h"
#include "structured/formatted_call.h"
#include "tests/support/com_environment.h"
#include "tests/support/test_engine.h"

namespace {

using orvtest::EngineMethod;
using orvtest::RunValues;
using orvtest::TestEngine;

// The defaults describe a lone run for a whole text: no style, index 0, no parent (-1) and no
// children.
FormatRunInfo SourceRun(int32_t start, int32_t length, int32_t style = 0, int32_t index = 0, int32_t parent = -1,
                        int32_t childCount = 0) {
  return FormatRunInfo{start, length, style, index, parent, childCount};
}

// A job whose segment table holds `runs` (the segments themselves are not read by the call).
struct CallJob {
  explicit CallJob(std::vector<FormatRunInfo> runs) {
    job.segmentTable.sourceRuns = std::move(runs);
    // Counted from the job's vector, because `runs` has been moved from by now.
    job.segmentTable.segmentCount = int32_t(job.segmentTable.sourceRuns.size());
    // Empty segments, there only so that the table's two vectors and its count agree.
    job.segmentTable.segments.resize(job.segmentTable.sourceRuns.size());
  }
  // Must stay before job, whose initializer uses it.
  ComponentState state;
  StructuredJob job{state};
  SegmentTable& segments() { return job.segmentTable; }
};

class FormattedCall : public ::testing::Test {
 protected:
  // Declared before the engine so that the engine is released first.
  orvtest::ComEnvironment com;
  ComPtr<TestEngine> engine = TestEngine::Make();
};

TEST_F(FormattedCall, OneSegmentSendsItsWholeTextRun) {
  CallJob call({SourceRun(0, 11, 0, 0, -1, 0)});
  call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
  // Checks both halves of the call: the run list as the engine saw it, and the text and runs that
  // the call stored in the segment table.
  ASSERT_TRUE(TranslateWithRuns(call.job, Bstr(u"the red car")));

  auto sent = engine->CallsOf(EngineMethod::TranslateRuns);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, u"the red car");
  ASSERT_EQ(sent[0].runs.size(), 1u);
  EXPECT_EQ(sent[0].runs[0], (RunValues{0, 11, 0, 0, -1, 0}));
  EXPECT_EQ(call.segments().translatedText.View(), u"THE RED CAR");
  ASSERT_EQ(call.segments().resultRuns.size(), 1u);
  EXPECT_EQ(call.segments().resultRuns[0].start, 0);
  EXPECT_EQ(call.segments().resultRuns[0].length, 11);
}

TEST_F(FormattedCall, RunsGoInSegmentOrderWithAllSixValues) {
  CallJob call({SourceRun(0, 11, 0, 0, -1, 1), SourceRun(4, 3, 10, 1, 0, 0)});
  call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
  // The second run moves from "red" at 4+3 to "rojo" at 9+4 in a text of 13 units, so results that
  // merely repeated the source runs would be noticed.
  engine->ScriptText(u"the red car", {.translation = u"el coche rojo",
                                      .resultRuns = std::vector<RunValues>{{0, 13, 0, 0, -1, 1}, {9, 4, 10, 1, 0, 0}}});
  ASSERT_TRUE(TranslateWithRuns(call.job, Bstr(u"the red car")));
  auto sent = engine->CallsOf(EngineMethod::TranslateRuns);
  ASSERT_EQ(sent.size(), 1u);
  // The list order is the segment order, and a run's parent number refers to it: 0 is the whole
  // text.
  EXPECT_EQ(sent[0].runs, (std::vector<RunValues>{{0, 11, 0, 0, -1, 1}, {4, 3, 10, 1, 0, 0}}));
  const auto& result = call.segments().resultRuns;
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[1].start, 9);
  EXPECT_EQ(result[1].length, 4);
  EXPECT_EQ(result[1].style, 10);
  EXPECT_EQ(result[1].parent, 0);
}

// Each scripted answer to TranslateRuns, and whether the call counts as a success.
TEST_F(FormattedCall, OnlyExactlySokWithEnoughItemsSucceeds) {
  struct Case {
    const char* name;
    orvtest::ScriptedAnswer answer;
    bool succeeds;
  } cases[] = {
      {"S_OK", {}, true},
      {"S_FALSE with a filled result", {.status = S_FALSE}, false},
      {"failure status", {.status = E_FAIL}, false},
      {"no result list", {.giveNull = true}, false},
      {"one item too few", {.dropRuns = 1}, false},
      {"extra items", {.extraRuns = 3}, true},
  };
  // S_FALSE passes a SUCCEEDED test, so the call has to compare with S_OK itself. Two runs are
  // sent: dropping one leaves a row without an answer, while three extra ones do no harm.
  for (const Case& c : cases) {
    ComPtr<TestEngine> scripted = TestEngine::Make();
    scripted->ScriptCall(EngineMethod::TranslateRuns, 1, c.answer);
    CallJob call({SourceRun(0, 9, 0, 0, -1, 1), SourceRun(0, 3, 0, 1, 0, 0)});
    call.state.engine = ComPtr<ITranslationEngine>(scripted.Get());
    EXPECT_EQ(TranslateWithRuns(call.job, Bstr(u"one three")), c.succeeds) << c.name;
    if (c.succeeds) {
      // Of the five runs in the "extra items" case only the first two are kept, one for each run
      // sent.
      EXPECT_EQ(call.segments().resultRuns.size(), 2u) << c.name;
    } else {
      // A failed call leaves neither text nor runs behind, so nothing later can mistake half an
      // answer for a whole one.
      EXPECT_TRUE(call.segments().translatedText.IsNull()) << c.name;
      EXPECT_TRUE(call.segments().resultRuns.empty()) << c.name;
    }
  }
}

TEST_F(FormattedCall, NoEngineOrNoRunListFailsWithoutTranslating) {
  CallJob withoutEngine({SourceRun(0, 3)});
  EXPECT_FALSE(TranslateWithRuns(withoutEngine.job, Bstr(u"one")));

  // The engine is there but gives no list to fill, so the call must end before TranslateRuns.
  engine->ScriptCall(EngineMethod::CreateRunList, 1, {.giveNull = true});
  CallJob withoutList({SourceRun(0, 3)});
  withoutList.state.engine = ComPtr<ITranslationEngine>(engine.Get());
  EXPECT_FALSE(TranslateWithRuns(withoutList.job, Bstr(u"one")));
  EXPECT_TRUE(engine->CallsOf(EngineMethod::TranslateRuns).empty());
}

TEST_F(FormattedCall, EmptyTranslationSucceedsWithNullText) {
  // An empty translation is a valid answer and not a failure; it is stored as a null string.
  engine->ScriptText(u"one", {.translation = u""});
  CallJob call({SourceRun(0, 3)});
  call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
  ASSERT_TRUE(TranslateWithRuns(call.job, Bstr(u"one")));
  EXPECT_TRUE(call.segments().translatedText.IsNull());
  // The run stays in the table with length 0, so each segment still has its result run.
  ASSERT_EQ(call.segments().resultRuns.size(), 1u);
  EXPECT_EQ(call.segments().resultRuns[0].length, 0);  // clipped to the empty text
}

TEST_F(FormattedCall, TranslationStopsAtItsFirstNulAndRunsAreClippedToIt) {
  // The explicit length 11 (6 + 1 + 4) keeps the NUL and the tail; built from the literal alone,
  // the string would end at "abcdef".
  const std::u16string withNul(u"abcdef\0tail", 11);
  engine->ScriptText(u"source", {.translation = withNul,
                                 .resultRuns = std::vector<RunValues>{
                                     {-4, 20, 0, 0, -1, 2}, {2, 10, 0, 1, 0, 0}, {5, 3, 0, 2, 0, 0}}});
  CallJob call({SourceRun(0, 6, 0, 0, -1, 2), SourceRun(0, 2, 0, 1, 0, 0), SourceRun(3, 2, 0, 2, 0, 0)});
  call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
  ASSERT_TRUE(TranslateWithRuns(call.job, Bstr(u"source")));
  EXPECT_EQ(call.segments().translatedText.View(), u"abcdef");
  const auto& result = call.segments().resultRuns;
  ASSERT_EQ(result.size(), 3u);
  // Clipping cuts both ends to the 6 units that remain: -4+20 covers -4 to 16 and becomes 0+6,
  // 2+10 becomes 2+4, and 5+3 becomes 5+1.
  EXPECT_EQ((std::pair{result[0].start, result[0].length}), (std::pair{0, 6}));
  EXPECT_EQ((std::pair{result[1].start, result[1].length}), (std::pair{2, 4}));
  EXPECT_EQ((std::pair{result[2].start, result[2].length}), (std::pair{5, 1}));
}

// A run that lies wholly outside the translated text cannot be clipped to anything it stands
// for: the call fails, so that the sub-block keeps its source.
TEST_F(FormattedCall, RunWhollyOutsideTheTranslationFailsTheCall) {
  engine->ScriptText(
      u"source", {.translation = u"abcdef",
                  .resultRuns = std::vector<RunValues>{{0, 6, 0, 0, -1, 2}, {0, 2, 0, 1, 0, 0}, {9, 3, 0, 2, 0, 0}}});
  CallJob call({SourceRun(0, 6, 0, 0, -1, 2), SourceRun(0, 2, 0, 1, 0, 0), SourceRun(3, 2, 0, 2, 0, 0)});
  call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
  // The third run starts at 9, beyond the 6 units of "abcdef". The other two are in range, yet
  // they do not save the call: one misplaced run is enough.
  EXPECT_FALSE(TranslateWithRuns(call.job, Bstr(u"source")));
}

// A result list whose item `faultyItem` cannot be read in the way `fault` says (for a getter
// that fails, `getter` names it); the others are whole runs covering the text.
enum class ItemFault { None, ItemFails, ItemGivesNothing, GetterFails };
enum class Getter { Start, Length, Style, Index, Parent, ChildCount, None };

// Its fixed answers describe a run over the whole of "one" (start 0, length 3, no parent). The put
// methods accept and forget any value, since the object is only ever read as a result.
class FaultyRun final : public ComObject<FaultyRun, IFormatRun> {
 public:
  explicit FaultyRun(Getter failing) : failing_(failing) {}
  HRESULT get_Start(LONG* value) override { return Answer(Getter::Start, value, 0); }
  HRESULT get_Length(LONG* value) override { return Answer(Getter::Length, value, 3); }
  HRESULT get_Style(LONG* value) override { return Answer(Getter::Style, value, 0); }
  HRESULT get_Index(LONG* value) override { return Answer(Getter::Index, value, 0); }
  HRESULT get_Parent(LONG* value) override { return Answer(Getter::Parent, value, -1); }
  HRESULT get_ChildCount(LONG* value) override { return Answer(Getter::ChildCount, value, 0); }
  HRESULT put_Start(LONG) override { return S_OK; }
  HRESULT put_Length(LONG) override { return S_OK; }
  HRESULT put_Style(LONG) override { return S_OK; }
  HRESULT put_Index(LONG) override { return S_OK; }
  HRESULT put_Parent(LONG) override { return S_OK; }
  HRESULT put_ChildCount(LONG) override { return S_OK; }

 private:
  // On failure the caller's variable is left untouched, so a caller that ignores the status works
  // with whatever it held before.
  HRESULT Answer(Getter getter, LONG* value, LONG answer) const {
    if (getter == failing_) return E_FAIL;
    *value = answer;
    return S_OK;
  }
  Getter failing_;
};

// Reports the full count and a proper text whatever the fault, so that a failing call can be put
// down to the one faulty item. Methods that a reader of results has no use for answer E_NOTIMPL.
class FaultyResultList final : public ComObject<FaultyResultList, IFormatRunList> {
 public:
  FaultyResultList(LONG count, LONG faultyItem, ItemFault fault, Getter getter)
      : count_(count), faultyItem_(faultyItem), fault_(fault), getter_(getter) {}
  HRESULT get_Count(LONG* count) override { return *count = count_, S_OK; }
  HRESULT Add(IFormatRun*) override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  // Detach passes ownership of the string to the caller, as COM out parameters require.
  HRESULT get_Text(BSTR* text) override { return (*text = Bstr(u"one").Detach()) ? S_OK : E_OUTOFMEMORY; }
  HRESULT put_Text(BSTR) override { return E_NOTIMPL; }
  HRESULT Item(LONG index, IFormatRun** run) override {
    *run = nullptr;
    // Item numbers start at 1, like the item column of the cases below.
    if (index == faultyItem_ && fault_ == ItemFault::ItemFails) return E_INVALIDARG;
    // Success without an object: the status alone does not tell a reader that there is a run to
    // use.
    if (index == faultyItem_ && fault_ == ItemFault::ItemGivesNothing) return S_OK;
    *run = FaultyRun::Make(index == faultyItem_ && fault_ == ItemFault::GetterFails ? getter_ : Getter::None).Detach();
    return S_OK;
  }

 private:
  LONG count_;
  LONG faultyItem_;
  ItemFault fault_;
  Getter getter_;
};

// Hands out an ordinary run list to fill and answers with a faulty one, so sending works as usual
// and only the reading of the result is put to the test.
class FaultyResultEngine final : public engines::EngineObject<FaultyResultEngine> {
 public:
  FaultyResultEngine(LONG faultyItem, ItemFault fault, Getter getter)
      : faultyItem_(faultyItem), fault_(fault), getter_(getter) {}
  HRESULT TranslateString(BSTR, BSTR* translation) override { return *translation = nullptr, S_OK; }
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override {
    // The answer has as many items as were sent; otherwise the call would already fail for a short
    // list.
    LONG count = 0;
    list->get_Count(&count);
    *result = FaultyResultList::Make(count, faultyItem_, fault_, getter_).Detach();
    return S_OK;
  }
  HRESULT CreateRunList(IFormatRunList** list) override { return *list = engines::RunList::Make().Detach(), S_OK; }

 private:
  LONG faultyItem_;
  ItemFault fault_;
  Getter getter_;
};

// A result item that cannot be read would leave its row without the engine's answer, and the
// write-back would take it for an empty slice: the call fails, as for a short result list,
// whichever item it is and whichever of its six properties cannot be read.
TEST(FormattedCallResults, AnUnreadableResultItemFailsTheCall) {
  orvtest::ComEnvironment com;
  // The first case has no fault and must succeed. It shows that the other failures come from the
  // fault and not from the fake objects themselves.
  const struct {
    const char* name;
    LONG item;  // from 1
    ItemFault fault;
    Getter getter;
  } cases[] = {
      {"every item readable", 2, ItemFault::None, Getter::None},
      {"Item fails for the first", 1, ItemFault::ItemFails, Getter::None},
      {"Item fails for the last", 2, ItemFault::ItemFails, Getter::None},
      {"Item gives no run for the first", 1, ItemFault::ItemGivesNothing, Getter::None},
      {"Item gives no run for the last", 2, ItemFault::ItemGivesNothing, Getter::None},
      {"Start cannot be read", 2, ItemFault::GetterFails, Getter::Start},
      {"Length cannot be read", 2, ItemFault::GetterFails, Getter::Length},
      {"Style cannot be read", 2, ItemFault::GetterFails, Getter::Style},
      {"Index cannot be read", 2, ItemFault::GetterFails, Getter::Index},
      {"Parent cannot be read", 2, ItemFault::GetterFails, Getter::Parent},
      {"ChildCount cannot be read", 2, ItemFault::GetterFails, Getter::ChildCount},
      {"a property of the first cannot be read", 1, ItemFault::GetterFails, Getter::ChildCount},
  };
  for (const auto& c : cases) {
    ComPtr<FaultyResultEngine> engine = FaultyResultEngine::Make(c.item, c.fault, c.getter);
    // Two runs, so that item 1 is the first and item 2 the last.
    CallJob call({SourceRun(0, 3, 0, 0, -1, 1), SourceRun(0, 3, 0, 1, 0, 0)});
    call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
    EXPECT_EQ(TranslateWithRuns(call.job, Bstr(u"one")), c.fault == ItemFault::None) << c.name;
  }
}

// The order in which the component sets and reads the six properties, seen by the run objects.
struct PropertyLog {
  // Property names in the order of the calls, gathered from all run objects that share the log.
  std::vector<std::string> puts;
  std::vector<std::string> gets;
};

// Serves on both sides of the call. Runs created for sending log only their puts (logGets false),
// while result runs log their gets too, so reads of the sent runs cannot mix with reads of the
// answer.
class LoggingRun final : public ComObject<LoggingRun, IFormatRun> {
 public:
  LoggingRun(std::shared_ptr<PropertyLog> log, bool logGets) : log_(std::move(log)), logGets_(logGets) {}
// Defines one property's getter and setter over `field`; #Name turns the property's name into the
// string that is logged.
#define ORV_LOGGED_PROPERTY(Name, field)       \
  HRESULT get_##Name(LONG* value) override {   \
    if (logGets_) log_->gets.push_back(#Name); \
    *value = field;                            \
    return S_OK;                               \
  }                                            \
  HRESULT put_##Name(LONG value) override {    \
    log_->puts.push_back(#Name);               \
    field = value;                             \
    return S_OK;                               \
  }
  ORV_LOGGED_PROPERTY(Start, start_)
  ORV_LOGGED_PROPERTY(Length, length_)
  ORV_LOGGED_PROPERTY(Style, style_)
  ORV_LOGGED_PROPERTY(Index, index_)
  ORV_LOGGED_PROPERTY(Parent, parent_)
  ORV_LOGGED_PROPERTY(ChildCount, childCount_)
#undef ORV_LOGGED_PROPERTY

 private:
  std::shared_ptr<PropertyLog> log_;
  bool logGets_;
  LONG start_ = 0, length_ = 0, style_ = 0, index_ = 0, parent_ = 0, childCount_ = 0;
};

// Stands in for the class object of format runs, so that runs created through COM by class id are
// logging ones.
class LoggingRunFactory final : public ComObject<LoggingRunFactory, IClassFactory> {
 public:
  explicit LoggingRunFactory(std::shared_ptr<PropertyLog> log) : log_(std::move(log)) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    // The run does not support being part of an outer object, and this is the standard COM answer
    // to such a request.
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<LoggingRun> run = LoggingRun::Make(log_, false);
    // QueryInterface takes a reference for the caller before the local pointer gives up its own,
    // so the run lives on.
    return run->QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  std::shared_ptr<PropertyLog> log_;
};

// Answers every run list with one logging result run per run sent.
class LoggingResultEngine final : public engines::EngineObject<LoggingResultEngine> {
 public:
  // The same log goes to the factory and to this engine, which brings puts and gets together in
  // one place.
  explicit LoggingResultEngine(std::shared_ptr<PropertyLog> log) : log_(std::move(log)) {}
  HRESULT TranslateString(BSTR, BSTR* translation) override {
    *translation = nullptr;
    return S_OK;
  }
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override {
    LONG count = 0;
    list->get_Count(&count);
    ComPtr<engines::RunList> answer = engines::RunList::Make();
    answer->put_Text(Bstr(u"text").Get());
    // The result runs keep their initial zeros, a run of length 0 at the start of "text", which
    // the call accepts.
    for (LONG i = 0; i < count; ++i) {
      ComPtr<LoggingRun> run = LoggingRun::Make(log_, true);
      answer->Add(run.Get());
    }
    *result = answer.Detach();
    return S_OK;
  }
  HRESULT CreateRunList(IFormatRunList** list) override {
    ComPtr<engines::RunList> made = engines::RunList::Make();
    *list = made.Detach();
    return S_OK;
  }

 private:
  std::shared_ptr<PropertyLog> log_;
};

TEST(FormattedCallRunObjects, PropertiesAreSetAndReadInTheirOwnOrders) {
  // The class registration below needs COM on this thread, so it is initialized before and closed
  // only after everything in the inner block has been released.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  // Lives outside the inner block, because the lists are compared after the COM objects are gone.
  auto log = std::make_shared<PropertyLog>();
  {
    ComPtr<LoggingRunFactory> factory = LoggingRunFactory::Make(log);
    DWORD cookie = 0;
    // From here on CLSID_FormatRun leads to the logging factory. REGCLS_MULTIPLEUSE lets one
    // registration serve any number of creations.
    ASSERT_EQ(CoRegisterClassObject(CLSID_FormatRun, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ComPtr<LoggingResultEngine> engine = LoggingResultEngine::Make(log);
    // A single run, so each property name can appear just once in either list.
    CallJob call({SourceRun(0, 4)});
    call.state.engine = ComPtr<ITranslationEngine>(engine.Get());
    EXPECT_TRUE(TranslateWithRuns(call.job, Bstr(u"text")));
    // Ends the registration, so that runs created later in this process do not come from the
    // logging factory.
    CoRevokeClassObject(cookie);
  }
  CoUninitialize();
  // An exact comparison: a property set twice, left out or moved fails the test. The setting order
  // differs from the reading order below, so neither can be taken from the other.
  EXPECT_EQ(log->puts, (std::vector<std::string>{"ChildCount", "Length", "Index", "Start", "Parent", "Style"}));
  EXPECT_EQ(log->gets, (std::vector<std::string>{"Start", "Length", "Style", "Index", "Parent", "ChildCount"}));
}

}  // namespace
