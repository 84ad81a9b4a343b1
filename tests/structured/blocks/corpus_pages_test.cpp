// Whole pages in structured mode: real corpus pages end to end, and a reordering engine whose
// formatted words move with the translation.
#include <gtest/gtest.h>

#include "engines/entity_reference.h"
#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "platform/variant.h"
#include "tests/structured/blocks/block_fixture.h"
#include "tests/support/corpus.h"
#include "tests/support/html_fixture.h"

namespace {

std::u16string Pseudo(std::u16string_view word) {
  std::u16string out;
  for (char16_t unit : word) out += engines::PseudoLetter(unit);
  return out;
}

class StructuredPages : public ::testing::Test {
 protected:
  orvtest::ComEnvironment com;
};

TEST_F(StructuredPages, ReorderingEngineMovesFormattedWordsWithTheirTranslations) {
  ComPtr<engines::PseudoEngine> engine =
      engines::MakeEngine<engines::PseudoEngine>(engines::PseudoOptions{.reverse = true});
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p>The <b>red</b> car is <i>fast</i>.</p>");
  ComponentState state;
  blocktest::RunStructured(state, document.Get(), engine.Get());
  const std::string body = orvtest::BodyInnerHtml(document.Get());
  // The sentence comes back reversed ("[fast is car red The.]"): the italic word now stands
  // first, with the opening mark, and each element holds its own word's translation.
  const size_t italicAt = body.find("<i>");
  const size_t boldAt = body.find("<b>");
  ASSERT_NE(italicAt, std::string::npos) << body;
  ASSERT_NE(boldAt, std::string::npos) << body;
  EXPECT_LT(italicAt, boldAt) << body;
  EXPECT_EQ(body.substr(italicAt, body.find("</i>") - italicAt), "<i>[" + Utf16ToUtf8(Pseudo(u"fast"))) << body;
  EXPECT_EQ(body.substr(boldAt, body.find("</b>") - boldAt), "<b>" + Utf16ToUtf8(Pseudo(u"red"))) << body;
  EXPECT_NE(body.find(Utf16ToUtf8(Pseudo(u"car"))), std::string::npos) << body;
}

// The rendered text of every PRE of a document (read through a body range), in document order.
std::vector<std::u16string> PreformattedTexts(IHTMLDocument2* document) {
  std::vector<std::u16string> texts;
  ComPtr<IHTMLElement> body;
  ComPtr<IHTMLBodyElement> bodyElement;
  if (FAILED(document->get_body(body.Out())) || !body || !body.As(bodyElement)) return texts;
  for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
    Bstr tag;
    element->get_tagName(tag.Out());
    if (tag.View() != u"PRE") continue;
    ComPtr<IHTMLTxtRange> range;
    Bstr text;
    if (SUCCEEDED(bodyElement->createTextRange(range.Out())) && range &&
        SUCCEEDED(range->moveToElementText(element.Get()))) {
      range->get_text(text.Out());
    }
    texts.push_back(text.Str());
  }
  return texts;
}

// Whether `translated` is `source` with every letter mapped as the pseudo engine maps it (entity
// references unmapped), with the engine's marks "[" and "]" anywhere: every blank and line
// break in its place, none added, none lost.
bool IsPseudoTranslationOf(std::u16string_view source, std::u16string_view translated) {
  size_t i = 0;
  size_t j = 0;
  while (i < source.size()) {
    if (size_t entity = engines::EntityReferenceLength(source, i);
        entity > 0 && translated.substr(j, entity) == source.substr(i, entity)) {
      i += entity;
      j += entity;
    } else if (j < translated.size() && translated[j] == engines::PseudoLetter(source[i])) {
      ++i;
      ++j;
    } else if (j < translated.size() && (translated[j] == u'[' || translated[j] == u']')) {
      ++j;
    } else {
      return false;
    }
  }
  for (; j < translated.size(); ++j) {
    if (translated[j] != u'[' && translated[j] != u']') return false;
  }
  return true;
}

// Places in saved markup where two blanks stand side by side.
size_t BlankPairs(std::string_view markup) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t pairs = 0;
  for (size_t k = 1; k < markup.size(); ++k) pairs += blank(markup[k - 1]) && blank(markup[k]);
  return pairs;
}

// One test per corpus page, so that the large ones run side by side.
class CorpusPage : public ::testing::TestWithParam<std::string> {
 protected:
  orvtest::ComEnvironment com;
};

TEST_P(CorpusPage, TranslatesInStructuredModeSavesAndParsesAgain) {
  const std::string path = orvtest::CorpusFile(GetParam());
  ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>();
  html::OpenResult opened = html::OpenPageFile(path);
  ASSERT_TRUE(opened.ok) << opened.error;
  bool changed = false;
  for (const html::OpenedDocument& frame : opened.page.documents) {
    SCOPED_TRACE(frame.relativePath);
    const std::string before = html::SerializeDocument(frame.document.Get());
    const std::vector<std::u16string> preformattedBefore = PreformattedTexts(frame.document.Get());
    ComponentState state;
    blocktest::RunStructured(state, frame.document.Get(), engine.Get());
    const std::string after = html::SerializeDocument(frame.document.Get());
    changed = changed || after != before;
    html::OpenResult again = html::OpenPageBytes(after, frame.location.empty() ? "page.html" : frame.location);
    EXPECT_TRUE(again.ok) << again.error;

    // Inside PRE every blank renders: each stays, once, where it stood.
    const std::vector<std::u16string> preformattedAfter = PreformattedTexts(frame.document.Get());
    ASSERT_EQ(preformattedAfter.size(), preformattedBefore.size());
    for (size_t i = 0; i < preformattedBefore.size(); ++i) {
      EXPECT_TRUE(IsPseudoTranslationOf(preformattedBefore[i], preformattedAfter[i]))
          << "PRE " << i << " reads\n"
          << Utf16ToUtf8(preformattedAfter[i]) << "\nfor\n"
          << Utf16ToUtf8(preformattedBefore[i]);
    }
    // The pseudo engine keeps every blank where it stands, so a blank written beside one that
    // the page kept shows as a new pair.
    EXPECT_LE(BlankPairs(after), BlankPairs(before)) << "blanks doubled";
  }
  EXPECT_TRUE(changed);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPage, ::testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

}  // namespace
