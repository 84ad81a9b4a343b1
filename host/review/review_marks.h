// The marks that tell, in a page rendered for review, which text of the page is which text the
// engine was asked for. The review's engine wraps every answer in an opening and a closing mark
// that carry the text's number (characters of the private use area, which no page of ours
// holds and the serialiser passes through); the marked page is then turned into HTML in which
// each text stands in <span data-orv="N">, or, where a span cannot stand (the text spans
// elements it does not close, or lies in foreign content), its number is listed in the
// data-orv attribute of the nearest element that holds it whole. Numbers of texts in attribute
// values and in raw text (a title, a script) go to data-orv-attr of their element.
//
//   std::u16string answer = review::MarkedText(7, u"el coche");
//   std::string served = review::TagMarkedPage(review::SerializedPage(document));
//
// The marks never reach a saved page: a page for OUT is rendered without them.
#pragma once

#include <string>
#include <string_view>

namespace review {

// `text` between the opening and closing marks of text `id`; `prefix` is how many UTF-16 units
// the opening mark takes (for moving runs).
std::u16string MarkedText(int id, std::u16string_view text);
size_t OpeningMarkLength(int id);

// The marked page's UTF-8 HTML with every mark turned into a span or an attribute, as above;
// each number written with `prefix` before it (the review writes "P:N", N the text of page P).
std::string TagMarkedPage(std::string_view html, std::string_view prefix = {});

}  // namespace review
