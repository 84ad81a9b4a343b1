// The texts that ranges read again from the document's memos are the texts a walk of their own
// reads: on every real page for every element (read as the structured mode reads it: the
// element's text, then a search for it trimmed), and across writes that change what was read.
#include <vector>

#include "html/text_memos.h"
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

// What locating one element's text gives: its text, the trimmed text found and where it was
// found, as the found range's text and its ends compared with the element's range.
struct Located {
  std::u16string text;
  bool found = false;
  std::u16string foundText;
  LONG startToStart = 0;
  LONG endToEnd = 0;
  bool operator==(const Located&) const = default;
};

Located Locate(IHTMLDocument2* page, IHTMLElement* element) {
  Located located;
  ComPtr<IHTMLTxtRange> range = BodyRange(page);
  if (range->moveToElementText(element) != S_OK) return located;
  Bstr text;
  EXPECT_EQ(range->get_text(text.Out()), S_OK);
  located.text = std::u16string(text.View());
  const std::u16string trimmed = Trimmed(text.View());
  if (trimmed.empty()) return located;
  ComPtr<IHTMLTxtRange> search = BodyRange(page);
  SetEndPoint(search.Get(), "StartToStart", range.Get());
  SetEndPoint(search.Get(), "EndToEnd", range.Get());
  VARIANT_BOOL found = VARIANT_FALSE;
  EXPECT_EQ(search->findText(Bstr(trimmed).Get(), 1048575, 0, &found), S_OK);
  located.found = found == VARIANT_TRUE;
  Bstr foundText;
  EXPECT_EQ(search->get_text(foundText.Out()), S_OK);
  located.foundText = std::u16string(foundText.View());
  located.startToStart = Compare(search.Get(), "StartToStart", range.Get());
  located.endToEnd = Compare(search.Get(), "EndToEnd", range.Get());
  return located;
}

class CorpusMemos : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusMemos, EveryElementTextIsTheTextOfAWalkOfItsOwn) {
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(GetParam()));
  ASSERT_TRUE(opened.ok) << opened.error;
  IHTMLDocument2* page = opened.page.top.Get();
  ComPtr<IHTMLElement> body;
  ASSERT_EQ(page->get_body(body.Out()), S_OK);
  ComPtr<IHTMLBodyElement> bodyElement;
  if (!body.As(bodyElement)) return;  // a frameset page: its frames are pages of their own
  html::Node* bodyNode = html::NodeOfElement(body.Get());
  html::TextMemos& memos = html::TextMemosOf(bodyNode->ownerDocument);

  std::vector<ComPtr<IHTMLElement>> elements;
  for (html::Node* node = bodyNode; node; node = node->NextInTree(bodyNode)) {
    if (node->IsElement()) elements.push_back(html::ElementObject(node));
  }
  // Each element twice, the second time from the memos, the way the structured mode comes back
  // to an element after its children.
  std::vector<Located> kept;
  for (const auto& element : elements) {
    kept.push_back(Locate(page, element.Get()));
    EXPECT_EQ(Locate(page, element.Get()), kept.back());
  }
  memos.SetKept(false);
  for (size_t i = 0; i < elements.size(); ++i) {
    const Located walked = Locate(page, elements[i].Get());
    ASSERT_EQ(walked, kept[i]) << html::NodeOfElement(elements[i].Get())->tagName << " #" << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusMemos, ::testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

// A text read before a write is read again after it as the write left it.
struct WriteCase {
  const char* name;
  const char* body;
  const char* read;     // the element whose text is read before and after
  const char* pattern;  // the write replaces the first match of this
  const char* written;
  const char* after;  // the element's text afterwards
};

class MemosAcrossWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MemosAcrossWrites, ReadTheWrittenText) {
  const WriteCase& c = GetParam();
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + c.body + "</body>");
  ComPtr<IHTMLTxtRange> before = ElementRange(page.Get(), c.read);
  const std::string first = Text(before.Get());
  ComPtr<IHTMLTxtRange> write = BodyRange(page.Get());
  ASSERT_TRUE(Find(write.Get(), c.pattern));
  PutText(write.Get(), c.written);
  EXPECT_EQ(Text(ElementRange(page.Get(), c.read).Get()), c.after) << "before: " << first;
  // The range read before follows the write too.
  EXPECT_EQ(Text(before.Get()), c.after);
}

const WriteCase kWrites[] = {
    {"InsideTheElement", "<p id=p>one <b>two</b></p>", "p", "two", "zwei", "one zwei"},
    {"AnElementAround", "<div id=d><p>one</p><p>two</p></div>", "d", "one", "uno", "uno\r\ntwo"},
    {"NextToTheElementChangesItsBlanks", "<p>a<b id=b> x</b></p>", "b", "a", "", "x"},
    {"ElsewhereLeavesItAsItWas", "<p id=p>one</p><p>two</p>", "p", "two", "deux", "one"},
};
INSTANTIATE_TEST_SUITE_P(Writes, MemosAcrossWrites, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
