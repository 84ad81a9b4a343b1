// Building our tree from HTML text, as browsers build it: the HTML standard's tokenizer and tree
// construction with scripting disabled (so NOSCRIPT content is markup), or enabled on request
// (NOSCRIPT is raw text then, as a browser that runs scripts reads it: the check of a saved page). Parsing never fails
// on bad markup, and nests to any depth; `error` is kept for the callers that report one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/node.h"

namespace html {

// Parses a whole document into `document`, which must be empty, and records on it the quirks
// mode that its doctype asks for.
struct ParseOptions {
  bool scripting = false;
};
struct ParseFacts {
  // Parsed without scripting, markup between a NOSCRIPT's start and end tags stands outside the
  // NOSCRIPT in the tree (a browser that runs scripts reads it as the NOSCRIPT's text), or a
  // NOSCRIPT holds its own end tag as text (in a STYLE's text, a comment, an attribute: such a
  // browser ends the NOSCRIPT there, and reads what follows as markup).
  bool noscriptContentLeft = false;
};
bool ParseDocumentText(std::u16string_view text, Document* document, std::string& error,
                       const ParseOptions& options = {}, ParseFacts* facts = nullptr);

// Parses a fragment as the content of `context` (an element; null parses as a BODY's content),
// in the quirks mode of `document`, which the new nodes belong to. They are returned in order,
// detached, each held once by `nodes`.
bool ParseFragmentText(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                       std::string& error, const ParseOptions& options = {});

}  // namespace html
