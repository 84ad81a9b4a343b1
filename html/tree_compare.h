// Whether a saved page reads back as the tree it was saved from: the tree we hold is compared
// with the tree that parsing its serialization gave. Compared are node type, namespace and local
// name, attributes as a set, comment data, doctype name, text with adjacent text nodes merged,
// and TEMPLATE and NOSCRIPT content as their own subtrees. What the serializer writes on purpose
// counts as written (raw text and comment data as the serializer writes them, the charset
// declarations it rewrites, nothing after a PLAINTEXT's text). Read back with scripting on, a
// NOSCRIPT holds its content as text: that text is parsed again as NOSCRIPT content and compared
// with the NOSCRIPT we hold. The content of a SELECTEDCONTENT that an option fills (the parser's
// copy of that option, made again at every reading) is not compared; that of any other is.
//
// Both walks are iterative and hold nothing but their pending siblings: depth costs no stack.
#pragma once

#include "html/node.h"

namespace html {

struct CompareOptions {
  bool charsetRewritten = false;   // the save rewrote or added charset declarations
  bool readWithScripting = false;  // `readBack` was parsed with scripting on
  bool heldWithScripting = false;  // and `held` too: its NOSCRIPTs hold text
};

enum class TreeMatch : uint8_t {
  Same,       // the same tree
  Reshaped,   // the same nodes in the same order, but some have other parents (and maybe more
              // empty P or BR elements, which "</p>" and "</br>" make, or copies of formatting
              // elements that the parser reopened); no NOSCRIPT or
              // TEMPLATE holds other nodes than before, no element changed its namespace, no
              // text became markup or markup text
  Different,  // anything else
};

struct TreeComparison {
  TreeMatch match = TreeMatch::Same;
  // For Reshaped and Different: the first node of `held`, in document order, that is not read
  // back as it is (for Different, by the order-only comparison); null when `held` ends first
  // and has nothing, or when the difference is past its last node (then its last node).
  const Node* at = nullptr;
};

// The option whose copy the parser puts in `selectedContent` (a SELECTEDCONTENT element) when it
// reads the page: null when none does, and the element keeps what it holds.
const Node* OptionThatFills(const Node* selectedContent);

// `held` and `readBack` are documents (or the roots of two trees compared from their children).
TreeComparison CompareTrees(const Node* held, const Node* readBack, const CompareOptions& options);

}  // namespace html
