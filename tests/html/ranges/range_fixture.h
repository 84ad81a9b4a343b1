// Short forms of the range calls, for the text range tests; their pages come from small HTML
// strings through the shared fixture (orvtest::ParseHtml, orvtest::BodyInnerHtml).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
  for (html::Node* node = tree; node; node = node->NextInTree()) {
    const html::Attribute* attribute = node->IsElement() ? node->FindAttribute("id") : nullptr;
    if (attribute && attribute->value == Utf8ToUtf16(id)) return html::ElementObject(node);
  }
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
  ComPtr<IHTMLTxtRange> range = BodyRange(document);
  EXPECT_EQ(range->moveToElementText(Element(document, id).Get()), S_OK) << id;
  return range;
}

inline std::string Text(IHTMLTxtRange* range) {
  Bstr text;
  EXPECT_EQ(range->get_text(text.Out()), S_OK);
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
  LONG moved = -12345;
  EXPECT_EQ(range->moveStart(Bstr("Character").Get(), count, &moved), S_OK);
  return moved;
}

inline LONG MoveEnd(IHTMLTxtRange* range, LONG count) {
  LONG moved = -12345;
  EXPECT_EQ(range->moveEnd(Bstr("Character").Get(), count, &moved), S_OK);
  return moved;
}

inline bool Find(IHTMLTxtRange* range, const std::string& text, LONG count = 1048575, LONG flags = 0) {
  VARIANT_BOOL found = VARIANT_FALSE;
  EXPECT_EQ(range->findText(Bstr(text.c_str()).Get(), count, flags, &found), S_OK);
  return found == VARIANT_TRUE;
}

inline LONG Compare(IHTMLTxtRange* range, const char* how, IHTMLTxtRange* other) {
  LONG result = 99;
  EXPECT_EQ(range->compareEndPoints(Bstr(how).Get(), other, &result), S_OK);
  return result;
}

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

// A corpus page opened into `opened` (which keeps it), and its body's node: null for a frameset
// page, whose frames are pages of their own, and, with a failure, for a page that does not open.
inline html::Node* OpenCorpusBody(const std::string& page, html::OpenResult& opened) {
  opened = html::OpenPageFile(orvtest::CorpusFile(page));
  if (!opened.ok) {
    ADD_FAILURE() << opened.error;
    return nullptr;
  }
  ComPtr<IHTMLElement> body;
  EXPECT_EQ(opened.page.top->get_body(body.Out()), S_OK);
  ComPtr<IHTMLBodyElement> bodyElement;
  if (!body || !body.As(bodyElement)) return nullptr;
  return html::NodeOfElement(body.Get());
}

// `text` without the blanks (by the modes' blank rule) at either end.
inline std::u16string Trimmed(std::u16string_view text) {
  auto blank = [](char16_t c) { return c < 33 || c == 0xA0; };
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  return std::u16string(text.substr(first, last - first));
}

// An element's text located as the structured mode locates it: a body range moved to the
// element, its text, then a second range over the same part searched for that text trimmed.
struct ElementSearch {
  bool moved = false;            // the range could be moved to the element
  std::u16string text;           // the element range's text
  std::u16string trimmed;        // that text trimmed
  ComPtr<IHTMLTxtRange> range;   // over the element's text
  ComPtr<IHTMLTxtRange> search;  // null while `trimmed` is empty; else where the search left it
  bool found = false;
};

inline ElementSearch SearchElementText(IHTMLDocument2* page, IHTMLElement* element) {
  ElementSearch located;
  located.range = BodyRange(page);
  if (located.range->moveToElementText(element) != S_OK) return located;
  located.moved = true;
  Bstr text;
  EXPECT_EQ(located.range->get_text(text.Out()), S_OK);
  located.text = std::u16string(text.View());
  located.trimmed = Trimmed(located.text);
  if (located.trimmed.empty()) return located;
  located.search = BodyRange(page);
  SetEndPoint(located.search.Get(), "StartToStart", located.range.Get());
  SetEndPoint(located.search.Get(), "EndToEnd", located.range.Get());
  VARIANT_BOOL found = VARIANT_FALSE;
  EXPECT_EQ(located.search->findText(Bstr(located.trimmed).Get(), 1048575, 0, &found), S_OK);
  located.found = found == VARIANT_TRUE;
  return located;
}

}  // namespace range_test
