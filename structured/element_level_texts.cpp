/*
 * Translates a row's own texts and puts each result back through the property or range it was read
 * from. TranslateLeafRow picks the route by kind: buttons with elements, selection lists and
 * preformatted rows have routes of their own, and the rest go through GetLeafText, an engine call
 * and PutLeafText. For located text the row's `range` links the read to the write, so it must stay
 * in the row between the two and is released at the end. An empty translation leaves the page's
 * text as it is; false means failure, not "nothing to do".
 */
#include "structured/element_level_texts.h"
#include "jobs/message_pump.h"
#include "jobs/trim_blank.h"

#include "jobs/kept_text.h"
#include "jobs/translate_rules.h"
#include "structured/button_block.h"
#include "structured/element_text.h"
#include "structured/kept_segments.h"
#include "structured/kept_source.h"
#include "structured/kept_text_runs.h"
#include "structured/row_translation.h"
#include "structured/sub_block.h"
#include "structured/write_back.h"

namespace {

bool HasText(const Bstr& text) { return TextLength(text.Get()) > 0; }

// The row's kind interface, stored as IUnknown by the classification.
template <class T>
T* KindInterface(const ElementEntry& entry) {
  // The cast is valid only for the interface the classification asked for: T must be the one
  // kKindTests pairs with the row's kind, since no QueryInterface checks it here.
  return static_cast<T*>(entry.kindInterface.Get());
}

// Input types whose value the page shows as a text. A radio button's value is form data that
// the page never shows, so it is not translated.
bool IsShownInputType(std::u16string_view type) {
  // The comparison is exact and case-sensitive. For another type GetLeafText leaves `text` null,
  // so the value is neither translated nor written.
  return type == u"button" || type == u"submit" || type == u"reset" || type == u"text";
}

template <class Control>
void ReadControlText(Control* control, Bstr& text) {
  if (!control) return;
  ComPtr<IHTMLTxtRange> range;
  if (FAILED(control->createTextRange(range.Out())) || !range) return;
  range->get_text(text.Out());
}

template <class Control>
void WriteControlText(Control* control, const Bstr& text) {
  if (!control) return;
  ComPtr<IHTMLTxtRange> range;
  if (FAILED(control->createTextRange(range.Out())) || !range) return;
  range->put_text(text.Get());
}

bool IsSurrogatePairAt(std::u16string_view text, size_t position) {
  // True when a cut before `position` would part a high surrogate from its low one: for units D83D
  // DE00 it holds at position 1, not at 0 or 2.
  return position > 0 && position < text.size() && (text[position - 1] & 0xFC00) == 0xD800 &&
         (text[position] & 0xFC00) == 0xDC00;
}

// Whether a leaf row's text is text the page shows (not an alt text or a value).
bool ShowsItsText(ElementKind kind) {
  // Decides whether TranslateLeafRow passes the row's language to NoteRowText.
  return kind != ElementKind::Area && kind != ElementKind::Image && kind != ElementKind::InputButton &&
         kind != ElementKind::Title;
}

}  // namespace

bool TranslatePlain(ComponentState& state, const Bstr& text, Bstr& translation) {
  translation.Reset();
  if (!state.engine) return false;
  // The call's own result is not looked at: an engine error shows only as a null or empty
  // translation, which callers take as "keep the old text".
  state.engine->TranslateString(text.Get(), translation.Out());
  return true;
}

void TranslateRowTitle(StructuredJob& job, int32_t row) {
  IHTMLElement* element = job.table.elementRows[row].element.Get();
  // A row that keeps its text keeps its title too.
  if (!element || RowKeepsText(job, row)) return;
  Bstr title;
  if (FAILED(element->get_title(title.Out())) || title.IsNull()) return;
  Bstr translation;
  if (TranslateStringKeepingText(job.state, title, translation) && HasText(translation)) {
    element->put_title(translation.Get());
  }
}

bool TranslateLeafRow(StructuredJob& job, int32_t row) {
  bool result = true;
  ElementEntry& entry = job.table.elementRows[row];
  if (entry.kind == ElementKind::Button && HoldsElements(entry.element.Get())) {
    // Written as one text, its markup would be flattened: an icon, a bold word would go.
    result = TranslateButtonBlock(job, row);
  } else if (entry.kind == ElementKind::Select) {
    result = TranslateSelectOptions(job.state, KindInterface<IHTMLSelectElement>(entry));
  } else if (entry.kind == ElementKind::Preformatted) {
    // On success this may leave a range in the row, which the reset at the end of this method
    // releases.
    result = TranslatePreformatted(job, row);
  } else {
    Bstr text;
    if (GetLeafText(job, row, text)) {
      Bstr translation;
      if (!TranslateTextKeepingText(job, text, translation)) {
        result = false;
      } else if (HasText(translation)) {
        PutLeafText(job, row, translation);
      }
      // Runs also when the translation came back empty and nothing was written; LanguageOfText
      // gets both texts to judge by.
      if (result && ShowsItsText(entry.kind)) NoteRowText(job, row, LanguageOfText(text, translation));
    }
  }
  // Reached on success and failure alike, so no leaf row holds a range after this call.
  job.table.elementRows[row].range.Reset();
  return result;
}

bool GetLeafText(StructuredJob& job, int32_t row, Bstr& text) {
  text.Reset();
  ElementEntry& entry = job.table.elementRows[row];
  switch (entry.kind) {
    case ElementKind::Area:
      if (auto* area = KindInterface<IHTMLAreaElement>(entry)) area->get_alt(text.Out());
      break;
    case ElementKind::Image:
      if (auto* image = KindInterface<IHTMLImgElement>(entry)) image->get_alt(text.Out());
      break;
    case ElementKind::InputButton:
      if (auto* input = KindInterface<IHTMLInputButtonElement>(entry)) {
        Bstr type;
        if (SUCCEEDED(input->get_type(type.Out())) && !type.IsNull() && IsShownInputType(type.View())) {
          input->get_value(text.Out());
        }
      }
      break;
    case ElementKind::Title:
      if (auto* title = KindInterface<IHTMLTitleElement>(entry)) title->get_text(text.Out());
      break;
    case ElementKind::Button:
      ReadControlText(KindInterface<IHTMLButtonElement>(entry), text);
      break;
    case ElementKind::TextArea:
      ReadControlText(KindInterface<IHTMLTextAreaElement>(entry), text);
      break;
    default:
      // Only rows that passed the text test are located. A null element makes the call work on the
      // row itself, whose `range` and `text` it fills.
      if (entry.contentText == ContentText::Tested && LocateElementText(job, row, nullptr, nullptr)) {
        // The range stays in the row for the write; the text is the caller's now.
        text = std::move(job.table.elementRows[row].text);
        job.table.elementRows[row].text.Reset();
      }
      break;
  }
  // Blank text counts as no text, which spares an engine call and leaves the spacing on the page
  // untouched.
  if (text.IsNull() || !HasText(text) || !HasNonBlank(text)) {
    text.Reset();
    return false;
  }
  return true;
}

void PutLeafText(StructuredJob& job, int32_t row, const Bstr& translation) {
  ElementEntry& entry = job.table.elementRows[row];
  switch (entry.kind) {
    case ElementKind::Area:
      if (auto* area = KindInterface<IHTMLAreaElement>(entry)) area->put_alt(translation.Get());
      break;
    case ElementKind::Image:
      if (auto* image = KindInterface<IHTMLImgElement>(entry)) image->put_alt(translation.Get());
      break;
    case ElementKind::InputButton:
      if (auto* input = KindInterface<IHTMLInputButtonElement>(entry)) input->put_value(translation.Get());
      break;
    case ElementKind::Title:
      if (auto* title = KindInterface<IHTMLTitleElement>(entry)) title->put_text(translation.Get());
      break;
    case ElementKind::Button:
      WriteControlText(KindInterface<IHTMLButtonElement>(entry), translation);
      break;
    case ElementKind::TextArea:
      WriteControlText(KindInterface<IHTMLTextAreaElement>(entry), translation);
      break;
    default:
      // Needs the range left by GetLeafText or TranslatePreformatted; without one nothing is
      // written.
      if (entry.contentText == ContentText::Tested && entry.range) {
        RevealRange(job.state, entry.range.Get(), entry.sourceIndex);
        PutTextAroundBlankElements(entry.range.Get(), translation);
      }
      break;
  }
}

bool TranslateSelectOptions(ComponentState& state, IHTMLSelectElement* list) {
  if (!list) return true;
  LONG count = 0;
  if (FAILED(list->get_length(&count)) || count <= 0) return true;
  bool result = true;
  // An option that cannot be read is skipped, while a missing engine ends the loop. Options
  // already written stay translated.
  for (LONG i = 0; i < count && result; ++i) {
    Variant index = Variant::UInt(UINT(i));
    Variant empty;
    ComPtr<IDispatch> item;
    if (FAILED(list->item(*index.Get(), *empty.Get(), item.Out())) || !item) continue;
    ComPtr<IHTMLOptionElement> option;
    if (!item.As(option)) continue;
    if (ComPtr<IHTMLElement> element; state.extensions.KeepsElements() && item.As(element) &&
                                      !state.translateStates.IsTranslatable(state.extensions, element.Get())) {
      continue;
    }
    Bstr text;
    if (FAILED(option->get_text(text.Out())) || !HasText(text)) continue;
    Bstr translation;
    if (!TranslatePlain(state, text, translation)) {
      result = false;
    } else if (HasText(translation)) {
      // An empty translation keeps the option's text, as the other element texts do.
      option->put_text(translation.Get());
    }
  }
  return result;
}

std::vector<int32_t> CutPreformattedText(std::u16string_view text, int32_t limit) {
  std::vector<int32_t> portions;
  const size_t window = size_t(limit);
  size_t offset = 0;
  // Each cut is at most the window and the rest is longer than that, so `offset` stays below the
  // size and the portions add up to the whole text. A limit of 2 or more keeps every cut above
  // zero.
  while (text.size() - offset > window) {
    const std::u16string_view part = text.substr(offset, window);
    // A sentence end wins over a later plain line end: "ab.\r\ncd\nef" with limit 8 is cut after 5
    // units, not after 8, giving portions 5 and 5.
    size_t cut = part.rfind(u".\r\n");
    if (cut != std::u16string_view::npos) {
      cut += 3;
    } else if ((cut = part.find_last_of(u'\n')) != std::u16string_view::npos ||
               (cut = part.find_last_of(u'\r')) != std::u16string_view::npos) {
      cut += 1;
    } else {
      cut = window;
      // With a window of 4 and a pair at units 3 and 4, the cut moves to 3 and the pair opens the
      // next portion.
      if (IsSurrogatePairAt(text, offset + cut)) cut -= 1;
    }
    portions.push_back(int32_t(cut));
    offset += cut;
  }
  if (offset < text.size()) portions.push_back(int32_t(text.size() - offset));
  return portions;
}

bool TranslatePreformatted(StructuredJob& job, int32_t row) {
  SegmentTable& segmentTable = job.segmentTable;
  // The segment table is shared by the job, so it is emptied before and after use; `source` below
  // refers into it and is valid only until the last clear.
  ClearSegmentTable(segmentTable);
  PumpMessages();

  // A text that cannot be located is skipped like any document call that gives nothing; it
  // does not end the phase.
  SubBlockBounds bounds;
  CollectSubBlock(job, 0, row, bounds);
  bool result = true;
  if (segmentTable.segmentCount > 0 && HasText(segmentTable.segments[0].text)) {
    const Bstr& source = segmentTable.segments[0].text;
    const std::u16string_view text(source.Get(), TextLength(source.Get()));
    // A text of exactly 32000 units still goes in one call; 32001 units are cut into portions.
    if (int32_t(text.size()) <= kPlainCallLimit) {
      result = TranslatePlain(job.state, source, segmentTable.translatedText);
    } else {
      std::u16string joined;
      size_t offset = 0;
      for (int32_t portionLength : CutPreformattedText(text)) {
        Bstr translation;
        if (!TranslatePlain(job.state, Bstr(text.substr(offset, size_t(portionLength))), translation)) {
          // The portions joined so far are dropped, so a failed text is never written in part.
          result = false;
          break;
        }
        joined += translation.View().substr(0, TextLength(translation.Get()));
        offset += size_t(portionLength);
      }
      if (result) segmentTable.translatedText = Bstr(joined);
    }
    if (result) NoteRowText(job, row, LanguageOfText(source, segmentTable.translatedText));
    // An empty translation keeps the element's text, as the other element texts do.
    if (result && HasText(segmentTable.translatedText)) {
      ElementEntry& entry = job.table.elementRows[row];
      // PutLeafText writes through the row's range, so the segment's range is handed over first;
      // TranslateLeafRow releases it afterwards.
      entry.range = std::move(segmentTable.segments[0].range);
      segmentTable.segments[0].range.Reset();
      PutLeafText(job, row, segmentTable.translatedText);
    }
  }
  ClearSegmentTable(segmentTable);
  return result;
}
