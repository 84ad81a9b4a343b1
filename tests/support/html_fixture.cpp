/*
 * Parses HTML strings into documents through html::OpenPageBytes and reads markup or title back as
 * UTF-8; ParseHtml only prepares options for ParseHtmlWith, which does the loading.
 */
#include "tests/support/html_fixture.h"

#include <gtest/gtest.h>

#include "html/page_io.h"
#include "platform/variant.h"

namespace orvtest {

ComPtr<IHTMLDocument2> ParseHtml(const std::string& html, const std::map<std::string, std::string>& frames) {
  html::LoadOptions options;
  // Stores a pointer to the caller's map, which must stay alive until loading returns.
  if (!frames.empty()) options.files = &frames;
  return ParseHtmlWith(html, options);
}

ComPtr<IHTMLDocument2> ParseHtmlWith(const std::string& html, const html::LoadOptions& options) {
  html::OpenResult opened = html::OpenPageBytes(html, "test.html", options);
  if (!opened.ok || !opened.page.top) {
    // ADD_FAILURE doesn't stop the test, so callers carry on with null, which both readers below
    // turn into an empty string.
    ADD_FAILURE() << "the HTML engine refused the fixture: " << opened.error;
    return ComPtr<IHTMLDocument2>();
  }
  return opened.page.top;
}

std::string BodyInnerHtml(IHTMLDocument2* document) {
  if (!document) return {};
  ComPtr<IHTMLElement> body;
  // Success can still come with a null body, so both are tested before the dereference.
  if (FAILED(document->get_body(body.Out())) || !body) return {};
  Bstr markup;
  body->get_innerHTML(markup.Out());
  return markup.Utf8();
}

std::string DocumentTitle(IHTMLDocument2* document) {
  if (!document) return {};
  Bstr title;
  document->get_title(title.Out());
  return title.Utf8();
}

}  // namespace orvtest
