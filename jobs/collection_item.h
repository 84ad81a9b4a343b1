// The element at a position of a document collection (the `all` collection, an element's
// children), as the modes and the page's extras read them one at a time.
#pragma once

#include "outside/document.h"
#include "platform/com_ptr.h"

// Item `index` of `collection` (borrowed) as an element, with a reference of its own; null when
// the collection is null, the item cannot be had, or it is not an element.
ComPtr<IHTMLElement> ElementAt(IHTMLElementCollection* collection, LONG index);
