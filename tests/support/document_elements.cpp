/*
 * Reads the collection by position, passing the index as the first argument of item; a null
 * document gives an empty list, and an entry that fails, is null or is no IHTMLElement is skipped.
 */
#include "tests/support/document_elements.h"

#include "platform/variant.h"

namespace orvtest {

std::vector<ComPtr<IHTMLElement>> AllElements(IHTMLDocument2* document) {
  std::vector<ComPtr<IHTMLElement>> elements;
  ComPtr<IHTMLElementCollection> all;
  LONG length = 0;
  if (!document || FAILED(document->get_all(all.Out())) || !all || FAILED(all->get_length(&length))) return elements;
  for (LONG i = 0; i < length; ++i) {
    Variant index = Variant::UInt(UINT(i));
    Variant empty;
    ComPtr<IDispatch> item;
    ComPtr<IHTMLElement> element;
    if (SUCCEEDED(all->item(*index.Get(), *empty.Get(), item.Out())) && item && item.As(element)) {
      elements.push_back(std::move(element));
    }
  }
  return elements;
}

}  // namespace orvtest
