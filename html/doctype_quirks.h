// Which mode a doctype puts a page in: quirks, limited quirks or no quirks, by the HTML
// standard's lists of names and public and system identifiers (compared without regard to
// ASCII case, most of them as prefixes).
#pragma once

#include "html/node.h"
#include "html/tokenizer.h"

namespace html {

QuirksMode QuirksModeOfDoctype(const Token& doctype);

}  // namespace html
