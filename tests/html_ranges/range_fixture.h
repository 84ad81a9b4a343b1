// Short forms of the range calls, for the text range tests; their pages come from small HTML
// strings through the shared fixture (orvtest::ParseHtml, orvtest::BodyInnerHtml).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "html/node.h"
#include "html/object_map.h"
#include "html/page_io.h"
#include "outside/document.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "tests/support/corpus.h"
#include "tests/support/html_fixture.h"

namespace range_test {

// The element with this id, found by walking the tree.
inline ComPtr<IHTMLElement> Element(IHTMLDocument2* document, const char* id) {
  html::Document* tree = html::DocumentOfObject(document);
  // Goes through the nodes in tree order, so if an id occurs twice the first element wins.
  // Attributes are looked up on elements alone, and the id is converted because the tree holds
  // UTF-16.
  for (html::Node* node = tree; node; node = node->NextInTree()) {
    const html::Attribute* attribute = node->IsElement() ? node->FindAttribute("id") : nullptr;
    if (attribute && attribute->value == Utf8ToUtf16(id)) return html::ElementObject(node);
  }
  // Records the failure without stopping the test, so the caller goes on with a null pointer.
  ADD_FAILURE() << "no element with id " << id;
  return nullptr;
}

// The first comment of the document, as its element object.
inline ComPtr<IHTMLElement> FirstComment(IHTMLDocument2* document) {
  for (html::Node* node = html::DocumentOfObject(document); node; node = node->NextInTree()) {
    if (node->type == html::NodeType::Comment) return html::ElementObject(node);
  }
  ADD_FAILURE() << "no comment";
  return nullptr;
}

// The checks are EXPECT because ASSERT returns without a value and cannot be used in a function
// that returns one. The body is converted to IHTMLBodyElement, the interface on which
// createTextRange is called.
inline ComPtr<IHTMLTxtRange> BodyRange(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body;
  EXPECT_EQ(document->get_body(body.Out()), S_OK);
  ComPtr<IHTMLBodyElement> bodyElement;
  EXPECT_TRUE(body.As(bodyElement));
  ComPtr<IHTMLTxtRange> range;
  EXPECT_EQ(bodyElement->createTextRange(range.Out()), S_OK);
  EXPECT_TRUE(range);
  return range;
}

// A body range moved onto the element's text.
inline ComPtr<IHTMLTxtRange> ElementRange(IHTMLDocument2* document, const char* id) {
  // Starting from a body range makes the body the owner, so ranges of different elements on one
  // page can be compared and used to set each other's ends.
  ComPtr<IHTMLTxtRange> range = BodyRange(document);
  EXPECT_EQ(range->moveToElementText(Element(document, id).Get()), S_OK) << id;
  return range;
}

inline std::string Text(IHTMLTxtRange* range) {
  Bstr text;
  EXPECT_EQ(range->get_text(text.Out()), S_OK);
  // An empty range must still give a string, not a null one.
  EXPECT_FALSE(text.IsNull());
  return text.Utf8();
}

inline std::string Markup(IHTMLTxtRange* range) {
  Bstr html;
  EXPECT_EQ(range->get_htmlText(html.Out()), S_OK);
  return html.Utf8();
}

inline std::string Inner(IHTMLElement* element) {
  Bstr html;
  EXPECT_EQ(element->get_innerHTML(html.Out()), S_OK);
  return html.Utf8();
}

inline LONG MoveStart(IHTMLTxtRange* range, LONG count) {
  // A distance no test expects, so a call that fails to write it shows up in the caller's
  // comparison.
  LONG moved = -12345;
  EXPECT_EQ(range->moveStart(Bstr("Character").Get(), count, &moved), S_OK);
  return moved;
}

inline LONG MoveEnd(IHTMLTxtRange* range, LONG count) {
  LONG moved = -12345;
  EXPECT_EQ(range->moveEnd(Bstr("Character").Get(), count, &moved), S_OK);
  return moved;
}

// The default count is larger than any page in these tests, so the search runs to the end of the
// body. Not finding the text is still S_OK; the answer comes through the out parameter.
inline bool Find(IHTMLTxtRange* range, const std::string& text, LONG count = 1048575, LONG flags = 0) {
  VARIANT_BOOL found = VARIANT_FALSE;
  EXPECT_EQ(range->findText(Bstr(text.c_str()).Get(), count, flags, &found), S_OK);
  return found == VARIANT_TRUE;
}

inline LONG Compare(IHTMLTxtRange* range, const char* how, IHTMLTxtRange* other) {
  // Lies outside the possible answers -1, 0 and 1, so an unwritten result cannot pass for one of
  // them.
  LONG result = 99;
  EXPECT_EQ(range->compareEndPoints(Bstr(how).Get(), other, &result), S_OK);
  return result;
}

// The name gives the end of the range to move first, then the end of the other to take: EndToStart
// puts this range's end at the other's start.
inline void SetEndPoint(IHTMLTxtRange* range, const char* how, IHTMLTxtRange* other) {
  EXPECT_EQ(range->setEndPoint(Bstr(how).Get(), other), S_OK);
}

inline ComPtr<IHTMLTxtRange> Duplicate(IHTMLTxtRange* range) {
  ComPtr<IHTMLTxtRange> copy;
  EXPECT_EQ(range->duplicate(copy.Out()), S_OK);
  return copy;
}

inline void PutText(IHTMLTxtRange* range, const std::string& text) {
  EXPECT_EQ(range->put_text(Bstr(text.c_str()).Get()), S_OK);
}

}  // namespace range_test
