#include "html/text_range.h"

namespace html {

HRESULT CreateTextRange(Node*, IHTMLTxtRange** range) {
  if (range) *range = nullptr;
  return E_NOTIMPL;
}

}  // namespace html
