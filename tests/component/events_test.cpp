// Progress events: who gets them while the sink list changes, and what a sink may do.
#include <gtest/gtest.h>

#include "jobs/component_state.h"
#include "jobs/progress.h"
#include "tests/component/component_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using orvtest::EventRecorder;
using orvtest::StatusEvent;
using Events = std::vector<StatusEvent>;

// FireChangeStatus over a sink list that the handlers change directly, as Advise and Unadvise
// would from inside an event.
class FiringTest : public ::testing::Test {
 protected:
  // The reference handed back lets a test read what a recorder got even after its place in the
  // list has been reset or the list cleared.
  ComPtr<EventRecorder> Add() {
    ComPtr<EventRecorder> sink = EventRecorder::Make();
    state.sinks.places.emplace_back(sink.Get());
    return sink;
  }
  ComponentState state;
};

// Each place is tried on its own: neither the E_FAIL from the first sink nor the empty place after
// it keeps the event from the third.
TEST_F(FiringTest, EverySinkGetsTheEventInListOrderWhateverTheOthersAnswer) {
  ComPtr<EventRecorder> failing = Add();
  failing->FailInvoke(E_FAIL);
  state.sinks.places.emplace_back();  // an unadvised place
  ComPtr<EventRecorder> healthy = Add();
  std::vector<int> order;
  // Both handlers write to one vector, because the separate event lists can't show which sink was
  // called first.
  failing->OnEvent([&](const StatusEvent&) { order.push_back(1); });
  healthy->OnEvent([&](const StatusEvent&) { order.push_back(2); });

  FireChangeStatus(state, 42, 3);
  EXPECT_EQ(failing->Events(), (Events{{42, 3}}));
  EXPECT_EQ(healthy->Events(), (Events{{42, 3}}));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(healthy->UnexpectedCalls(), 0);
}

TEST_F(FiringTest, ChangesFromInsideAHandlerAreSafe) {
  ComPtr<EventRecorder> leaving = Add();
  ComPtr<EventRecorder> skipped = Add();
  ComPtr<EventRecorder> last = Add();
  ComPtr<EventRecorder> newcomer;
  leaving->OnEvent([&](const StatusEvent&) {
    // The changes are made once only; a second run would append another recorder and lose the one
    // the checks below look at.
    if (newcomer) return;
    state.sinks.places[0].Reset();  // itself
    state.sinks.places[1].Reset();  // the next one, before its turn
    newcomer = EventRecorder::Make();
    state.sinks.places.emplace_back(newcomer.Get());
  });
  // Four places exist when this call ends, but three were counted at its start. Place 0 is being
  // served, place 1 is empty when its turn comes, place 2 gets the event and place 3 lies past the
  // count.
  FireChangeStatus(state, 10, 1);
  EXPECT_EQ(leaving->Events(), (Events{{10, 1}}));
  EXPECT_TRUE(skipped->Events().empty());
  EXPECT_EQ(last->Events(), (Events{{10, 1}}));
  EXPECT_TRUE(newcomer->Events().empty());  // the places were counted before

  // The newcomer's place is now within the count, so it gets this event, while the two reset
  // places stay silent.
  FireChangeStatus(state, 20, 1);
  EXPECT_EQ(leaving->Events().size(), 1u);
  EXPECT_EQ(newcomer->Events(), (Events{{20, 1}}));

  // The list emptied under the loop.
  last->OnEvent([&](const StatusEvent&) { state.sinks.places.clear(); });
  // Four places are counted, and the handler at place 2 removes them all. The loop has to look at
  // the list again before it reaches for place 3, which is why the newcomer stays at one event.
  FireChangeStatus(state, 30, 1);
  EXPECT_EQ(last->Events().back(), (StatusEvent{30, 1}));
  EXPECT_EQ(newcomer->Events().size(), 1u);
}

TEST_F(FiringTest, ReportProgressSendsThePercentageAndTheLow16BitsOfThePhase) {
  ComPtr<EventRecorder> sink = Add();
  state.progressDone = 2;
  state.progressTotal = 3;
  // 0x10003 is 0x10000 + 3, so its low 16 bits are 3, the second number of both events below.
  state.phase = static_cast<JobPhase>(0x10003);
  ReportProgress(state);
  state.progressTotal = 0;
  ReportProgress(state);
  // 2 of 3 gives 200 / 3, cut down to 66. A total of zero gives 0 and still sends an event.
  EXPECT_EQ(sink->Events(), (Events{{66, 3}, {0, 3}}));
  state.sinks.places.clear();
  ReportProgress(state);  // nobody connected: nothing to do
}

// The same rules through the object's connection point, during a real frame job.
class JobEventsTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    document = orvtest::ParseHtml("<p>One</p><p>Two</p><div>Three <b>four</b></div><p>Five</p>");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use the document
    // without checking it.
    ASSERT_TRUE(document);
  }
  ComPtr<IHTMLDocument2> document;
  ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
};

TEST_F(JobEventsTest, TwoSinksGetEveryEventAndAFailingOneHarmsNothing) {
  ComPtr<EventRecorder> failing = EventRecorder::Make();
  failing->FailInvoke(DISP_E_EXCEPTION);
  ComPtr<EventRecorder> healthy = EventRecorder::Make();
  orvtest::SinkConnection first(parser.Get(), failing->Unknown());
  orvtest::SinkConnection second(parser.Get(), healthy->Unknown());
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  // With fewer than two events the comparison below would prove little: a sink dropped after its
  // first failure would look the same.
  ASSERT_GE(healthy->Events().size(), 2u);
  EXPECT_EQ(failing->Events(), healthy->Events());
  EXPECT_EQ(healthy->Events().back().proc, 100);
}

TEST_F(JobEventsTest, ASinkThatUnadvisesItselfGetsNoMoreEvents) {
  ComPtr<EventRecorder> leaving = EventRecorder::Make();
  ComPtr<EventRecorder> staying = EventRecorder::Make();
  auto connection = std::make_unique<orvtest::SinkConnection>(parser.Get(), leaving->Unknown());
  orvtest::SinkConnection other(parser.Get(), staying->Unknown());
  leaving->OnEvent([&](const StatusEvent&) { EXPECT_EQ(connection->Disconnect(), S_OK); });
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  EXPECT_EQ(leaving->Events().size(), 1u);
  // The second event is the one that shows the difference: the job went on sending after the first
  // sink had left.
  ASSERT_GE(staying->Events().size(), 2u);
  // The sink connected second still gets the very event during which the first one left.
  EXPECT_EQ(staying->Events().front(), leaving->Events().front());
}

TEST_F(JobEventsTest, ASinkThatCallsStopTranslateEndsTheJob) {
  // A full run first, to know what a whole job sends.
  ComPtr<IHTMLDocument2> reference = orvtest::ParseHtml("<p>One</p><p>Two</p><div>Three <b>four</b></div><p>Five</p>");
  // The reference run has its own page, parser and engine, so that its calls and events don't mix
  // with those of the stopped run. Its markup must stay the same as the fixture's, or the counts
  // below can't be compared.
  ComPtr<orvtest::TestEngine> referenceEngine = orvtest::TestEngine::Make();
  ComPtr<IOrvHTMLParserObj> referenceParser = NewParser();
  ComPtr<EventRecorder> watcher = EventRecorder::Make();
  {
    orvtest::SinkConnection connection(referenceParser.Get(), watcher->Unknown());
    ASSERT_EQ(referenceParser->TranslateFrame(referenceEngine->Dispatch(), reference.Get(), nullptr), S_FALSE);
  }

  ComPtr<EventRecorder> stopper = EventRecorder::Make();
  orvtest::SinkConnection connection(parser.Get(), stopper->Unknown());
  stopper->OnEvent([&](const StatusEvent&) { EXPECT_EQ(parser->StopTranslate(), S_OK); });
  // A stopped job answers S_FALSE just as a finished one does, so only the smaller counts of
  // events and engine calls show that it ended early.
  ASSERT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
  EXPECT_LT(stopper->Events().size(), watcher->Events().size());
  EXPECT_LT(engine->Calls().size(), referenceEngine->Calls().size());
  // The flag stays set: the next frame is turned away.
  stopper->Clear();
  // S_OK is the answer of a frame that was not started, unlike the S_FALSE above, and the cleared
  // recorder shows that no event went out first.
  EXPECT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_OK);
  EXPECT_TRUE(stopper->Events().empty());
}

}  // namespace
