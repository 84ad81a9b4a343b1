// The structured phases as a whole: the events of phases 1 and 2, the ways phase 1 ends the
// job, and the end step.
#include <gtest/gtest.h>

#include "html/page_io.h"
#include "platform/com_object.h"
#include "structured/structured_phases.h"
#include "tests/structured/table/structured_fixture.h"
#include "tests/support/com_environment.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using orvtest::StatusEvent;

// A collection with nothing in it, or one whose length cannot be read.
class FixedCollection final : public ComObject<FixedCollection, IHTMLElementCollection> {
 public:
  explicit FixedCollection(HRESULT lengthStatus) : lengthStatus_(lengthStatus) {}
  // The length is written as 0 in both uses, so the returned status alone tells the empty
  // collection from the unreadable one.
  HRESULT get_length(LONG* length) override {
    *length = 0;
    return lengthStatus_;
  }
  HRESULT item(VARIANT, VARIANT, IDispatch** element) override {
    *element = nullptr;
    return S_OK;
  }

 private:
  HRESULT lengthStatus_;
};

// Each test opens a page, runs the phases itself and then reads what the run left behind: events
// in the recorder, calls in the engine, scrolls in the window and progress in the state.
class PhasesTest : public ::testing::Test {
 protected:
  void Open(const std::string& html) {
    page = std::make_unique<structtest::PageJob>(html);
    page->state.engine = ComPtr<ITranslationEngine>(engine.Get());
    page->state.outDocument = page->document;
    // The recorder goes straight into the sink list, so no connection point or Advise call is
    // involved.
    page->state.sinks.places.push_back(ComPtr<IDispatch>(recorder.Get()));
  }
  LONG AllLength() {
    LONG length = 0;
    page->all->get_length(&length);
    return length;
  }
  std::vector<StatusEvent> EventsOfPhase(SHORT phase) {
    std::vector<StatusEvent> events;
    for (const StatusEvent& event : recorder->Events())
      if (event.s_stat == phase) events.push_back(event);
    return events;
  }
  // Tells whether the end step ran: the tests expect 0 when phase 1 ends the job and at least 1
  // when the run gets through to its end.
  int Scrolls() {
    ComPtr<IHTMLWindow2> window;
    page->document->get_parentWindow(window.Out());
    return html::WindowScrollRecord(window.Get()).scrollToCalls;
  }
  // FailAppendRowAt takes no job, so a setting made by one test would still hold for the next in
  // the same process; -1 clears it, even after a failed assertion.
  void TearDown() override { FailAppendRowAt(-1); }

  // Declared first and so destroyed last: the engine, the recorder and the page release their COM
  // objects while the apartment is still initialised.
  orvtest::ComEnvironment com;
  ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
  ComPtr<orvtest::EventRecorder> recorder = orvtest::EventRecorder::Make();
  std::unique_ptr<structtest::PageJob> page;
};

constexpr char kSmallPage[] =
    "<html><head><title>Title</title></head><body><p>One <b>two</b></p><div>Three</div></body></html>";

TEST_F(PhasesTest, PhaseOneReportsEveryVisitThenPhaseTwoOpensAtZero) {
  Open(kSmallPage);
  const LONG n = AllLength();
  RunStructuredPhases(page->state, page->all.Get());

  // One walk from the root visits every element once, in order.
  const std::vector<StatusEvent> phaseOne = EventsOfPhase(1);
  ASSERT_EQ(LONG(phaseOne.size()), n);
  // Integer division rounds down: with n = 7 the first visits report 14 and 28, and the last
  // reports exactly 100.
  for (LONG k = 0; k < n; ++k) EXPECT_EQ(phaseOne[size_t(k)].proc, SHORT((k + 1) * 100 / n)) << k;

  const std::vector<StatusEvent>& events = recorder->Events();
  ASSERT_GT(events.size(), size_t(n));
  // The phase 1 events fill indexes 0 to n - 1, so index n is the first event after them.
  EXPECT_EQ(events[size_t(n)], (StatusEvent{0, 2}));
  EXPECT_EQ(EventsOfPhase(2).size(), 1u);
  EXPECT_EQ(events.back(), (StatusEvent{100, 3}));
  EXPECT_GE(Scrolls(), 1);
}

TEST_F(PhasesTest, EmptyCollectionStillSendsPhaseTwoAndTheClosingEvent) {
  Open(kSmallPage);
  ComPtr<FixedCollection> empty = FixedCollection::Make(S_OK);
  RunStructuredPhases(page->state, empty.Get());
  // With no element to walk, the closing event carries 0, not the 100 that ends a run over a real
  // page.
  EXPECT_EQ(recorder->Events(), (std::vector<StatusEvent>{{0, 2}, {0, 3}}));
  EXPECT_EQ(Scrolls(), 1);
  EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(PhasesTest, UnreadableCollectionEndsAtOnceWithoutEvents) {
  Open(kSmallPage);
  ComPtr<FixedCollection> broken = FixedCollection::Make(E_FAIL);
  RunStructuredPhases(page->state, broken.Get());
  // A null collection must end the same way; both runs share one recorder, so the checks below
  // cover them together.
  RunStructuredPhases(page->state, nullptr);
  EXPECT_TRUE(recorder->Events().empty());
  EXPECT_EQ(Scrolls(), 0);
}

TEST_F(PhasesTest, StopWhileTheHeadIsWalkedEndsTheJobAfterThatWalk) {
  Open(kSmallPage);
  const std::string before = orvtest::BodyInnerHtml(page->document.Get());
  // The second event is the HEAD's visit; its TITLE is not visited any more.
  recorder->OnEvent([&](const StatusEvent&) {
    // The recorder stores an event before it calls the handler, so the size is already 2 while the
    // second event is being delivered.
    if (recorder->Events().size() == 2) page->state.stopRequested = true;
  });
  RunStructuredPhases(page->state, page->all.Get());
  EXPECT_EQ(recorder->Events().size(), 2u);
  EXPECT_EQ(EventsOfPhase(1).size(), 2u);
  // HTML and HEAD are counted; the stop keeps TITLE out of the count as well as out of the events.
  EXPECT_EQ(page->state.progressDone, 2);
  EXPECT_TRUE(engine->Calls().empty());
  // A stop in phase 1 skips the end step, unlike a stop in phase 3, which still scrolls.
  EXPECT_EQ(Scrolls(), 0);
  EXPECT_EQ(orvtest::BodyInnerHtml(page->document.Get()), before);
  EXPECT_EQ(orvtest::DocumentTitle(page->document.Get()), "Title");
}

TEST_F(PhasesTest, StopDuringPhaseThreeStillSendsTheClosingEventAndScrolls) {
  Open("<body><p>One</p><p>Two</p><p>Three</p><p>Four</p></body>");
  recorder->OnEvent([&](const StatusEvent& event) {
    if (event.s_stat == 3) page->state.stopRequested = true;
  });
  RunStructuredPhases(page->state, page->all.Get());
  const std::vector<StatusEvent> phaseThree = EventsOfPhase(3);
  // At least two events are needed to tell the one that triggers the stop from the closing one.
  ASSERT_GE(phaseThree.size(), 2u);
  EXPECT_EQ(phaseThree.back(), (StatusEvent{100, 3}));
  // The rows after the stop were not translated.
  for (const orvtest::EngineCall& call : engine->Calls()) EXPECT_EQ(call.text.find(u"Four"), std::u16string::npos);
  EXPECT_EQ(orvtest::BodyInnerHtml(page->document.Get()).find("FOUR"), std::string::npos);
  EXPECT_EQ(Scrolls(), 1);
}

TEST_F(PhasesTest, StopInsideABlockOfManySubBlocksSendsNoFurtherSubBlock) {
  Open("<body><p>one<br>two<br>three<br>four</p><p>five</p></body>");
  // Only the two translating methods count; other engine calls neither trigger the stop nor appear
  // in the list compared below.
  auto translates = [](const orvtest::EngineCall& call) {
    return call.method == orvtest::EngineMethod::TranslateRuns || call.method == orvtest::EngineMethod::TranslateString;
  };
  engine->OnCall([&](const orvtest::EngineCall& call) {
    if (translates(call)) page->state.stopRequested = true;
  });
  RunStructuredPhases(page->state, page->all.Get());
  std::vector<std::u16string> sent;
  for (const orvtest::EngineCall& call : engine->Calls())
    if (translates(call)) sent.push_back(call.text);
  // The stop is set during the call for "one", so that text is still sent. Comparing the whole
  // list also shows that neither the later lines of the paragraph nor "five" in the next one
  // reached the engine.
  EXPECT_EQ(sent, std::vector<std::u16string>{u"one"});
  EXPECT_EQ(EventsOfPhase(3).back(), (StatusEvent{100, 3}));
}

TEST_F(PhasesTest, RowThatCannotBeAddedEndsTheJobWithoutFurtherEvents) {
  Open(kSmallPage);
  FailAppendRowAt(1);  // the body row: HTML, HEAD, TITLE have been visited
  RunStructuredPhases(page->state, page->all.Get());
  // The three events belong to HTML, HEAD and TITLE: the BODY visit fails at its row before it
  // reports anything.
  EXPECT_EQ(recorder->Events().size(), 3u);
  EXPECT_EQ(EventsOfPhase(1).size(), 3u);
  EXPECT_TRUE(engine->Calls().empty());
  EXPECT_EQ(Scrolls(), 0);
}

// The real `all` followed by extra entries that no walk from the root reaches.
class ExtendedCollection final : public ComObject<ExtendedCollection, IHTMLElementCollection> {
 public:
  ExtendedCollection(ComPtr<IHTMLElementCollection> real, std::vector<ComPtr<IHTMLElement>> extra)
      : real_(std::move(real)), extra_(std::move(extra)) {
    // Reads through real_, because the parameter has been moved from by now. The length is taken
    // once, so the real collection must keep its size while this wrapper is in use.
    real_->get_length(&realLength_);
  }
  HRESULT get_length(LONG* length) override {
    *length = realLength_ + LONG(extra_.size());
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override {
    // The position arrives in the first argument, although the parameter is called name.
    const LONG k = LONG(name.uintVal);
    // With realLength_ 5 and two extras, positions 0 to 4 go to the real collection, 5 and 6 give
    // extra_[0] and extra_[1], and 7 gives null with S_OK.
    if (k < realLength_) return real_->item(name, index, element);
    *element = nullptr;
    if (k - realLength_ >= LONG(extra_.size())) return S_OK;
    // Detach hands this pointer's reference to the caller, while extra_ keeps its own for later
    // calls.
    ComPtr<IDispatch> extra(extra_[size_t(k - realLength_)]);
    *element = extra.Detach();
    return S_OK;
  }

 private:
  ComPtr<IHTMLElementCollection> real_;
  std::vector<ComPtr<IHTMLElement>> extra_;
  LONG realLength_ = 0;
};

TEST(BuildElementTableTest, EntriesMissedByTheWalksAreWalkedOnceOrLeftToTheBody) {
  structtest::PageJob page("<body><p id=inside>Inside <img id=img alt=a></p></body>");
  structtest::PageJob other("<body><img id=outside alt=b></body>");
  // The body's paragraph once more (inside the body: left to the body's walk), then an image of
  // another document (outside the body: a walk of its own, and only one).
  ComPtr<ExtendedCollection> all =
      ExtendedCollection::Make(page.all, std::vector{page.ById("inside"), other.ById("outside")});
  ASSERT_TRUE(BuildElementTable(page.job, all.Get()));
  EXPECT_EQ(page.RowTags(), (std::vector<std::string>{"BODY", "P", "IMG", "IMG"}));
  // Rows 0 to 2 chain BODY, P and IMG; row 3 has no parent row, since its element lies outside the
  // body. A second walk of the paragraph would have added rows here.
  EXPECT_EQ(page.ParentRows(), (std::vector<int32_t>{-1, 0, 1, -1}));
  // Both images have the same tag, so the id proves that the last row is the other document's
  // image and not a repeat of the first.
  EXPECT_EQ(structtest::IdOf(page.table().elementRows[3].element.Get()), "outside");
}

TEST(BuildElementTableTest, EveryTopLevelWalkFollowsTheLastVisitedEntry) {
  // Without a body, walks start from the root and the whole document is one walk.
  structtest::PageJob frames("<html><head><title>T</title></head><frameset><frame></frameset></html>");
  // Collect runs phase 1 alone, so the state checked below is as that phase leaves it.
  ASSERT_TRUE(frames.Collect());
  LONG length = 0;
  frames.all->get_length(&length);
  // Equality rules out both a missed element and one counted twice.
  EXPECT_EQ(frames.state.progressDone, length);
  EXPECT_EQ(frames.RowTags(), (std::vector<std::string>{"TITLE"}));
  EXPECT_EQ(frames.state.phase, JobPhase::ElementTable);
  EXPECT_EQ(frames.state.progressTotal, length);
}

}  // namespace
