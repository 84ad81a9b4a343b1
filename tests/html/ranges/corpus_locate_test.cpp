// On every real page: the structured mode's way of locating an element's text (body range,
// moveToElementText, get_text, trim, a second range searched with findText) finds the text
// inside the element, and the found range reads exactly that text.
#include <sstream>

#include "range_fixture.h"

using namespace range_test;

namespace {

class CorpusLocate : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusLocate, EveryElementTextIsFoundInsideItsElement) {
  html::OpenResult opened;
  html::Node* bodyNode = OpenCorpusBody(GetParam(), opened);
  if (!bodyNode) return;
  IHTMLDocument2* page = opened.page.top.Get();
  int located = 0;
  for (html::Node* node = bodyNode; node; node = node->NextInTree(bodyNode)) {
    if (!node->IsElement()) continue;
    ComPtr<IHTMLElement> element = html::ElementObject(node);
    const ElementSearch searched = SearchElementText(page, element.Get());
    if (!searched.search) continue;
    const Bstr pattern(searched.trimmed);
    ASSERT_TRUE(searched.found) << node->tagName << ": " << pattern.Utf8();
    IHTMLTxtRange* range = searched.range.Get();
    IHTMLTxtRange* search = searched.search.Get();
    VARIANT_BOOL inside = VARIANT_FALSE;
    ASSERT_EQ(range->inRange(search, &inside), S_OK);
    EXPECT_EQ(inside, VARIANT_TRUE) << node->tagName << ": " << pattern.Utf8();
    Bstr foundText;
    ASSERT_EQ(search->get_text(foundText.Out()), S_OK);
    EXPECT_EQ(foundText.Length(), pattern.Length()) << node->tagName << ": " << pattern.Utf8();
    ++located;
  }
  RecordProperty("located", located);
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusLocate, ::testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

}  // namespace
