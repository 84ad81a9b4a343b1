// Whole pages in structured mode: real corpus pages end to end, and a reordering engine whose
// formatted words move with the translation.
#include <gtest/gtest.h>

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
  const std::string italic = "<i>" + Utf16ToUtf8(Pseudo(u"fast")) + "</i>";
  const std::string bold = "<b>" + Utf16ToUtf8(Pseudo(u"red")) + "</b>";
  const size_t italicAt = body.find(italic);
  const size_t boldAt = body.find(bold);
  ASSERT_NE(italicAt, std::string::npos) << body;
  ASSERT_NE(boldAt, std::string::npos) << body;
  EXPECT_LT(italicAt, boldAt) << body;
  EXPECT_NE(body.find(Utf16ToUtf8(Pseudo(u"car"))), std::string::npos) << body;
}

std::vector<std::filesystem::path> CorpusPages() {
  std::vector<std::filesystem::path> pages;
  std::ifstream listing(std::filesystem::path(ORV_CORPUS_DIR) / "visible.tsv");
  std::string line;
  std::getline(listing, line);  // the header
  while (std::getline(listing, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    if (!path.empty()) pages.push_back(std::filesystem::path(ORV_CORPUS_DIR) / path);
  }
  return pages;
}

TEST_F(StructuredPages, EveryCorpusPageTranslatesSavesAndParsesAgain) {
  const auto pages = CorpusPages();
  ASSERT_FALSE(pages.empty()) << "no corpus listing under " << ORV_CORPUS_DIR;
  ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>();
  for (const auto& path : pages) {
    SCOPED_TRACE(path.string());
    html::OpenResult opened = html::OpenPageFile(path.string());
    ASSERT_TRUE(opened.ok) << opened.error;
    bool changed = false;
    for (const html::OpenedDocument& frame : opened.page.documents) {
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
}

}  // namespace
