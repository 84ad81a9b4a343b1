// Random edits through the object model on a small page, with a fixed seed: after each edit the
// `all` collection agrees with a walk of the tree, and the edited page saves and opens again.
#include <gtest/gtest.h>

#include <random>

#include "tests/html/test_support.h"

namespace {

using namespace html_test;

TEST(RandomEdits, CollectionsAndSavingStayConsistent) {
  const char* pieces[] = {"<b>x</b>",
                          "text",
                          "<p>para",
                          "<!--c-->",
                          "<table><tr><td>c</table>",
                          "<br>",
                          "</div>",
                          "<ul><li>a<li>b</ul>",
                          "&amp;<",
                          "<select><option>o</select>",
                          "<pre>\n\nkept</pre>",
                          ""};
  const char* places[] = {"BeforeBegin", "AfterBegin", "BeforeEnd", "AfterEnd"};
  std::mt19937 random(20261218);
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<div id=root><p>start <i>here</i></p><span>s</span></div>");
  ComPtr<IHTMLElementCollection> all = All(document.Get());
  std::vector<ComPtr<IHTMLElement>> detached;
  for (int step = 0; step < 400; ++step) {
    LONG length = Length(all.Get());
    ASSERT_GT(length, 0);
    // Only elements inside the body are edited, so that the page keeps its BODY.
    ComPtr<IHTMLElement> element = Item(all.Get(), static_cast<UINT>(random() % length));
    VARIANT_BOOL inBody = VARIANT_FALSE;
    Body(document.Get())->contains(element.Get(), &inBody);
    if (!inBody || TagOf(element.Get()) == "BODY") continue;
    Bstr markup(std::string(pieces[random() % std::size(pieces)]).append(pieces[random() % std::size(pieces)]).c_str());
    switch (random() % 4) {
      case 0:
        element->put_innerHTML(markup.Get());
        break;
      case 1:
        if (element->put_outerHTML(markup.Get()) == S_OK) detached.push_back(element);
        break;
      case 2:
        element->insertAdjacentText(Bstr(places[random() % 4]).Get(), markup.Get());
        break;
      case 3:
        element->put_title(markup.Get());
        break;
    }
    // `all` matches a pre-order walk of the tree.
    html::Document* tree = html::DocumentOfObject(document.Get());
    LONG index = 0;
    for (html::Node* node = tree->firstChild; node; node = node->NextInTree(tree)) {
      if (!node->IsElement() && node->type != html::NodeType::Comment) continue;
      ASSERT_EQ(html::NodeOfElement(Item(all.Get(), static_cast<UINT>(index)).Get()), node) << "step " << step;
      ++index;
    }
    ASSERT_EQ(index, Length(all.Get()));
  }
  std::string saved = html::SerializeDocument(document.Get());
  ComPtr<IHTMLDocument2> reread = orvtest::ParseHtml(saved);
  EXPECT_TRUE(Body(reread.Get()));
  // Detached elements still serialize on their own.
  for (auto& element : detached) EXPECT_FALSE(Outer(element.Get()).empty());
}

}  // namespace
