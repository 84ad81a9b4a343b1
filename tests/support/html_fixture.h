// Small HTML fixtures for tests: a document parsed from a string, and the body's markup.
//
//   ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p>Hello <b>world</b></p>");
//   ... translate ...
//   EXPECT_EQ(orvtest::BodyInnerHtml(document.Get()), "<p>HELLO <b>WORLD</b></p>");
//
// Both go through the HTML engine's own API (html/page_io.h); ParseHtml fails the current test
// (ADD_FAILURE) and gives null when the engine refuses the page.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "outside/document.h"
#include "platform/com_ptr.h"
#include "tests/support/document_elements.h"  // AllElements

namespace html {
struct LoadOptions;
}

namespace orvtest {

// Parses `html` as the page "test.html"; its frames can come from `frames` (file name -> bytes).
ComPtr<IHTMLDocument2> ParseHtml(const std::string& html, const std::map<std::string, std::string>& frames = {});
// The same with the engine's own load options (a charset, limits); `options` is only read.
ComPtr<IHTMLDocument2> ParseHtmlWith(const std::string& html, const html::LoadOptions& options);
// The body's innerHTML as UTF-8; empty when the document has no body.
std::string BodyInnerHtml(IHTMLDocument2* document);
// The document's title as UTF-8.
std::string DocumentTitle(IHTMLDocument2* document);

}  // namespace orvtest
