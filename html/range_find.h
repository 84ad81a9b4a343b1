// Searching the rendered text of an owner element, as IHTMLTxtRange::findText does.
#pragma once

#include <string_view>

#include "html/rendered_text.h"

namespace html {

struct TextSearch {
  std::u16string_view pattern;  // "\r\n" (or a lone "\r" or "\n") matches one line break
  long count = 0;               // > 0: forward from `start` over at most count characters, also past `end`;
                                // < 0: backward from `end` over at most -count characters;
                                // 0: forward, inside start..end only
  bool wholeWord = false;
  bool matchCase = false;  // otherwise Unicode simple case folding
};

// Finds the first match in the search's direction; on success `start` and `end` cover it and
// the answer is true, otherwise they are unchanged. Costs the characters searched plus the
// pattern's length.
bool FindRenderedText(Node* owner, Spot& start, Spot& end, const TextSearch& search);

}  // namespace html
