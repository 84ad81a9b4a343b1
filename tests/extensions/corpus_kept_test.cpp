// The corpus pages that hold code the extensions keep (class "notranslate", translate="no", or
// code/kbd/samp/var elements): translated in both modes by the pseudo engine, plain and with
// the words of each sentence reversed (which scatters a block's formatted parts), not one
// character inside those elements changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "jobs/translate_rules.h"
#include "platform/ascii.h"
#include "tests/extensions/extension_fixture.h"
#include "tests/support/corpus.h"

namespace {

namespace fs = std::filesystem;

enum class Words { InOrder, Reversed };

struct CorpusPage {
  std::string path;  // the entry page, relative to the corpus folder
};
void PrintTo(const CorpusPage& page, std::ostream* out) { *out << page.path; }

// Whether the markup names something the extensions keep: a quick look at the bytes, which the
// test itself checks against the documents' elements.
bool MarksCode(const std::string& lowerMarkup) {
  for (const char* mark : {"notranslate", "translate=\"no\"", "translate=no", "<code", "<kbd", "<samp", "<var"}) {
    for (size_t at = lowerMarkup.find(mark); at != std::string::npos; at = lowerMarkup.find(mark, at + 1)) {
      const size_t end = at + std::char_traits<char>::length(mark);
      if (mark[0] != '<' || end == lowerMarkup.size() || !IsAsciiAlnum(lowerMarkup[end])) {
        return true;
      }
    }
  }
  return false;
}

// The pages of visible.tsv whose folder (the entry page and its frame documents) marks code.
std::vector<CorpusPage> PagesWithKeptCode() {
  std::vector<CorpusPage> pages;
  for (const std::string& path : orvtest::CorpusPagePaths()) {
    const fs::path entry = orvtest::CorpusFile(path);
    bool marks = false;
    for (const auto& file : fs::recursive_directory_iterator(entry.parent_path())) {
      if (!file.is_regular_file()) continue;
      std::ifstream in(file.path(), std::ios::binary);
      std::stringstream markup;
      markup << in.rdbuf();
      if ((marks = MarksCode(AsciiLowered(markup.str())))) break;
    }
    if (marks) pages.push_back({path});
  }
  return pages;
}

bool MarkedKept(const PageExtensions& extensions, IHTMLElement* element) {
  return OwnTranslateState(extensions, element) == TranslateState::No;
}

// The outer HTML of every outermost element marked to keep its text, sorted.
std::vector<std::string> MarkedElements(const PageExtensions& extensions, IHTMLDocument2* document) {
  std::vector<std::string> marked;
  for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
    if (LowerTagName(element.Get()) == u"!" || !MarkedKept(extensions, element.Get())) continue;
    bool outermost = true;
    ComPtr<IHTMLElement> up;
    element->get_parentElement(up.Out());
    while (up && outermost) {
      outermost = !MarkedKept(extensions, up.Get());
      ComPtr<IHTMLElement> next;
      up->get_parentElement(next.Out());
      up = next;
    }
    if (!outermost) continue;
    Bstr html;
    element->get_outerHTML(html.Out());
    marked.push_back(html.Utf8());
  }
  std::sort(marked.begin(), marked.end());
  return marked;
}

class CorpusKeptTest : public ExtensionTest, public testing::WithParamInterface<std::tuple<CorpusPage, Mode, Words>> {};

TEST_P(CorpusKeptTest, NotOneCharacterOfKeptCodeChanges) {
  const auto& [page, mode, words] = GetParam();
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(page.path));
  ASSERT_TRUE(opened.ok) << opened.error;
  ComPtr<engines::PseudoEngine> pseudo =
      engines::MakeEngine<engines::PseudoEngine>(engines::PseudoOptions{.reverse = words == Words::Reversed});

  size_t markedOnPage = 0;
  for (const html::OpenedDocument& entry : opened.page.documents) {
    SCOPED_TRACE(entry.relativePath);
    const std::vector<std::string> before = MarkedElements(state.extensions, entry.document.Get());
    markedOnPage += before.size();
    state.quickMode = mode == Mode::Quick;
    state.engine = ComPtr<ITranslationEngine>(pseudo.Get());
    state.outDocument = entry.document;
    RunFrameJob(state);
    const std::vector<std::string> after = MarkedElements(state.extensions, entry.document.Get());
    std::vector<std::string> lost, changed;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(changed));
    for (const std::string& element : lost) ADD_FAILURE() << "lost or changed: " << element;
    for (const std::string& element : changed) ADD_FAILURE() << "found instead: " << element;
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << before.size() << " kept elements changed";
    EXPECT_EQ(pseudo->FailedCalls(), 0) << pseudo->LastError();
  }
  RecordProperty("kept_elements", std::to_string(markedOnPage));
  EXPECT_GT(markedOnPage, 0u) << "the page was picked for code it does not keep";
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusKeptTest,
                         testing::Combine(testing::ValuesIn(PagesWithKeptCode()),
                                          testing::Values(Mode::Quick, Mode::Structured),
                                          testing::Values(Words::InOrder, Words::Reversed)),
                         [](const auto& info) {
                           return orvtest::CorpusPageName(std::get<0>(info.param).path) +
                                  ModeName(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) == Words::Reversed ? "Reversed" : "");
                         });

}  // namespace
