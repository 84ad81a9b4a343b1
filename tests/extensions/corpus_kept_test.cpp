// The corpus pages that mark code with class "notranslate" or translate="no": translated in
// both modes by the pseudo engine, not one character inside those elements changes.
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
#include "tests/extensions/extension_fixture.h"

#ifndef ORV_CORPUS_DIR
#error "ORV_CORPUS_DIR must name the corpus folder"
#endif

namespace {

namespace fs = std::filesystem;

bool MarkedKept(IHTMLElement* element) {
  PageExtensions rulesOnly;
  rulesOnly.translateRules = true;
  return OwnTranslateState(rulesOnly, element) == TranslateState::No;
}

// The outer HTML of every outermost element marked to keep its text, sorted.
std::vector<std::string> MarkedElements(IHTMLDocument2* document) {
  std::vector<std::string> marked;
  ComPtr<IHTMLElementCollection> all;
  LONG length = 0;
  if (FAILED(document->get_all(all.Out())) || !all || FAILED(all->get_length(&length))) return marked;
  for (LONG i = 0; i < length; ++i) {
    Variant index = Variant::UInt(UINT(i));
    Variant empty;
    ComPtr<IDispatch> item;
    ComPtr<IHTMLElement> element;
    if (FAILED(all->item(*index.Get(), *empty.Get(), item.Out())) || !item || !item.As(element)) continue;
    if (!MarkedKept(element.Get())) continue;
    bool outermost = true;
    for (ComPtr<IHTMLElement> up = [&] {
           ComPtr<IHTMLElement> parent;
           element->get_parentElement(parent.Out());
           return parent;
         }();
         up && outermost;) {
      outermost = !MarkedKept(up.Get());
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

std::vector<std::string> PagesWithMarkedCode() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORV_CORPUS_DIR) / "pages")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    std::ifstream file(entry.path());
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    if (text.find("notranslate") != std::string::npos || text.find("translate=\"no\"") != std::string::npos) {
      pages.push_back(fs::relative(entry.path(), ORV_CORPUS_DIR).string());
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

class CorpusKeptTest : public ExtensionTest, public testing::WithParamInterface<std::tuple<std::string, Mode>> {};

TEST_P(CorpusKeptTest, NotOneCharacterOfMarkedCodeChanges) {
  const auto& [page, mode] = GetParam();
  html::OpenResult opened = html::OpenPageFile(std::string(ORV_CORPUS_DIR) + "/" + page);
  ASSERT_TRUE(opened.ok) << opened.error;
  ComPtr<engines::PseudoEngine> pseudo = engines::MakeEngine<engines::PseudoEngine>();

  for (const html::OpenedDocument& entry : opened.page.documents) {
    SCOPED_TRACE(entry.relativePath);
    const std::vector<std::string> before = MarkedElements(entry.document.Get());
    state.quickMode = mode == Mode::Quick;
    state.engine = ComPtr<ITranslationEngine>(pseudo.Get());
    state.outDocument = entry.document;
    RunFrameJob(state);
    const std::vector<std::string> after = MarkedElements(entry.document.Get());
    std::vector<std::string> lost, changed;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(changed));
    for (const std::string& element : lost) ADD_FAILURE() << "lost or changed: " << element;
    for (const std::string& element : changed) ADD_FAILURE() << "found instead: " << element;
    EXPECT_EQ(pseudo->FailedCalls(), 0) << pseudo->LastError();
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusKeptTest,
                         testing::Combine(testing::ValuesIn(PagesWithMarkedCode()),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           std::string name = fs::path(std::get<0>(info.param)).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name + ModeName(std::get<1>(info.param));
                         });

}  // namespace
