// The texts that ranges read again from the document's memos are the texts a walk of their own
// reads: on every real page for every element (read as the structured mode reads it: the
// element's text, then a search for it trimmed), and across writes that change what was read.
#include <vector>

#include "html/text_memos.h"
#include "range_fixture.h"

using namespace range_test;

namespace {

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
  const ElementSearch searched = SearchElementText(page, element);
  if (!searched.moved) return located;
  located.text = searched.text;
  if (!searched.search) return located;
  located.found = searched.found;
  Bstr foundText;
  EXPECT_EQ(searched.search->get_text(foundText.Out()), S_OK);
  located.foundText = std::u16string(foundText.View());
  located.startToStart = Compare(searched.search.Get(), "StartToStart", searched.range.Get());
  located.endToEnd = Compare(searched.search.Get(), "EndToEnd", searched.range.Get());
  return located;
}

// Where locating an element by walking leaves the search range: its text and ends, or nothing
// found. The same, as the one walk of the owner answers it.
struct Placed {
  bool found = false;
  std::u16string text;
  ComPtr<IHTMLTxtRange> range;
};

Placed PlaceByWalking(IHTMLDocument2* page, IHTMLElement* element) {
  Placed placed;
  const ElementSearch searched = SearchElementText(page, element);
  if (!searched.search) return placed;
  placed.found = searched.found;
  placed.text = searched.trimmed;
  placed.range = searched.search;
  return placed;
}

Placed PlaceFromOneWalk(IHTMLDocument2* page, IHTMLElement* element, HRESULT& status, LONG count = 1048575) {
  Placed placed;
  ComPtr<IHTMLTxtRange> range = BodyRange(page);
  ComPtr<IOrvElementTextSpans> spans;
  EXPECT_TRUE(range.As(spans));
  LONG length = -1;
  Bstr text;
  status = spans->MoveToTrimmedElementText(element, count, 0, &length, text.Out());
  if (status != S_OK) return placed;
  placed.found = true;
  placed.text = std::u16string(text.View());
  EXPECT_EQ(length, LONG(placed.text.size()));
  placed.range = range;
  return placed;
}

// Both found the same text at the same ends, or neither found any.
void ExpectSamePlace(const Placed& walked, const Placed& spanned, HRESULT status) {
  ASSERT_EQ(walked.found, spanned.found) << "status " << status;
  if (!walked.found) {
    EXPECT_EQ(status, S_FALSE);
    return;
  }
  EXPECT_EQ(spanned.text, walked.text);
  EXPECT_EQ(Compare(spanned.range.Get(), "StartToStart", walked.range.Get()), 0);
  EXPECT_EQ(Compare(spanned.range.Get(), "EndToEnd", walked.range.Get()), 0);
  EXPECT_TRUE(Utf16ToUtf8(spanned.text) == Text(spanned.range.Get()));
}

class CorpusMemos : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusMemos, EveryElementTextIsTheTextOfAWalkOfItsOwn) {
  html::OpenResult opened;
  html::Node* bodyNode = OpenCorpusBody(GetParam(), opened);
  if (!bodyNode) return;
  IHTMLDocument2* page = opened.page.top.Get();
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
  // What the one walk of the body says of every element, while the document stays as it is.
  std::vector<Placed> spanned;
  std::vector<HRESULT> statuses;
  for (const auto& element : elements) {
    statuses.push_back(E_FAIL);
    spanned.push_back(PlaceFromOneWalk(page, element.Get(), statuses.back()));
  }
  memos.SetKept(false);
  for (size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(html::NodeOfElement(elements[i].Get())->tagName + " #" + std::to_string(i));
    const Located walked = Locate(page, elements[i].Get());
    ASSERT_EQ(walked, kept[i]);
    ExpectSamePlace(PlaceByWalking(page, elements[i].Get()), spanned[i], statuses[i]);
  }
  // With kept answers off the walk says nothing: the caller walks for itself.
  HRESULT off = S_OK;
  PlaceFromOneWalk(page, html::ElementObject(bodyNode).Get(), off);
  EXPECT_EQ(off, E_NOTIMPL);
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusMemos, ::testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

// Small pages where the blanks, breaks and hidden content around an element decide what its text
// is: the one walk places every element where locating it by walking does.
const char* const kSpanPages[] = {
    "<p id=a> &nbsp; word&nbsp; </p><p>&nbsp;&nbsp;<b> Bold </b> text&nbsp;</p>",
    "<div>a<p>x <b> y <i>z</i> </b><br> w</p> <pre> k\n l \n</pre><span> s <div>t</div></span></div>",
    "<div><div><p>one</p></div> <div>two <b></b><i> </i></div></div>three",
    "<p>a<b> x</b><i>y </i> <u> </u>z</p><p><img src=i.png> <br> </p><p><br>b<br></p>",
    "<table><tr><td> c1 <td>c2</td></tr></table><ul><li>one<li> <li>two</ul>x<br>",
    "<p>x<script>s()</script><style>p{}</style><button>btn<b>in</b></button><textarea>t</textarea>y</p>",
    "<pre>\r\n a\r\n\r\n</pre><xmp> <b> </xmp><p>\xC2\xA0\x01q\x02</p><select><option>o</select>",
    "<svg><text>pic</text></svg><math><mi>m</mi></math><p> <span><span> deep </span></span> </p>",
};

TEST(OneWalk, PlacesEveryElementWhereWalkingItPlacesIt) {
  for (const char* body : kSpanPages) {
    SCOPED_TRACE(body);
    ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(std::string("<body>") + body + "</body>");
    ComPtr<IHTMLElement> bodyElement;
    ASSERT_EQ(page->get_body(bodyElement.Out()), S_OK);
    html::Node* bodyNode = html::NodeOfElement(bodyElement.Get());
    std::vector<ComPtr<IHTMLElement>> elements;
    for (html::Node* node = bodyNode->ownerDocument; node; node = node->NextInTree()) {
      if (node->IsElement()) elements.push_back(html::ElementObject(node));
    }
    for (size_t i = 0; i < elements.size(); ++i) {
      SCOPED_TRACE(html::NodeOfElement(elements[i].Get())->tagName + " #" + std::to_string(i));
      HRESULT status = E_FAIL;
      const Placed spanned = PlaceFromOneWalk(page.Get(), elements[i].Get(), status);
      ExpectSamePlace(PlaceByWalking(page.Get(), elements[i].Get()), spanned, status);
    }
  }
}

// After writes: every element the walk can still answer for (its content unchanged, or placed
// by its text's edges) is placed where walking places it.
TEST(OneWalk, AfterWritesPlacesWhatItAnswersWhereWalkingPlacesIt) {
  struct Write {
    const char* pattern;  // the first match of this is replaced
    const char* written;
  };
  const Write writes[] = {{"w3", "neu drei"}, {"w1 ", ""}, {"x", " "}, {"tail", "ende"}, {"y", "\xC2\xA0"}};
  for (int kept = 0; kept < 2; ++kept) {
    ComPtr<IHTMLDocument2> page = orvtest::ParseHtml(
        "<body><p id=p>w0 <b>w1 <b>w2 <b>w3 <i> </i></b></b></b> x</p><div><div><p>y</p></div> tail<br></div>"
        "<ul><li> a <li><b>b</b> </ul></body>");
    ComPtr<IHTMLElement> bodyElement;
    ASSERT_EQ(page->get_body(bodyElement.Out()), S_OK);
    html::Node* bodyNode = html::NodeOfElement(bodyElement.Get());
    HRESULT status = S_OK;
    PlaceFromOneWalk(page.Get(), bodyElement.Get(), status);  // the walk is made
    size_t answered = 0;
    size_t byEdges = 0;
    for (const Write& write : writes) {
      SCOPED_TRACE(write.pattern);
      ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
      ASSERT_TRUE(Find(range.Get(), write.pattern));
      PutText(range.Get(), write.written);
      if (kept == 1) PlaceFromOneWalk(page.Get(), bodyElement.Get(), status);  // nothing new is made
      std::vector<ComPtr<IHTMLElement>> elements;
      for (html::Node* node = bodyNode->ownerDocument; node; node = node->NextInTree()) {
        if (node->IsElement()) elements.push_back(html::ElementObject(node));
      }
      for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(html::NodeOfElement(elements[i].Get())->tagName + " #" + std::to_string(i));
        ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
        ComPtr<IOrvElementTextSpans> spans;
        ASSERT_TRUE(range.As(spans));
        LONG length = -2;
        status = spans->MoveToTrimmedElementText(elements[i].Get(), 1048575, ELEMENTTEXT_EDGESONLY, &length, nullptr);
        if (status == E_NOTIMPL) continue;
        ++answered;
        Placed spanned;
        spanned.found = status == S_OK;
        if (spanned.found) {
          spanned.range = range;
          spanned.text = Utf8ToUtf16(Text(range.Get()));
        }
        const Placed walked = PlaceByWalking(page.Get(), elements[i].Get());
        ExpectSamePlace(walked, spanned, status);
        if (spanned.found && length != -1) {
          EXPECT_EQ(length, LONG(walked.text.size()));
        }
        if (spanned.found && length == -1) ++byEdges;
      }
    }
    EXPECT_GT(answered, 20u);
    EXPECT_GT(byEdges, 5u);
  }
}

TEST(OneWalk, SaysNothingOfATextBeyondTheSearchOrOnceTheDocumentChanged) {
  ComPtr<IHTMLDocument2> page = orvtest::ParseHtml("<body><p id=p> twelve units </p><p id=q>q</p></body>");
  HRESULT status = S_OK;
  PlaceFromOneWalk(page.Get(), Element(page.Get(), "p").Get(), status, 11);
  EXPECT_EQ(status, E_NOTIMPL);
  EXPECT_TRUE(PlaceFromOneWalk(page.Get(), Element(page.Get(), "p").Get(), status, 16).found);

  // A write: the stale walk answers only for what the write left alone, and a new one is made
  // only when asked for.
  ComPtr<IHTMLTxtRange> write = BodyRange(page.Get());
  ASSERT_TRUE(Find(write.Get(), "q"));
  PutText(write.Get(), "written");
  PlaceFromOneWalk(page.Get(), Element(page.Get(), "q").Get(), status);
  EXPECT_EQ(status, E_NOTIMPL);
  EXPECT_EQ(PlaceFromOneWalk(page.Get(), Element(page.Get(), "p").Get(), status).text, u"twelve units");
  ComPtr<IHTMLTxtRange> range = BodyRange(page.Get());
  ComPtr<IOrvElementTextSpans> spans;
  ASSERT_TRUE(range.As(spans));
  LONG length = 0;
  EXPECT_EQ(
      spans->MoveToTrimmedElementText(Element(page.Get(), "q").Get(), 100, ELEMENTTEXT_WALKWHENSTALE, &length, nullptr),
      S_OK);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(Text(range.Get()), "written");
}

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
