// The HTML standard's tree construction, with scripting disabled unless asked (then NOSCRIPT is
// raw text, as a browser that runs scripts reads it): turns the tokenizer's tokens into
// our node tree, through Document's factories and mutation functions (no intermediate tree).
// Every step is iterative; the stacks it keeps grow with the page, never the call stack.
//
// Ownership: the builder holds references to the nodes on its stacks while it runs; the tree it
// builds belongs to the document (a whole page) or to the caller (a fragment's nodes).
#pragma once

#include <string_view>
#include <vector>

#include "html/node.h"

namespace html {

// Builds the whole tree of `text` into `document`, which must be empty, and records the quirks
// mode that the doctype asks for on it. False when, without scripting, the tree holds outside a
// NOSCRIPT what follows the NOSCRIPT's start tag and comes before its end tag (a browser that runs
// scripts reads all of that as the NOSCRIPT's text).
bool BuildDocumentTree(std::u16string_view text, Document* document, bool scripting = false);

// Builds `text` as the content of `context` (an element of `document`, or null for BODY), in
// the quirks mode recorded on `document`. The new nodes are detached and returned in order.
void BuildFragmentNodes(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                        bool scripting = false);

}  // namespace html
