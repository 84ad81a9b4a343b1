// Every element of a document's all collection, for tests and fuzz targets alike (no GoogleTest
// here, so that the fuzz targets can use it).
#pragma once

#include <vector>

#include "outside/document.h"
#include "platform/com_ptr.h"

namespace orvtest {

// Every element of the document's all collection in source order, comments ("!") included;
// empty when the collection cannot be read. The caller holds its own references.
std::vector<ComPtr<IHTMLElement>> AllElements(IHTMLDocument2* document);

}  // namespace orvtest
