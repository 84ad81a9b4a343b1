/*
 * These tests run single frame jobs on parsed HTML and compare the status events, the resulting
 * body text and the job state left behind. RunQuick fills the shared state and calls RunFrameJob,
 * and the recorder sees the events while the job is still running. Callbacks hooked on those
 * events are how a test stops a job midway or calls back into the component. ExpectJobEnded then
 * checks that the documents were released and the job is idle again.
 */
#include <gtest/gtest.h>

#include "tests/jobs/job_fixture.h"

namespace {

using orvtest::StatusEvent;
using Events = std::vector<StatusEvent>;

class FrameJobTest : public JobTest {
 protected:
  // Runs one quick-mode job on `html` and gives the document.
  ComPtr<IHTMLDocument2> RunQuick(const std::string& html, IHTMLDocument2* input = nullptr) {
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(html);
    state.quickMode = true;
    state.engine = ComPtr<ITranslationEngine>(engine.Get());
    state.outDocument = document;
    state.inDocument = ComPtr<IHTMLDocument2>(input);
    RunFrameJob(state);
    return document;
  }
  void ExpectJobEnded() {
    EXPECT_TRUE(state.jobIdle);
    EXPECT_FALSE(state.outDocument);
    EXPECT_FALSE(state.inDocument);
    EXPECT_FALSE(state.inAll);
    EXPECT_TRUE(state.engine) << "the engine outlives the job";
  }
};

TEST_F(FrameJobTest, QuickJobSendsPhaseEventsInOrder) {
  // HTML, HEAD, BODY, P: four elements. After the first pass the body's text is
  // `<p title="T">Hi</p>`: two chunks, the second at 15 of 19 units.
  auto document = RunQuick("<body><p title=\"t\">Hi</p></body>");
  // Each pair is the progress followed by the phase. Four elements give steps of 25 in phase 1; in
  // phase 3 the division is whole, so 1500 / 19 gives 78.
  EXPECT_EQ(recorder->Events(), (Events{{25, 1}, {50, 1}, {75, 1}, {100, 1}, {0, 1}, {15 * 100 / 19, 3}, {100, 3}}));
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p title=\"T\">HI</p>");
  ExpectJobEnded();
}

TEST_F(FrameJobTest, StopInFirstPassEndsTheJobWithoutTheBodyPass) {
  // The stop is set from inside the first event, so one element of four is reported and neither
  // {0, 1} nor {100, 3} follows.
  recorder->OnEvent([&](const StatusEvent&) { state.stopRequested = true; });
  auto document = RunQuick("<body><p>Hi</p></body>");
  EXPECT_EQ(recorder->Events(), (Events{{25, 1}}));
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>Hi</p>");
  EXPECT_TRUE(engine->Calls().empty());
  ExpectJobEnded();
}

TEST_F(FrameJobTest, StopInBodyPassKeepsTheBodyAndStillCloses) {
  recorder->OnEvent([&](const StatusEvent& event) {
    // Phase 3 belongs to the body pass, so the first pass completes before the stop is set.
    if (event.s_stat == 3) state.stopRequested = true;
  });
  auto document = RunQuick("<body><p>one</p><p>two</p></body>");
  ASSERT_GE(recorder->Events().size(), 2u);
  EXPECT_EQ(recorder->Events().back(), (StatusEvent{100, 3}));
  EXPECT_EQ(recorder->Events()[recorder->Events().size() - 2].s_stat, 3);
  EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>one</p><p>two</p>");
  ExpectJobEnded();
}

TEST_F(FrameJobTest, DocumentWithoutBodyElementStillSendsBothPhaseEvents) {
  // HTML, HEAD, FRAMESET, FRAME: the body pass finds no BODY and leaves at once.
  RunQuick("<frameset cols=\"*\"><frame src=\"about:blank\"></frameset>");
  EXPECT_EQ(recorder->Events(), (Events{{25, 1}, {50, 1}, {75, 1}, {100, 1}, {0, 1}, {100, 3}}));
  ExpectJobEnded();
}

TEST_F(FrameJobTest, InputDocumentIsOnlyHeldDuringTheJob) {
  ComPtr<IHTMLDocument2> input = orvtest::ParseHtml("<body><p>Hi</p></body>");
  bool inAllHeld = false;
  // The flag gathers over all events, because inAll is empty again once RunQuick returns.
  recorder->OnEvent([&](const StatusEvent&) { inAllHeld = inAllHeld || state.inAll; });
  RunQuick("<body><p>Hi</p></body>", input.Get());
  EXPECT_TRUE(inAllHeld);
  EXPECT_EQ(orvtest::BodyInnerHtml(input.Get()), "<p>Hi</p>");
  ExpectJobEnded();
}

TEST_F(FrameJobTest, FrameCallsFromInsideAJobAreTurnedAway) {
  ComPtr<IHTMLDocument2> other = orvtest::ParseHtml("<title>other</title><body><p>x</p></body>");
  HRESULT nested = E_FAIL;
  recorder->OnEvent([&](const StatusEvent&) {
    // TranslateFrame never returns E_FAIL, so only the first event makes the nested call. S_OK
    // means refused: the busy check comes before the engine and documents are replaced, which
    // leaves the running job's state alone.
    if (nested == E_FAIL) nested = parser->TranslateFrame(engine.Get(), other.Get(), nullptr);
  });
  RunQuick("<body><p>Hi</p></body>");
  EXPECT_EQ(nested, S_OK);
  EXPECT_EQ(orvtest::BodyInnerHtml(other.Get()), "<p>x</p>");
}

}  // namespace
