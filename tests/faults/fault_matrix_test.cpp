// Engine fault injection: every call of a page's translation, one at a time, is answered in
// each way an engine can fail. Whatever the engine does, the job must end, the page must save
// and parse again, and every text of the page must be translated or stand as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/page_io.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "tests/faults/fault_engine.h"
#include "tests/faults/page_texts.h"
#include "tests/support/com_environment.h"

namespace {

using faults::Fault;
using faults::FaultEngine;
using faults::FaultMethod;

struct Page {
  const char* name;
  const char* html;
};

const Page kPages[] = {
    {"InlineFormatting",
     "<p>Hello <b>big</b> wide <i>world</i> today.</p>"
     "<p><b>Bold</b> start and end <i>italic</i></p>"},
    {"NestedLinks",
     "<title>Nested page</title>"
     "<p>Click <a href='x'>the <b>red</b> button</a> to go on.</p>"
     "<div>Plain block<br>after a break <span>inside span</span> tail</div>"
     "<ul><li>first item</li><li><em>second</em> item</li></ul>"},
    {"ControlsAndAttributes",
     "<title>Form page</title>"
     "<h1 title='heading tip'>Form heading</h1>"
     "<p>Look <img src='a.png' alt='picture text'> here and <abbr title='hover words'>there</abbr>.</p>"
     "<form><input type='submit' value='send form'><input type='text' value='typed words'>"
     "<input type='radio' value='radio data'><button>press <b>me</b></button>"
     "<textarea>area words</textarea>"
     "<select><option>one choice</option><option></option><option>other choice</option></select></form>"
     "<pre>kept  spacing\nsecond line</pre>"
     "<table><tr><td>cell <b>one</b></td><td>cell two</td></tr></table>"},
};

enum class Mode { Quick, Structured };

struct Case {
  const Page* page;
  Mode mode;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Page& page : kPages) {
    cases.push_back({&page, Mode::Quick});
    cases.push_back({&page, Mode::Structured});
  }
  return cases;
}

// A text that comes back altered but whole (repeated, or with slices that overlap) still holds
// the source's characters in order; every other fault must leave the texts exactly as a clean
// translation or no translation would.
bool MayRepeatText(Fault fault) {
  switch (fault) {
    case Fault::StringHundredfold:
    case Fault::RunsHundredfold:
    case Fault::RunsOverlapping:
    case Fault::RunsPastTheEnd:
    case Fault::RunsBeforeTheStart:
    case Fault::RunsWholeOutside:
      return true;
    default:
      return false;
  }
}

class FaultMatrix : public testing::TestWithParam<Case> {
 protected:
  struct Outcome {
    std::u16string before;  // word characters of the page before the job
    std::u16string after;   // and after it
    std::string saved;
    bool delivered = false;
  };

  // One job over a fresh copy of the page with the engine armed as given.
  Outcome RunJob(ComPtr<FaultEngine>& engine) {
    Outcome outcome;
    html::OpenResult opened = html::OpenPageBytes(GetParam().page->html, "page.html");
    EXPECT_TRUE(opened.ok) << opened.error;
    if (!opened.ok) return outcome;
    outcome.before = textcheck::WordCharacters(textcheck::PageText(opened.page.top.Get()));
    {
      ComponentState state;
      state.quickMode = GetParam().mode == Mode::Quick;
      state.engine = ComPtr<ITranslationEngine>(engine.Get());
      state.outDocument = opened.page.top;
      RunFrameJob(state);
    }
    outcome.after = textcheck::WordCharacters(textcheck::PageText(opened.page.top.Get()));
    outcome.saved = html::SerializeDocument(opened.page.top.Get());
    outcome.delivered = engine->FaultDelivered();
    return outcome;
  }

  orvtest::ComEnvironment com;
};

TEST_P(FaultMatrix, EveryFailingCallKeepsThePageWholeAndItsTexts) {
  ComPtr<FaultEngine> clean = FaultEngine::Make();
  const Outcome baseline = RunJob(clean);
  ASSERT_FALSE(baseline.before.empty());
  ASSERT_EQ(baseline.after, baseline.before) << textcheck::Divergence(baseline.before, baseline.after);
  ASSERT_NE(baseline.saved,
            html::SerializeDocument(html::OpenPageBytes(GetParam().page->html, "page.html").page.top.Get()))
      << "the clean run translated nothing";

  int runs = 0;
  for (Fault fault : faults::AllFaults()) {
    const int calls = clean->CallsOf(faults::MethodOf(fault));
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE(std::string(faults::FaultName(fault)) + " at call " + std::to_string(k));
      ComPtr<FaultEngine> engine = FaultEngine::Make();
      engine->Arm(fault, k);
      const Outcome outcome = RunJob(engine);
      ++runs;
      EXPECT_TRUE(outcome.delivered);
      html::OpenResult again = html::OpenPageBytes(outcome.saved, "again.html");
      EXPECT_TRUE(again.ok) << again.error;
      if (MayRepeatText(fault)) {
        EXPECT_TRUE(textcheck::IsSubsequence(outcome.before, outcome.after))
            << "a text was lost: " << textcheck::Divergence(outcome.before, outcome.after);
      } else {
        EXPECT_EQ(outcome.after, outcome.before) << textcheck::Divergence(outcome.before, outcome.after);
      }
    }
  }
  EXPECT_GT(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, FaultMatrix, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.page->name) +
                                  (info.param.mode == Mode::Quick ? "Quick" : "Structured");
                         });

}  // namespace
