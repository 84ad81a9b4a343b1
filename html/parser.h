// Building our tree from HTML text (through gumbo, which follows the HTML standard's tree
// building). Parsing never fails on bad markup; it fails only on input that the guards refuse
// (nesting too deep), with a message that says why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/node.h"

namespace html {

// Nesting deeper than this is refused before gumbo sees it.
inline constexpr int kMaxNestingDepth = 5000;

// Parses a whole document into `document`, which must be empty.
bool ParseDocumentText(std::u16string_view text, Document* document, std::string& error);
bool ParseDocumentUtf8(std::string_view utf8, Document* document, std::string& error);

// Parses a fragment as the content of an element with `context`'s tag and namespace; the new
// nodes belong to `document` and are returned in order, each held once by `nodes`.
bool ParseFragmentText(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                       std::string& error);

}  // namespace html
