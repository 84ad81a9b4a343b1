#include "structured/element_text.h"
#include "jobs/trim_blank.h"

namespace {

// How far findText may look ahead from the range's start (hexadecimal FFFFF characters).
constexpr LONG kSearchScope = 1048575;

HRESULT CreateBodyRange(StructuredJob& job, ComPtr<IHTMLTxtRange>& range) {
  range.Reset();
  if (!job.table.bodyElement) return E_POINTER;
  HRESULT status = job.table.bodyElement->createTextRange(range.Out());
  // Success without a range counts as a failure, so callers need to test the status alone.
  if (SUCCEEDED(status) && !range) status = E_POINTER;
  return status;
}

// What the engine's kept walk says of an element: Located with `range` moved onto the text (and
// `text` filled when asked for), NotLocated, or CannotSay (the caller walks for itself).
enum class KeptAnswer : uint8_t { Located, NotLocated, CannotSay };

KeptAnswer LocateFromKeptWalk(IHTMLTxtRange* range, IHTMLElement* target, bool mayWalk, bool edgesOnly, Bstr* text,
                              int32_t& textLength) {
  ComPtr<IOrvElementTextSpans> spans;
  if (FAILED(range->QueryInterface(IOrvElementTextSpans::iid, spans.OutVoid())) || !spans) {
    return KeptAnswer::CannotSay;
  }
  LONG length = 0;
  const LONG flags = mayWalk ? ELEMENTTEXT_WALKWHENSTALE : edgesOnly ? ELEMENTTEXT_EDGESONLY : 0;
  const HRESULT status =
      spans->MoveToTrimmedElementText(target, kSearchScope, flags, &length, text ? text->Out() : nullptr);
  if (status == S_OK) {
    textLength = int32_t(length);
    return KeptAnswer::Located;
  }
  return status == S_FALSE || status == E_INVALIDARG ? KeptAnswer::NotLocated : KeptAnswer::CannotSay;
}

}  // namespace

bool LocateElementText(StructuredJob& job, int32_t row, IHTMLElement* element, int32_t* length, LocatedText wanted) {
  if (row >= job.table.elementCount) return false;
  ComPtr<IHTMLTxtRange> range;
  if (FAILED(CreateBodyRange(job, range))) return false;

  IHTMLElement* target = row >= 0 ? job.table.elementRows[size_t(row)].element.Get() : element;
  if (!target) return false;

  Bstr text;
  int32_t textLength = 0;
  const bool wantsText = row >= 0 && wanted == LocatedText::WithText;
  KeptAnswer kept = KeptAnswer::CannotSay;
  if (!job.locateByWalking) {
    kept = LocateFromKeptWalk(range.Get(), target, row < 0, row >= 0 && !wantsText, wantsText ? &text : nullptr,
                              textLength);
  }
  if (kept == KeptAnswer::NotLocated) return false;
  if (kept == KeptAnswer::CannotSay) {
    if (FAILED(range->moveToElementText(target))) return false;
    if (!NarrowRangeToText(job, range, text)) return false;
    textLength = int32_t(TextLength(text.Get()));
    if (!wantsText) text.Reset();
  }

  if (row >= 0) {
    ElementEntry& entry = job.table.elementRows[size_t(row)];
    entry.range = std::move(range);
    entry.text = std::move(text);
    // Placed by the text's edges only, the length is not known: the rows that ask so (while
    // writing) no longer read it.
    if (textLength >= 0) job.table.elementTextInfo[size_t(row)].length = textLength;
  } else if (length) {
    *length = textLength;
  }
  return true;
}

bool NarrowRangeToText(StructuredJob& job, ComPtr<IHTMLTxtRange>& range, Bstr& text) {
  text.Reset();
  if (FindTrimmedText(job, range, text)) return true;
  // The search did not land: cut blanks off the caller's range one character at a time, first
  // at the start, then at the end.
  if (ShrinkRangeEdge(TextEdge::Start, range, text)) {
    text.Reset();
    if (ShrinkRangeEdge(TextEdge::End, range, text)) return true;
  }
  text.Reset();
  return false;
}

// Searches with a second range, so that a miss leaves the caller's ends in place for the fallback.
// For "  Hi " it looks for "Hi", and the range that found it replaces the caller's.
bool FindTrimmedText(StructuredJob& job, ComPtr<IHTMLTxtRange>& range, Bstr& text) {
  text.Reset();
  if (!range) return false;
  Bstr rangeText;
  if (FAILED(range->get_text(rangeText.Out())) || rangeText.IsNull()) return false;

  ComPtr<IHTMLTxtRange> search;
  if (FAILED(CreateBodyRange(job, search))) return false;
  search->setEndPoint(Bstr(u"StartToStart").Get(), range.Get());
  search->setEndPoint(Bstr(u"EndToEnd").Get(), range.Get());

  if (!TrimBlank(rangeText)) return false;

  VARIANT_BOOL found = VARIANT_FALSE;
  if (FAILED(search->findText(rangeText.Get(), kSearchScope, 0, &found)) || found == VARIANT_FALSE) return false;

  range = std::move(search);
  text = std::move(rangeText);
  return true;
}

bool ShrinkRangeEdge(TextEdge edge, ComPtr<IHTMLTxtRange>& range, Bstr& text) {
  text.Reset();
  if (!range) return false;
  const Bstr unit(u"Character");
  for (;;) {
    if (FAILED(range->get_text(text.Out())) || TextLength(text.Get()) == 0) break;
    if (EdgeIsNonBlank(edge, text)) return true;
    LONG moved = 0;
    const HRESULT status =
        edge == TextEdge::Start ? range->moveStart(unit.Get(), 1, &moved) : range->moveEnd(unit.Get(), -1, &moved);
    // A step that moves nothing would read the same text again for ever, so it ends the loop.
    if (FAILED(status) || moved == 0) break;
  }
  text.Reset();
  return false;
}

bool EdgeIsNonBlank(TextEdge edge, const Bstr& text) {
  const UINT length = TextLength(text.Get());
  // Without this test, length - 1 would wrap round to a huge index.
  if (length == 0) return false;
  const char16_t unit = text.Get()[edge == TextEdge::Start ? 0 : length - 1];
  return !IsBlankUnit(unit);
}
