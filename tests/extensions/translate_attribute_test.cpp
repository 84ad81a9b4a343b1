// The translate attribute, class "notranslate" and the code elements, in both modes: what keeps
// its text keeps every character of it, and what is translatable inside it is translated.
#include <gtest/gtest.h>

#include <tuple>

#include "jobs/translate_rules.h"
#include "tests/extensions/extension_fixture.h"

namespace {

using orvtest::EngineMethod;

// Checks which text of a page reaches the translation engine and which stays as written. The table
// cases pair a body's markup with the markup expected after a job, and each runs in both modes
// through the fixture's Run and Body. The later tests also read the engine's recorded calls, so
// they cover what was sent as well as what was written back. Settings in state.extensions and
// scripted answers have to be in place before Run, which does the translating.
struct RuleCase {
  const char* name;
  std::string body;
  std::string result;  // the test engine upper-cases what it translates
  bool translateCode = false;
  // GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name.
  friend void PrintTo(const RuleCase& rule, std::ostream* out) { *out << rule.name; }
};

// The write-back may leave a second blank where the text after a formatted part meets it; the
// cases are about what is kept and translated, not about blanks between.
std::string CollapseBlanks(const std::string& markup) {
  std::string collapsed;
  for (char c : markup) {
    // "a  b" becomes "a b"; tabs, line breaks and no-break spaces pass through. The empty() test
    // has to come first, because back() on an empty string is undefined.
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += c;
  }
  return collapsed;
}

// ExtensionTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class TranslateRuleTable : public ExtensionTest, public testing::WithParamInterface<std::tuple<RuleCase, Mode>> {};

TEST_P(TranslateRuleTable, KeepsExactlyWhatTheRulesKeep) {
  const auto& [rule, mode] = GetParam();
  // Emptying the list switches off keeping by element name alone: <code>ls</code> becomes LS,
  // while <code translate="no">ls</code> still stays.
  if (rule.translateCode) state.extensions.keptElements.clear();
  Run("<body>" + rule.body + "</body>", mode);
  // Only the actual markup is collapsed, so an expected result with two blanks in a row could
  // never match.
  EXPECT_EQ(CollapseBlanks(Body()), rule.result);
}

// Together the rows fix the precedence: the nearest valid translate value decides, an empty one
// counts as yes, and an unknown one inherits. The class has to match as a whole, case-sensitive
// word and beats translate="yes" on the same element, while that yes beats the keeping of code
// elements.
const RuleCase kRuleCases[] = {
    {"NoKeepsTheElement", "<p>one <span translate=\"no\">two</span> three</p>",
     "<p>ONE <span translate=\"no\">two</span> THREE</p>"},
    {"NoKeepsABlockAndItsDescendants", "<div translate=\"no\"><p>keep <b>this</b></p></div><p>go</p>",
     "<div translate=\"no\"><p>keep <b>this</b></p></div><p>GO</p>"},
    {"NestedYesIsTranslatedAgain", "<div translate=\"no\"><p>keep <span translate=\"yes\">go</span></p></div>",
     "<div translate=\"no\"><p>keep <span translate=\"yes\">GO</span></p></div>"},
    {"EmptyValueMeansYes", "<div translate=\"no\"><p translate=\"\">go</p><p>keep</p></div>",
     "<div translate=\"no\"><p translate=\"\">GO</p><p>keep</p></div>"},
    {"ValuesIgnoreCaseAndBlanks", "<div translate=\" NO \"><p>keep</p></div><p translate=\"No\">keep too</p>",
     "<div translate=\" NO \"><p>keep</p></div><p translate=\"No\">keep too</p>"},
    {"UnknownValueInherits", "<div translate=\"no\"><p translate=\"maybe\">keep</p></div><p translate=\"maybe\">go</p>",
     "<div translate=\"no\"><p translate=\"maybe\">keep</p></div><p translate=\"maybe\">GO</p>"},
    {"NotranslateAmongOtherClasses",
     "<p class=\"x notranslate y\">keep</p><p class=\"notranslatex NoTranslate\">go</p>",
     "<p class=\"x notranslate y\">keep</p><p class=\"notranslatex NoTranslate\">GO</p>"},
    {"NotranslateWinsOverYes", "<p class=\"notranslate\" translate=\"yes\">keep</p>",
     "<p class=\"notranslate\" translate=\"yes\">keep</p>"},
    {"CodeKbdSampVarKeepTheirText",
     "<p>Run <code>ls -l</code>, press <kbd>Enter</kbd>, read <samp>total 0</samp> for <var>n</var> files</p>",
     "<p>RUN <code>ls -l</code>, PRESS <kbd>Enter</kbd>, READ <samp>total 0</samp> FOR <var>n</var> FILES</p>"},
    {"CodeWithMarkupInsideKeepsIt", "<p>Call <code>open(<i>path</i>)</code> first</p>",
     "<p>CALL <code>open(<i>path</i>)</code> FIRST</p>"},
    {"CodeWithYesIsTranslated", "<p>Say <code translate=\"yes\">hello</code></p>",
     "<p>SAY <code translate=\"yes\">HELLO</code></p>"},
    {"TranslateCodeTranslatesCode", "<p>Run <code>ls</code> now</p>", "<p>RUN <code>LS</code> NOW</p>", true},
    {"TranslateCodeLeavesTheAttributeRules", "<p>Run <code translate=\"no\">ls</code> now</p>",
     "<p>RUN <code translate=\"no\">ls</code> NOW</p>", true},
    {"KeptTitleAndAltStay",
     "<p translate=\"no\" title=\"tip\">x <img alt=\"pic\" src=\"a.png\"></p><p title=\"tip\">y</p>",
     "<p translate=\"no\" title=\"tip\">x <img alt=\"pic\" src=\"a.png\"></p><p title=\"TIP\">Y</p>"},
    {"VoidElementsInsideKeptText", "<p translate=\"no\">a<br>b<img src=\"x\">c</p><p>d</p>",
     "<p translate=\"no\">a<br>b<img src=\"x\">c</p><p>D</p>"},
    {"KeptButtonHoldingAnImage",
     "<button translate=\"no\">Press <img alt=\"icon\" src=\"i.png\"> here</button><p>go</p>",
     "<button translate=\"no\">Press <img alt=\"icon\" src=\"i.png\"> here</button><p>GO</p>"},
    {"KeptTextInsideFormattedText", "<p>See <b>the <code>ls</code> page</b> here</p>",
     "<p>SEE <b>THE <code>ls</code> PAGE</b> HERE</p>"},
};

// Combine pairs every row with both modes, so one new row adds two tests.
INSTANTIATE_TEST_SUITE_P(Rules, TranslateRuleTable,
                         testing::Combine(testing::ValuesIn(kRuleCases),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           // The mode suffix keeps the two tests of a row apart. GoogleTest
                           // accepts only unique names of letters, digits and underscores, which
                           // binds the row names too.
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

class KeptRunTest : public ExtensionTest, public testing::WithParamInterface<Mode> {};

TEST_P(KeptRunTest, ABlockOfOnlyKeptElementsIsNotSent) {
  Run("<body><p><code>make</code> <kbd>Enter</kbd></p><pre translate=\"no\">raw</pre><p>go</p></body>", GetParam());
  // The source spelling is searched for, since calls record the text before the engine upper-cases
  // it. The loop would also pass with no calls at all; the GO expected below shows that the engine
  // was used.
  for (const orvtest::EngineCall& call : engine->Calls()) {
    EXPECT_EQ(call.text.find(u"make"), std::u16string::npos) << Utf16ToUtf8(call.text);
    EXPECT_EQ(call.text.find(u"raw"), std::u16string::npos) << Utf16ToUtf8(call.text);
  }
  EXPECT_EQ(Body(), "<p><code>make</code> <kbd>Enter</kbd></p><pre translate=\"no\">raw</pre><p>GO</p>");
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptRunTest, testing::Values(Mode::Quick, Mode::Structured),
                         [](const auto& info) { return ModeName(info.param); });

// The structured mode sends a kept element as a run with the keep style; an engine that moves
// it and rewrites its text gets its place honoured and its text ignored.
TEST_F(ExtensionTest, ReorderingEngineMovesAKeptElementButCannotChangeIt) {
  // "Use bold and make": run 1 is B (4, 4), run 2 the kept CODE (13, 4).
  engine->ScriptText(u"Use bold and make", {.translation = u"MAKE y negrita usa",
                                            .resultRuns = std::vector<orvtest::RunValues>{{0, 18}, {7, 7}, {0, 4}}});
  // In the scripted answer, run 1 at (7, 7) is "negrita" and run 2 at (0, 4) is "MAKE", so the
  // kept element moves from last place to first.
  Run("<body><p>Use <b>bold</b> and <code>make</code></p></body>", Mode::Structured);

  const auto runs = engine->CallsOf(EngineMethod::TranslateRuns);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].runs.size(), 3u);
  // Only the keep bit is tested here, as bold text may carry other style bits; the CODE run must
  // have the keep style and nothing else.
  EXPECT_EQ(runs[0].runs[1].style & kRunStyleKeep, 0);
  EXPECT_EQ(runs[0].runs[2].style, kRunStyleKeep);
  EXPECT_EQ(runs[0].runs[2].start, 13);

  const std::string body = Body();
  const size_t code = body.find("<code>make</code>");
  const size_t bold = body.find("<b>negrita</b>");
  // Both positions must be found before they are compared: npos is the largest size_t, so a
  // missing bold element would satisfy code < bold.
  ASSERT_NE(code, std::string::npos) << body;
  ASSERT_NE(bold, std::string::npos) << body;
  EXPECT_LT(code, bold) << "the translation puts the kept element first: " << body;
  EXPECT_EQ(body.find("MAKE"), std::string::npos) << body;
}

// The element carries all three reasons to be kept at once, so a single rule still active under
// default settings would leave "ls" in lower case.
TEST_F(ExtensionTest, WithoutTheSettingsNothingIsKept) {
  state.extensions = PageExtensions();
  Run("<body><p>Run <code translate=\"no\" class=\"notranslate\">ls</code></p></body>", Mode::Structured);
  EXPECT_EQ(Body(), "<p>RUN <code translate=\"no\" class=\"notranslate\">LS</code></p>");
  for (const orvtest::EngineCall& call : engine->CallsOf(EngineMethod::TranslateRuns)) {
    for (const orvtest::RunValues& run : call.runs) EXPECT_EQ(run.style & kRunStyleKeep, 0);
  }
}

}  // namespace
