#include "structured/element_text.h"

bool LocateElementText(StructuredJob&, int32_t, IHTMLElement*, int32_t*) { return false; }
bool NarrowRangeToText(StructuredJob&, ComPtr<IHTMLTxtRange>&, Bstr& text) {
  text.Reset();
  return false;
}
bool FindTrimmedText(StructuredJob&, ComPtr<IHTMLTxtRange>&, Bstr& text) {
  text.Reset();
  return false;
}
bool ShrinkRangeEdge(int, ComPtr<IHTMLTxtRange>&, Bstr& text) {
  text.Reset();
  return false;
}
bool EdgeIsNonBlank(int, const Bstr&) { return false; }
