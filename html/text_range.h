// Text ranges over the rendered text of an element (IHTMLTxtRange).
#pragma once

#include "html/node.h"
#include "outside/document.h"

namespace html {

// Creates a range that covers the rendered content of `owner` (a BODY, BUTTON or TEXTAREA
// element) and never leaves it. The caller owns the new range; the range keeps its document and
// its owner alive, and its ends stay valid across every change of the tree.
//
// Positions count rendered characters only (html/rendered_text.h): ends with nothing rendered
// between them are equal. A range handed to setEndPoint, compareEndPoints, inRange or isEqual
// must be one of ours with the same owner and its ends inside it (E_INVALIDARG otherwise).
HRESULT CreateTextRange(Node* owner, IHTMLTxtRange** range);

}  // namespace html
