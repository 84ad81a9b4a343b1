// The row walk of phase 3 as a whole: events, stopping, engine failures, scrolling back.
#include <gtest/gtest.h>

#include "html/page_io.h"
#include "structured/row_translation.h"
#include "tests/structured/blocks/block_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using orvtest::EngineMethod;
using orvtest::StatusEvent;
using orvtest::TestEngine;

// The paragraphs have an inline child and are asked for with TranslateRuns; the heading has none.
// The tests on stopping and failing use this to tell how far the walk came.
constexpr char kThreeBlocks[] = "<p>one <b>two</b></p><p>three <i>four</i></p><h2>five</h2>";

class RowWalk : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the recorder exists although it is
  // declared after state. Being in the sinks, it receives the status events of each job run with
  // this state.
  RowWalk() { state.sinks.places.push_back(ComPtr<IDispatch>(recorder.Get())); }
  // Gives -1 when there is no window, so that a missing window fails the checks for 0 calls as
  // well as those for at least one.
  int ScrollToCalls(IHTMLDocument2* document) {
    ComPtr<IHTMLWindow2> window;
    if (FAILED(document->get_parentWindow(window.Out())) || !window) return -1;
    return html::WindowScrollRecord(window.Get()).scrollToCalls;
  }
  // Declared first and so destroyed last: the COM pointers in state and recorder are released
  // while it still exists.
  orvtest::ComEnvironment com;
  ComponentState state;
  ComPtr<orvtest::EventRecorder> recorder = orvtest::EventRecorder::Make();
};

TEST_F(RowWalk, StructuredJobSendsItsPhasesInOrderAndEndsAtFullPercent) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(kThreeBlocks);
  blocktest::RunStructured(state, document.Get(), engine.Get());
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>ONE <b>TWO</b></p><p>THREE <i>FOUR</i></p><h2>FIVE</h2>");

  const auto& events = recorder->Events();
  EXPECT_EQ(recorder->Phases(), (std::vector<SHORT>{1, 2, 3}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (StatusEvent{100, 3}));
  int phaseTwoEvents = 0;
  // Carries the percentage from one phase 3 event to the next. It may repeat but not fall, since
  // several rows can finish at the same count.
  SHORT lastPhaseThree = 0;
  for (const StatusEvent& event : events) {
    if (event.s_stat == 2) {
      ++phaseTwoEvents;
      EXPECT_EQ(event.proc, 0);
    }
    if (event.s_stat == 3) {
      EXPECT_GE(event.proc, lastPhaseThree);
      lastPhaseThree = event.proc;
    }
  }
  EXPECT_EQ(phaseTwoEvents, 1);
  EXPECT_GE(ScrollToCalls(document.Get()), 1);
}

// Phase 3 counts the rows of the table (body, P, B, DIV, P) and reports each row it visits when
// its children are done: the first paragraph (its bold word goes with it) at 2 of 5, the inner
// paragraph, then the DIV and the body at 4 of 5; the closing event is at 100.
TEST_F(RowWalk, PhaseThreeReportsEveryRowAfterItsChildren) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p>one <b>two</b></p><div><p>three</p>four</div>");
  blocktest::RunStructured(state, document.Get(), engine.Get());
  std::vector<StatusEvent> phaseThree;
  for (const StatusEvent& event : recorder->Events()) {
    if (event.s_stat == 3) phaseThree.push_back(event);
  }
  // 2 of 5 rows is 40 and 4 of 5 is 80, which comes three times because the inner paragraph, the
  // DIV and the body all finish after the same last row. The whole list is compared, so an extra
  // or missing event fails too.
  EXPECT_EQ(phaseThree, (std::vector<StatusEvent>{{40, 3}, {80, 3}, {80, 3}, {80, 3}, {100, 3}}));
}

// A container's text is not one block: each of its children is translated by itself, inline
// ones included, and the container's own loose text stays.
TEST_F(RowWalk, InlineChildrenOfAContainerAreTranslatedOneByOne) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<form>Name <b>bold</b> and <i>it</i></form>");
  blocktest::RunStructured(state, document.Get(), engine.Get());
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<form>Name <b>BOLD</b> and <i>IT</i></form>");
  // The exact list shows that "Name " and " and " were never sent to the engine as strings.
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"bold", "it"}));
  EXPECT_TRUE(engine->CallsOf(EngineMethod::TranslateRuns).empty());
}

TEST_F(RowWalk, StopInPhaseThreeKeepsTranslatedRowsAndStillClosesAndScrolls) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // The stop is requested from inside the first engine call, when that paragraph is already under
  // way. Its answer is still written to the page, and the stop takes effect before the second
  // paragraph is asked for.
  engine->OnCall([&](const orvtest::EngineCall& call) {
    if (call.method == EngineMethod::TranslateRuns) state.stopRequested = true;
  });
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(kThreeBlocks);
  ComPtr<IHTMLDocument2> input = orvtest::ParseHtml(kThreeBlocks);
  // Scrolling the input window needs the input's element collection as well as its document, so
  // both are set here.
  state.inDocument = input;
  ASSERT_TRUE(SUCCEEDED(input->get_all(state.inAll.Out())));
  blocktest::RunStructured(state, document.Get(), engine.Get());

  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>ONE <b>TWO</b></p><p>three <i>four</i></p><h2>five</h2>");
  EXPECT_EQ(engine->CallsOf(EngineMethod::TranslateRuns).size(), 1u);
  ASSERT_FALSE(recorder->Events().empty());
  // A stopped job still sends the closing event, so a listener sees 100 even though rows were left
  // untranslated.
  EXPECT_EQ(recorder->Events().back(), (StatusEvent{100, 3}));
  EXPECT_GE(ScrollToCalls(document.Get()), 1);
  EXPECT_GE(ScrollToCalls(input.Get()), 1);
}

TEST_F(RowWalk, FailingEngineEndsPhaseThreeAfterReleasingTheSubBlock) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // The failure hits the first paragraph. No string call follows, so the walk never gets as far as
  // the heading, and the page keeps its source text throughout.
  engine->FailCall(EngineMethod::TranslateRuns, 1, E_FAIL);
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(kThreeBlocks);
  blocktest::RunStructured(state, document.Get(), engine.Get());
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>one <b>two</b></p><p>three <i>four</i></p><h2>five</h2>");
  EXPECT_TRUE(engine->CallsOf(EngineMethod::TranslateString).empty());
  ASSERT_FALSE(recorder->Events().empty());
  EXPECT_EQ(recorder->Events().back(), (StatusEvent{100, 3}));
}

TEST_F(RowWalk, FailedSubBlockLeavesNoSegmentStateAndSkipsTheRowsRest) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  // S_FALSE passes a SUCCEEDED test, yet the row has to count it as a failure: TranslateRow
  // returns false and nothing is written to the page.
  engine->FailCall(EngineMethod::TranslateRuns, 1, S_FALSE);
  blocktest::BlockPage page("<p id=p>first <b>part</b><br>second part</p>", engine.Get());
  ASSERT_TRUE(page.built);
  EXPECT_FALSE(TranslateRow(page.job, page.RowOf("p")));
  EXPECT_EQ(engine->CallsOf(EngineMethod::TranslateRuns).size(), 1u);
  const SegmentTable& segments = page.job.segmentTable;
  // The segment table belongs to the job and outlives the row. It has to be empty after a failure
  // too, or the next sub-block would start with the segments, runs and translated text of this
  // one.
  EXPECT_EQ(segments.segmentCount, 0);
  EXPECT_TRUE(segments.segments.empty());
  EXPECT_TRUE(segments.resultRuns.empty());
  EXPECT_TRUE(segments.translatedText.IsNull());
  EXPECT_EQ(page.Body(), "<p id=\"p\">first <b>part</b><br>second part</p>");
}

TEST_F(RowWalk, ContainerChildrenAreTranslatedOneByOne) {
  ComPtr<TestEngine> engine = TestEngine::Make();
  ComPtr<IHTMLDocument2> document =
      orvtest::ParseHtml("<table><tr><td>left <b>cell</b></td><td>right</td></tr></table>");
  blocktest::RunStructured(state, document.Get(), engine.Get());
  // The parser adds the TBODY, which the source does not have.
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()),
            "<table><tbody><tr><td>LEFT <b>CELL</b></td><td>RIGHT</td></tr></tbody></table>");
  auto runs = engine->CallsOf(EngineMethod::TranslateRuns);
  ASSERT_EQ(runs.size(), 1u);
  // The cell with an inline child goes to the engine as one text without its tags, and the cell
  // without children goes as a plain string.
  EXPECT_EQ(runs[0].text, u"left cell");
  EXPECT_EQ(engine->StringTexts(), (std::vector<std::string>{"right"}));
}

TEST_F(RowWalk, ScrollToTopScrollsBothWindowsOnlyWithAnInputCollection) {
  ComPtr<IHTMLDocument2> output = orvtest::ParseHtml("<p>x</p>");
  ComPtr<IHTMLDocument2> input = orvtest::ParseHtml("<p>x</p>");
  state.outDocument = output;
  state.inDocument = input;
  // state.inAll is still null here, so only the output window scrolls.
  ScrollToTop(state);
  EXPECT_EQ(ScrollToCalls(output.Get()), 1);
  EXPECT_EQ(ScrollToCalls(input.Get()), 0);
  ASSERT_TRUE(SUCCEEDED(input->get_all(state.inAll.Out())));
  ScrollToTop(state);
  // The counts add up over both calls: the output window has scrolled twice, the input window only
  // since the collection was set.
  EXPECT_EQ(ScrollToCalls(output.Get()), 2);
  EXPECT_EQ(ScrollToCalls(input.Get()), 1);
}

}  // namespace
