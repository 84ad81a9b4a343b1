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

#include <algorithm>
#include <map>

#include "engines/engine_choice.h"
#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "jobs/trim_blank.h"
#include "tests/faults/page_texts.h"
#include "tests/support/com_environment.h"
#include "tests/support/corpus.h"
#include "tests/support/html_fixture.h"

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

// Places where a link's end is followed directly by a letter (an ASCII one or a look-alike the
// pseudo engine makes): where the page had a blank there, a word now runs into the link's.
size_t LinkEndsBeforeALetter(std::string_view markup) {
  size_t count = 0;
  for (size_t at = markup.find("</a>"); at != std::string_view::npos; at = markup.find("</a>", at + 4)) {
    const size_t next = at + 4;
    if (next >= markup.size()) break;
    const unsigned char c = static_cast<unsigned char>(markup[next]);
    // A look-alike is a Latin letter of two bytes in UTF-8 (U+00C0 to U+024F).
    count += IsAsciiAlpha(char16_t(c)) || (c >= 0xC3 && c <= 0xC9);
  }
  return count;
}

// The pseudo engine's look-alikes folded back to their letters, so that a translated text and its
// source compare equal.
char16_t Unpseudo(char16_t unit) {
  static const std::map<char16_t, char16_t> back = [] {
    std::map<char16_t, char16_t> map;
    for (char16_t letter = u'A'; letter <= u'z'; ++letter) {
      if (IsAsciiAlpha(letter)) map[engines::PseudoLetter(letter)] = letter;
    }
    return map;
  }();
  auto found = back.find(unit);
  return found == back.end() ? unit : found->second;
}

// The elements that stand for blocks of text, in document order.
bool IsBlockTag(std::u16string_view tag) {
  for (std::u16string_view block : {u"P", u"LI", u"DT", u"DD", u"H1", u"H2", u"H3", u"H4", u"H5", u"H6", u"PRE", u"TD",
                                    u"TH", u"CAPTION", u"BLOCKQUOTE", u"FIGCAPTION", u"DIV"}) {
    if (tag == block) return true;
  }
  return false;
}

// The characters of each block's rendered text but blanks and the engine's marks, folded and
// sorted: a reordering engine moves words, so only what is there, and how often, is compared.
struct BlockText {
  std::u16string text;        // as rendered
  std::u16string characters;  // folded and sorted
};
std::vector<BlockText> BlockCharacters(IHTMLDocument2* document) {
  std::vector<BlockText> blocks;
  ComPtr<IHTMLElement> body;
  ComPtr<IHTMLBodyElement> bodyElement;
  if (FAILED(document->get_body(body.Out())) || !body || !body.As(bodyElement)) return blocks;
  for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
    Bstr tag;
    element->get_tagName(tag.Out());
    if (!IsBlockTag(tag.View())) continue;
    ComPtr<IHTMLTxtRange> range;
    Bstr text;
    if (SUCCEEDED(bodyElement->createTextRange(range.Out())) && range &&
        SUCCEEDED(range->moveToElementText(element.Get()))) {
      range->get_text(text.Out());
    }
    std::u16string characters;
    for (char16_t unit : text.View()) {
      if (!IsBlankUnit(unit) && unit != u'[' && unit != u']') characters += Unpseudo(unit);
    }
    std::sort(characters.begin(), characters.end());
    blocks.push_back({text.Str(), std::move(characters)});
  }
  return blocks;
}

// What one sorted string holds more of than the other, as "+x -y".
std::string CharacterDifference(const std::u16string& before, const std::u16string& after) {
  std::u16string added, lost;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
  std::string difference = "added ";
  difference += Utf16ToUtf8(added);
  difference += ", lost ";
  difference += Utf16ToUtf8(lost);
  return difference;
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
      EXPECT_LE(LinkEndsBeforeALetter(after), LinkEndsBeforeALetter(before)) << "a word runs into a link";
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

// Every page in structured mode with an engine that reverses the words of each sentence, so that
// formatted parts and the text between them move: each block keeps every character of its
// source, once, and no word runs into a link that did not before.
class ReorderedCorpus : public testing::TestWithParam<std::string> {
 protected:
  orvtest::ComEnvironment com;
};

TEST_P(ReorderedCorpus, EveryBlockKeepsItsCharactersOnce) {
  engines::CreatedEngine created = engines::CreateEngine("pseudo:reverse");
  ASSERT_TRUE(created.engine) << created.error;
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(GetParam()));
  ASSERT_TRUE(opened.ok) << opened.error;
  for (const html::OpenedDocument& entry : opened.page.documents) {
    SCOPED_TRACE(entry.relativePath);
    IHTMLDocument2* document = entry.document.Get();
    const std::string before = html::SerializeDocument(document);
    const std::vector<BlockText> blocksBefore = BlockCharacters(document);
    {
      ComponentState state;
      state.engine = ComPtr<ITranslationEngine>(created.engine.Get());
      state.outDocument = entry.document;
      RunFrameJob(state);
    }
    const std::string after = html::SerializeDocument(document);
    EXPECT_LE(LinkEndsBeforeALetter(after), LinkEndsBeforeALetter(before)) << "a word runs into a link";
    const std::vector<BlockText> blocksAfter = BlockCharacters(document);
    ASSERT_EQ(blocksAfter.size(), blocksBefore.size());
    // The innermost blocks that changed, the first few of them (their ancestors change too).
    int shown = 0;
    for (size_t i = 0; i < blocksBefore.size(); ++i) {
      const bool changed = blocksAfter[i].characters != blocksBefore[i].characters;
      const bool innerChanged = i + 1 < blocksBefore.size() &&
                                blocksAfter[i + 1].characters != blocksBefore[i + 1].characters &&
                                blocksBefore[i].text.find(blocksBefore[i + 1].text) != std::u16string::npos;
      if (!changed || innerChanged) continue;
      if (++shown > 5) continue;
      ADD_FAILURE() << "block " << i << " changed its characters ("
                    << CharacterDifference(blocksBefore[i].characters, blocksAfter[i].characters) << "):\n"
                    << Utf16ToUtf8(blocksAfter[i].text) << "\nfor\n"
                    << Utf16ToUtf8(blocksBefore[i].text);
    }
    EXPECT_EQ(shown, 0) << "blocks whose characters changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReorderedCorpus, testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

}  // namespace
