// The engine's COM objects for nodes and documents: one object per node, made on first use.
//
// Identity holds: while an object exists, every call for the same node gives the same object
// (QueryInterface for IUnknown gives the same pointer). An element object holds its node and
// keeps its document's object alive; a document object holds its Document node. The caller
// owns the reference that these functions hand out.
#pragma once

#include "html/node.h"
#include "outside/document.h"
#include "platform/com_ptr.h"

namespace html {

// The object of an element or comment node (comments answer IHTMLElement with tag "!"); null
// for other nodes.
ComPtr<IHTMLElement> ElementObject(Node* node);
// The node behind one of our element objects; null for objects that are not ours. The node is
// borrowed: it lives as long as the object.
Node* NodeOfElement(IUnknown* object);

// The object of a document, made on first use.
ComPtr<IHTMLDocument2> DocumentObject(Document* document);
// The Document behind one of our document objects; null for objects that are not ours.
Document* DocumentOfObject(IUnknown* object);

// Counts a scrollIntoView call made on something inside `document` (elements and ranges), and
// remembers which element it was (`element` null for a range).
void RecordScrollIntoView(Document* document, const Node* element = nullptr);

}  // namespace html
