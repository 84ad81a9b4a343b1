// Editing the tree between two boundary points, as text ranges write: the DOM standard's
// deleteContents, and the insertion of one text node.
//
// Both change the tree only through the Document's mutation functions, so every live range of
// the document stays valid. The caller keeps `document` alive and passes points of its tree with
// `start` not after `end`.
#pragma once

#include <string>
#include <string_view>

#include "html/node.h"

namespace html {

// Removes what lies between `start` and `end`: the nodes wholly between them, and the parts of
// the text nodes that hold an end. Returns the point where the removed content stood (the
// standard's new start). Costs the nodes at the top of the removed content, times the depth.
//
// With `keepFor` (the owner element of the range that writes), what renders no character in
// that owner stays where it is (see KeepsItsPlace): text written over a range replaces its
// characters, not the anchors, scripts, comments, images and embedded objects that stand between
// them, also where they stand inside an element whose characters go (the element stays, holding
// only them); an element that holds only white space that renders stays too, emptied. Costs,
// besides, the nodes of the removed content.
BoundaryPoint DeleteContents(Document* document, const BoundaryPoint& start, const BoundaryPoint& end,
                             Node* keepFor = nullptr);

// True for a comment, and for an element whose content gives a range no character: no visible
// character and no BR, where the content of elements that give no characters or are not
// rendered counts as nothing, and so does blank text (no-break spaces included).
// Costs the nodes of the subtree up to the first character.
bool RendersNoCharacter(const Node* node);

// True when a write over `node` (inside `owner`) leaves it as it is: it renders no character
// (RendersNoCharacter), and where it holds blank text, that text renders nothing there either.
// White space that renders (any in PRE, and outside it the blank that stands for the space
// between two words) is a character of the text written over it: an element holding it keeps
// its place but loses that text, or the space would stand twice. A blank block element (a spacer
// paragraph) stays whole all the same: text cannot stand for its break.
bool KeepsItsPlace(Node* node, Node* owner);

// Inserts `text` as one new text node at `point` (splitting a text node that holds the point),
// in the element that holds the point. Returns the new node (owned by the tree), or null when
// `text` is empty.
Node* InsertTextNode(Document* document, const BoundaryPoint& point, std::u16string_view text);

// "\r\n" becomes "\n", as text written through a range is stored.
std::u16string StoredLineBreaks(std::u16string_view text);

}  // namespace html
