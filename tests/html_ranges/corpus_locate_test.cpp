// On every real page: the structured mode's way of locating an element's text (body range,
// moveToElementText, get_text, trim, a second range searched with findText) finds the text
// inside the element, and the found range reads exactly that text.
#include <sstream>

#include "range_fixture.h"

using namespace range_test;

namespace {

bool IsBlank(char16_t c) { return c < 33 || c == 0xA0; }

std::u16string Trimmed(std::u16string_view text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::u16string(text.substr(first, last - first));
}

class CorpusLocate : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusLocate, EveryElementTextIsFoundInsideItsElement) {
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(GetParam()));
  ASSERT_TRUE(opened.ok) << opened.error;
  IHTMLDocument2* page = opened.page.top.Get();
  ComPtr<IHTMLElement> body;
  ASSERT_EQ(page->get_body(body.Out()), S_OK);
  ComPtr<IHTMLBodyElement> bodyElement;
  if (!body.As(bodyElement)) return;  // a frameset page: its frames are pages of their own
  html::Node* bodyNode = html::NodeOfElement(body.Get());
  int located = 0;
  for (html::Node* node = bodyNode; node; node = node->NextInTree(bodyNode)) {
    if (!node->IsElement()) continue;
    ComPtr<IHTMLElement> element = html::ElementObject(node);
    ComPtr<IHTMLTxtRange> range = BodyRange(page);
    if (range->moveToElementText(element.Get()) != S_OK) continue;
    Bstr text;
    ASSERT_EQ(range->get_text(text.Out()), S_OK);
    std::u16string trimmed = Trimmed(text.View());
    if (trimmed.empty()) continue;
    ComPtr<IHTMLTxtRange> search = BodyRange(page);
    SetEndPoint(search.Get(), "StartToStart", range.Get());
    SetEndPoint(search.Get(), "EndToEnd", range.Get());
    VARIANT_BOOL found = VARIANT_FALSE;
    Bstr pattern(trimmed);
    ASSERT_EQ(search->findText(pattern.Get(), 1048575, 0, &found), S_OK);
    ASSERT_EQ(found, VARIANT_TRUE) << node->tagName << ": " << pattern.Utf8();
    VARIANT_BOOL inside = VARIANT_FALSE;
    ASSERT_EQ(range->inRange(search.Get(), &inside), S_OK);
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
