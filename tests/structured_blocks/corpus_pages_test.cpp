// Whole pages in structured mode: real corpus pages end to end, and a reordering engine whose
// formatted words move with the translation.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "tests/structured_blocks/block_fixture.h"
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
  ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>(engines::PseudoOptions{.reverse = true});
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

std::vector<std::string> CorpusPages() {
  std::vector<std::string> pages;
  std::ifstream listing(std::filesystem::path(ORV_CORPUS_DIR) / "visible.tsv");
  std::string line;
  std::getline(listing, line);  // the header
  while (std::getline(listing, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    if (!path.empty()) pages.push_back(path);
  }
  return pages;
}

// One test per corpus page, so that the large ones run side by side.
class CorpusPage : public ::testing::TestWithParam<std::string> {
 protected:
  orvtest::ComEnvironment com;
};

TEST_P(CorpusPage, TranslatesInStructuredModeSavesAndParsesAgain) {
  const std::string path = (std::filesystem::path(ORV_CORPUS_DIR) / GetParam()).string();
  ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>();
  html::OpenResult opened = html::OpenPageFile(path);
  ASSERT_TRUE(opened.ok) << opened.error;
  bool changed = false;
  for (const html::OpenedDocument& frame : opened.page.documents) {
    SCOPED_TRACE(frame.relativePath);
    const std::string before = html::SerializeDocument(frame.document.Get());
    ComponentState state;
    blocktest::RunStructured(state, frame.document.Get(), engine.Get());
    const std::string after = html::SerializeDocument(frame.document.Get());
    changed = changed || after != before;
    html::OpenResult again = html::OpenPageBytes(after, frame.location.empty() ? "page.html" : frame.location);
    EXPECT_TRUE(again.ok) << again.error;
  }
  EXPECT_TRUE(changed);
}

std::string PageTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.rfind('/'));
  if (name.rfind("pages/", 0) == 0) name = name.substr(6);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPage, ::testing::ValuesIn(CorpusPages()), PageTestName);

}  // namespace
