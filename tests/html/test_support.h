// Small helpers for the engine's tests: reach elements, read texts. Pages come from small
// strings through the shared fixture (orvtest::ParseHtml), real pages from the shared corpus list.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "html/object_map.h"
#include "html/page_io.h"
#include "outside/document.h"
#include "tests/support/corpus.h"
#include "tests/support/html_fixture.h"

namespace html_test {

// The helpers here use EXPECT because gtest's ASSERT macros only work in functions that return
// void. A failed call is therefore recorded and the test goes on with whatever came back, perhaps
// a null pointer.
inline ComPtr<IHTMLElementCollection> All(IHTMLDocument2* document) {
  ComPtr<IHTMLElementCollection> all;
  EXPECT_EQ(document->get_all(all.Out()), S_OK);
  return all;
}

inline LONG Length(IHTMLElementCollection* collection) {
  // Starting at -1 keeps a failed call from looking like an empty collection.
  LONG length = -1;
  EXPECT_EQ(collection->get_length(&length), S_OK);
  return length;
}

inline ComPtr<IHTMLElement> Item(IHTMLElementCollection* collection, UINT index) {
  Variant position = Variant::UInt(index);
  Variant empty;
  ComPtr<IDispatch> item;
  EXPECT_EQ(collection->item(*position.Get(), *empty.Get(), item.Out()), S_OK);
  ComPtr<IHTMLElement> element;
  // With no item the result is a null element, and no failure is added for that.
  if (item) item.As(element);
  return element;
}

inline std::string TagOf(IHTMLElement* element) {
  Bstr tag;
  EXPECT_EQ(element->get_tagName(tag.Out()), S_OK);
  return tag.Utf8();
}

// Tag names of a collection, joined by spaces.
inline std::string Tags(IHTMLElementCollection* collection) {
  std::string tags;
  // The length is asked for again before each item, so the loop follows a collection that changes.
  for (LONG i = 0; i < Length(collection); ++i) {
    if (!tags.empty()) tags += ' ';
    tags += TagOf(Item(collection, static_cast<UINT>(i)).Get());
  }
  return tags;
}

// The first element with this id.
inline ComPtr<IHTMLElement> ById(IHTMLDocument2* document, const char* id) {
  ComPtr<IHTMLElementCollection> all = All(document);
  // A string in the first argument makes item look up by id, where Item above passes a number for
  // a position. Unlike Item, a missing element counts as a failure here.
  Variant name = Variant::String(Utf8ToUtf16(id));
  Variant empty;
  ComPtr<IDispatch> item;
  EXPECT_EQ(all->item(*name.Get(), *empty.Get(), item.Out()), S_OK);
  ComPtr<IHTMLElement> element;
  if (item) item.As(element);
  EXPECT_TRUE(element) << "no element with id " << id;
  return element;
}

inline ComPtr<IHTMLElement> Body(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body;
  // Only the call is checked, so a caller that needs a body tests the pointer itself.
  EXPECT_EQ(document->get_body(body.Out()), S_OK);
  return body;
}

inline std::string Inner(IHTMLElement* element) {
  Bstr html;
  EXPECT_EQ(element->get_innerHTML(html.Out()), S_OK);
  return html.Utf8();
}

inline std::string Outer(IHTMLElement* element) {
  Bstr html;
  EXPECT_EQ(element->get_outerHTML(html.Out()), S_OK);
  return html.Utf8();
}

}  // namespace html_test
