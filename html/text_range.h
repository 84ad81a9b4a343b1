// Text ranges over the rendered text of an element (IHTMLTxtRange).
#pragma once

#include "html/node.h"
#include "outside/document.h"

namespace html {

// Creates a range that covers the rendered content of `owner` (a BODY, BUTTON or TEXTAREA
// element) and never leaves it. The caller owns the new range.
HRESULT CreateTextRange(Node* owner, IHTMLTxtRange** range);

}  // namespace html
