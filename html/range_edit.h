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
// With `keepNodesWithoutCharacters`, a wholly contained node that renders no character (see
// RendersNoCharacter) stays where it is: text written over a range replaces its characters, not
// the anchors, scripts, comments, images and embedded objects that stand between them.
BoundaryPoint DeleteContents(Document* document, const BoundaryPoint& start, const BoundaryPoint& end,
                             bool keepNodesWithoutCharacters = false);

// True for a comment, and for an element whose content gives a range no character: no visible
// character and no BR, where the content of elements that give no characters or are not
// rendered counts as nothing, and so does blank text (no-break spaces included).
// Costs the nodes of the subtree up to the first character.
bool RendersNoCharacter(const Node* node);

// Inserts `text` as one new text node at `point` (splitting a text node that holds the point),
// in the element that holds the point. Returns the new node (owned by the tree), or null when
// `text` is empty.
Node* InsertTextNode(Document* document, const BoundaryPoint& point, std::u16string_view text);

// "\r\n" becomes "\n", as text written through a range is stored.
std::u16string StoredLineBreaks(std::u16string_view text);

}  // namespace html
