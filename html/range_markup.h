// The markup of a stretch of the tree, as IHTMLTxtRange::get_htmlText gives it.
#pragma once

#include <string>

#include "html/node.h"

namespace html {

// The serialized fragment between two boundary points (`start` not after `end`): the nodes wholly
// between them as they serialize, the covered parts of the text nodes that hold an end, and the
// tags of the elements that only partly lie between them, so that the fragment is balanced.
// A stretch over the whole content of an element is that element's inner HTML.
std::u16string SerializeBetween(const BoundaryPoint& start, const BoundaryPoint& end);

}  // namespace html
