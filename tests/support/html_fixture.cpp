/*
 * Turns HTML strings into documents through the page loader and reads back body markup, titles and
 * elements for tests to compare. ParseHtml only builds the options and hands over to
 * ParseHtmlWith, which reports a refused page as a test failure and returns null. The readers
 * accept that null document and give empty results.
 */
#include "tests/support/html_fixture.h"

#include <gtest/gtest.h>

#include "html/page_io.h"
#include "platform/variant.h"

namespace orvtest {

ComPtr<IHTMLDocument2> ParseHtml(const std::string& html, const std::map<std::string, std::string>& frames) {
  html::LoadOptions options;
  // The options hold a pointer to the caller's map, not a copy, so the map must live until the
  // parse returns.
  if (!frames.empty()) options.files = &frames;
  return ParseHtmlWith(html, options);
}

ComPtr<IHTMLDocument2> ParseHtmlWith(const std::string& html, const html::LoadOptions& options) {
  html::OpenResult opened = html::OpenPageBytes(html, "test.html", options);
  if (!opened.ok || !opened.page.top) {
    ADD_FAILURE() << "the HTML engine refused the fixture: " << opened.error;
    return ComPtr<IHTMLDocument2>();
  }
  return opened.page.top;
}

std::string BodyInnerHtml(IHTMLDocument2* document) {
  if (!document) return {};
  ComPtr<IHTMLElement> body;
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

std::vector<ComPtr<IHTMLElement>> AllElements(IHTMLDocument2* document) {
  std::vector<ComPtr<IHTMLElement>> elements;
  ComPtr<IHTMLElementCollection> all;
  LONG length = 0;
  if (!document || FAILED(document->get_all(all.Out())) || !all || FAILED(all->get_length(&length))) return elements;
  for (LONG i = 0; i < length; ++i) {
    Variant index = Variant::UInt(UINT(i));
    Variant empty;
    ComPtr<IDispatch> item;
    ComPtr<IHTMLElement> element;
    // An item that cannot be fetched or has no IHTMLElement is skipped, so the result can be
    // shorter than length.
    if (SUCCEEDED(all->item(*index.Get(), *empty.Get(), item.Out())) && item && item.As(element)) {
      elements.push_back(std::move(element));
    }
  }
  return elements;
}

}  // namespace orvtest
