/*
 * Turns one position of a document collection into an element reference, with failures along the
 * way ending as null.
 */
#include "jobs/collection_item.h"

#include "platform/variant.h"

ComPtr<IHTMLElement> ElementAt(IHTMLElementCollection* collection, LONG index) {
  Variant position = Variant::UInt(static_cast<UINT>(index));
  Variant empty;
  ComPtr<IDispatch> item;
  ComPtr<IHTMLElement> element;
  if (collection && SUCCEEDED(collection->item(*position.Get(), *empty.Get(), item.Out())) && item) item.As(element);
  return element;
}
