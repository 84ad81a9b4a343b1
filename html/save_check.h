// Saving a document so that its text reads back as the tree we hold. A browser reading the saved
// text (with scripts on) must build the tree we hold: the HTML standard's serialization does not
// promise that for every tree the parser itself can build (a FORM nested in a FORM, HTML content
// that only an integration point let into MathML or SVG, ...), and such a tree, written and read
// again, can turn text into live markup. So the text is parsed again and compared (html/
// tree_compare.h); where it differs, the nearest enclosing MATH or SVG element, FORM nested in a
// FORM (or SELECT in a SELECT), or raw text element (STYLE, SCRIPT, XMP, IFRAME, NOEMBED,
// NOFRAMES, PLAINTEXT, NOSCRIPT) of the first node that differs is neutralised in the tree we
// hold (a nested FORM or SELECT is unwrapped, keeping its content; the others are removed with
// their content), and the check runs again, a few rounds at most. A tree that still differs is
// not saved. Before the first round, what no markup holds as it stands is unwrapped: a NOSCRIPT
// inside a NOSCRIPT (read with scripts, the inner one's end tag would end the outer one), a FORM
// in a FORM or a SELECT in a SELECT with no TEMPLATE between them, every PLAINTEXT but the
// first, an OPTION or SELECT in a SELECTEDCONTENT.
//
// The document is changed where it is neutralised, and where its raw text or comments are
// written otherwise than they stand (html/serializer.h): it is what was saved.
#pragma once

#include <string>
#include <vector>

#include "html/node.h"
#include "html/serializer.h"

namespace html {

struct CheckedSave {
  bool ok = false;
  std::u16string text;             // the saved text, when ok
  std::vector<std::string> notes;  // what was neutralised, one sentence each
  std::string error;               // why nothing can be saved, when not ok
};

CheckedSave SerializeDocumentChecked(Document* document, const SaveOptions& options);

// False when a tree as the parser builds it holds none of the structures that read back as other
// markup (MathML or SVG elements, a FORM in a FORM, a SELECT in a SELECT, a NOSCRIPT in a
// NOSCRIPT, an OPTION in a SELECTEDCONTENT): its markup, written and read again, builds
// it again (raw text and comments the parser makes always read back), and opening a page needs
// no check for it. Edits can make any tree: a save checks always.
bool MayReadBackOtherwise(const Document* document);

}  // namespace html
