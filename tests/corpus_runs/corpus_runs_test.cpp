// Every page of the corpus, with its frame documents, through both translation modes, with the
// pseudo engine and with Apertium (eng-spa; skipped when it is not installed). The test command
// runs this in the optimised and in the sanitizer build, where a leak or a memory fault fails it.
//
// After each job the page must save and open again. With the pseudo engine, which only turns
// letters into look-alikes, every text must also come back translated or stand as it was (its
// letters, folded back, in their order) and every element must still be there. Apertium really
// translates, so for it the test asks for a page that saves, opens again and was translated.
// Apertium translates about 2,000 words a second, one segment at a time: it gets the pages of up
// to 40 KB (most of the corpus's kinds of page), the pseudo engine gets every page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/engine_choice.h"
#include "html/page_io.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "tests/faults/page_texts.h"
#include "tests/support/com_environment.h"
#include "tests/support/corpus.h"

namespace {

enum class Mode { Quick, Structured };
enum class EngineKind { Pseudo, Apertium };

// The largest page (entry page alone, in bytes) that goes through Apertium.
constexpr long kApertiumPageLimit = 40000;

struct CorpusRun {
  std::string page;
  Mode mode;
  EngineKind engine;
};

std::vector<CorpusRun> AllRuns() {
  std::vector<CorpusRun> runs;
  for (const orvtest::CorpusPage& page : orvtest::CorpusPages()) {
    for (EngineKind engine : {EngineKind::Pseudo, EngineKind::Apertium}) {
      if (engine == EngineKind::Apertium && page.bytes > kApertiumPageLimit) continue;
      runs.push_back({page.path, Mode::Quick, engine});
      runs.push_back({page.path, Mode::Structured, engine});
    }
  }
  return runs;
}

std::string RunName(const testing::TestParamInfo<CorpusRun>& info) {
  std::string name = orvtest::CorpusPageName(info.param.page);
  name += info.param.mode == Mode::Quick ? "_Quick" : "_Structured";
  name += info.param.engine == EngineKind::Pseudo ? "_Pseudo" : "_Apertium";
  return name;
}

class CorpusRuns : public testing::TestWithParam<CorpusRun> {
 protected:
  orvtest::ComEnvironment com;
};

TEST_P(CorpusRuns, PageTranslatesSavesAndKeepsItsTexts) {
  const CorpusRun& run = GetParam();
  const bool pseudo = run.engine == EngineKind::Pseudo;
  engines::CreatedEngine created = engines::CreateEngine(pseudo ? "pseudo" : "apertium:eng-spa");
  ASSERT_TRUE(created.engine) << created.error;
  std::string unavailable;
  if (!created.engine->Prepare(unavailable)) GTEST_SKIP() << "Apertium is not usable here: " << unavailable;

  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(run.page));
  ASSERT_TRUE(opened.ok) << opened.error;
  bool translated = false;
  for (const html::OpenedDocument& entry : opened.page.documents) {
    SCOPED_TRACE(entry.relativePath);
    IHTMLDocument2* document = entry.document.Get();
    const std::string before = html::SerializeDocument(document);
    const std::u16string textBefore = textcheck::WordCharacters(textcheck::PageText(document));
    const bool hiddenText = textcheck::HasHiddenText(document);
    const auto tagsBefore = textcheck::ElementTags(document);

    {
      ComponentState state;
      state.quickMode = run.mode == Mode::Quick;
      state.engine = ComPtr<ITranslationEngine>(created.engine.Get());
      state.outDocument = entry.document;
      RunFrameJob(state);
    }

    const std::string after = html::SerializeDocument(document);
    translated = translated || after != before;
    html::OpenResult again = html::OpenPageBytes(after, entry.location.empty() ? "page.html" : entry.location);
    EXPECT_TRUE(again.ok) << again.error;
    if (pseudo) {
      const std::u16string textAfter = textcheck::WordCharacters(textcheck::PageText(document));
      EXPECT_TRUE(textcheck::SameTexts(textBefore, textAfter, !hiddenText))
          << "texts lost or changed " << textcheck::Divergence(textBefore, textAfter);
      const auto tagsAfter = textcheck::ElementTags(document);
      EXPECT_TRUE(tagsAfter == tagsBefore) << "elements changed: " << textcheck::TagDifference(tagsBefore, tagsAfter);
    }
  }
  EXPECT_TRUE(translated) << "no document of the page changed";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRuns, testing::ValuesIn(AllRuns()), RunName);

}  // namespace
