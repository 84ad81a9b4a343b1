/*
 * Runs the body pass on small pages and checks what the engine was sent, what the body became and
 * which progress events came out. A test loads a page, then sets up scripted translations, event
 * handlers or a stop, and only then calls Run, because the pass does all its work inside that
 * call. The engine, the recorder and the job state come from the fixture and are shared by the
 * test and the pass. The table covers plain translation; the single tests cover entities,
 * failures, stops, growth and message pumping.
 */
#include <gtest/gtest.h>

#include "quick/body_runs.h"
#include "tests/quick/quick_fixture.h"

namespace {

using orvtest::StatusEvent;

class BodyRunsTest : public QuickPassTest {
 protected:
  // Calls the body pass directly, so titles and input values are not translated in these tests.
  void Run() {
    state.phase = JobPhase::BodyPass;
    TranslateBodyRuns(state);
  }
};

// The texts in `sent` are compared as a full list, so an extra call, a missing one or a changed
// order fails the case.
struct BodyCase {
  const char* name;
  std::string body;
  Texts sent;          // what reaches the engine, in order
  std::string result;  // the body afterwards (the test engine upper-cases ASCII letters)
};

class BodyRunsTable : public BodyRunsTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(BodyRunsTable, TranslatesTextRunsInPlace) {
  Load("<body>" + GetParam().body + "</body>");
  Run();
  EXPECT_EQ(engine->StringTexts(), GetParam().sent);
  EXPECT_EQ(Body(), GetParam().result);
}

// Blanks at the ends of a run are cut off for the engine and put back afterwards: " to go on" is
// sent as "to go on" and written as " TO GO ON". A run of blanks alone skips the engine. In the
// quoted attribute case data-x="1>2" reads back as "1&gt;2", so the expected markup differs there
// from what was loaded.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyRunsTable,
    testing::Values(BodyCase{"WordsSentTrimmedAndWrittenWithTheirBlanks",
                             "<p>Click <a href=\"x\">here</a> to go on</p>",
                             {"Click", "here", "to go on"},
                             "<p>CLICK <a href=\"x\">HERE</a> TO GO ON</p>"},
                    BodyCase{
                        "BlankRunsStayAndAreNotSent", "<p>a</p>\n\t <p>b</p>", {"a", "b"}, "<p>A</p>\n\t <p>B</p>"},
                    BodyCase{"NoTagAtAll", "just text", {"just text"}, "JUST TEXT"},
                    BodyCase{"TextAroundTags", "\nfirst<br>last", {"first", "last"}, "\nFIRST<br>LAST"},
                    BodyCase{"ScriptsStylesAndCommentsUntouched",
                             "<script>if (a < b) c = '<p>x</p>';</script><style>p > b { color: red }</style>"
                             "<!-- hidden <b>note</b> -->seen",
                             {"seen"},
                             "<script>if (a < b) c = '<p>x</p>';</script><style>p > b { color: red }</style>"
                             "<!-- hidden <b>note</b> -->SEEN"},
                    BodyCase{"TemplateContentUntouched",
                             "<template><p>inert <b>text</b></p></template>seen",
                             {"seen"},
                             "<template><p>inert <b>text</b></p></template>SEEN"},
                    BodyCase{"GreaterThanInQuotedAttribute",
                             "<a title=\"a&gt;b\" data-x=\"1>2\">link</a>",
                             {"link"},
                             "<a title=\"a&gt;b\" data-x=\"1&gt;2\">LINK</a>"},
                    BodyCase{"CharactersOutsideEverySingleByteCodePage",
                             "<p>中文 😀 text</p><p>Ελληνικά</p>",
                             {"中文 😀 text", "Ελληνικά"},
                             "<p>中文 😀 TEXT</p><p>Ελληνικά</p>"}),
    [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST_F(BodyRunsTest, EntitiesAreSentAsTheyStand) {
  Load("<body><p>Tom &amp; Jerry &lt;3</p></body>");
  // The script is keyed by the text as the engine receives it, so it has to be spelled with its
  // entities. The translation is HTML source as well: its &amp; must not become &amp;amp; on the
  // way back.
  engine->ScriptText(u"Tom &amp; Jerry &lt;3", {.translation = u"Tom &amp; Jerry &lt;3 (fr)"});
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"Tom &amp; Jerry &lt;3"}));
  EXPECT_EQ(Body(), "<p>Tom &amp; Jerry &lt;3 (fr)</p>");
}

TEST_F(BodyRunsTest, NonBreakingSpaceEntityIsNoBlank) {
  Load("<body><p>&nbsp;</p><p> </p></body>");
  // The entity is scripted to come back as it is, because the test engine would otherwise
  // upper-case its letters and it would no longer name a non-breaking space. The second paragraph
  // holds an ordinary space and is not sent.
  engine->ScriptText(u"&nbsp;", {.translation = u"&nbsp;"});
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"&nbsp;"}));
  EXPECT_EQ(Body(), "<p>&nbsp;</p><p> </p>");
}

TEST_F(BodyRunsTest, LessThanInATranslationStaysText) {
  // An engine that decodes what it was sent must not turn page text into live markup.
  Load("<body><p>&lt;script&gt;alert(1)&lt;/script&gt;</p></body>");
  // What goes out is encoded, but this answer holds real '<' characters. They have to be written
  // back as &lt;, or the page would gain a SCRIPT element.
  engine->ScriptText(u"&lt;script&gt;alert(1)&lt;/script&gt;", {.translation = u"<script>alert(1)</script>"});
  Run();
  EXPECT_EQ(Body(), "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>");
}

TEST_F(BodyRunsTest, FailingEngineLeavesThePageTextInPlace) {
  const std::string body = "<p>One <b>two</b> three</p>";
  Load("<body>" + body + "</body>");
  // Calls are counted from 1, and each fails in its own way: null with success, an empty string,
  // and an error status. Every one keeps the source run, and none ends the pass, since all three
  // texts are still sent.
  engine->ScriptCall(orvtest::EngineMethod::TranslateString, 1, {.giveNull = true});
  engine->ScriptCall(orvtest::EngineMethod::TranslateString, 2, {.translation = u""});
  engine->ScriptCall(orvtest::EngineMethod::TranslateString, 3, {.status = E_FAIL, .giveNull = true});
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"One", "two", "three"}));
  EXPECT_EQ(Body(), body);
}

TEST_F(BodyRunsTest, OneEventPerChunkButTheLast) {
  Load("<body>a<b>b</b></body>");
  const std::u16string text = BodyHtmlText();
  ASSERT_EQ(text, u"a<b>b</b>");  // chunks "a", "<b>b", "</b>"
  Run();
  // The percentage is the end of the finished chunk over the length of the text, in whole numbers.
  // "a" ends at 1 of 9, giving 11, and "<b>b" ends at 5 of 9, giving 55. The last chunk ends at 9
  // and sends nothing.
  EXPECT_EQ(recorder->Events(), (std::vector<StatusEvent>{{1 * 100 / 9, 3}, {5 * 100 / 9, 3}}));
  EXPECT_EQ(state.progressTotal, 9);
  EXPECT_EQ(Body(), "A<b>B</b>");
}

// The translation of "one" is already there when the stop comes, yet it does not show in the page:
// the body is written back only once the pass gets through, never in part.
TEST_F(BodyRunsTest, StopDuringThePassLeavesTheBodyUnchanged) {
  const std::string body = "<p>one</p><p>two</p>";
  Load("<body>" + body + "</body>");
  StopAtEvent(1);
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"one"}));  // the first chunk, "<p>one", went out before the stop
  EXPECT_EQ(Body(), body);
}

TEST_F(BodyRunsTest, LongBodyGrowsItsAreas) {
  // Translations three times as long as their runs, on a text beyond the initial areas.
  std::string items;
  for (int i = 0; i < 20000; ++i) items += "<i>word</i> ";
  const std::string body = "<div>" + items + "</div>";
  Load("<body>" + body + "</body>");
  engine->ScriptText(u"word", {.translation = u"wordwordword"});
  Run();
  const std::string result = Body();
  // Each of the 20000 runs grows from 4 to 12 characters, so by 8. The start and the end are
  // compared too, because a fault in moving to a larger area could keep the size right and still
  // damage the text.
  EXPECT_EQ(result.size(), body.size() + 20000 * 8);
  EXPECT_EQ(result.substr(0, 29), "<div><i>wordwordword</i> <i>w");
  EXPECT_EQ(result.substr(result.size() - 26), "<i>wordwordword</i> </div>");
}

// An empty body has no chunk to cut, so the pass must neither call the engine nor report progress.
TEST_F(BodyRunsTest, DocumentWithoutBodyHtmlChangesNothing) {
  Load("<body></body>");
  Run();
  EXPECT_TRUE(engine->Calls().empty());
  EXPECT_TRUE(recorder->Events().empty());
}

}  // namespace

namespace {

TEST_F(BodyRunsTest, PumpsBeforeEachRunGoesToTheEngine) {
  // The message posted before the pass, and those posted from each chunk's event, are taken
  // before the next run is sent.
  Load("<body><p>one</p><p>two</p>three</body>");
  // No event comes before the first run, so this message is what tests the pumping ahead of "one".
  // Later runs are covered by the messages posted from the events.
  PostMessageToPump();
  recorder->OnEvent([](const StatusEvent&) { PostMessageToPump(); });
  RecordMessageWaitingAtEngineCalls();
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"one", "two", "three"}));
  // There is one flag per engine call, and false means that the queue was already empty when the
  // call came.
  EXPECT_EQ(messageWaitingAtCall, (std::vector<bool>{false, false, false}));
}

TEST_F(BodyRunsTest, StopAskedDuringTheLastChunkStillWritesTheBody) {
  // Chunks "<p>one" and "</p>two": the stop comes while the last run is being translated.
  Load("<body><p>one</p>two</body>");
  // The stop is set from inside the engine call because the last chunk sends no event that could
  // trigger it. No chunk is left to skip by then, so the finished translation is kept.
  engine->OnCall([this](const orvtest::EngineCall& call) {
    if (call.text == u"two") state.stopRequested = true;
  });
  Run();
  EXPECT_EQ(Body(), "<p>ONE</p>TWO");
}

}  // namespace
