// The first quick pass: titles, alt texts and input values, element by element, in the order of
// the document's all collection. Text area contents, and those of buttons that hold no element,
// are only set again to their own plain text; the body pass translates that text with the rest
// of the body.
#include "quick/attribute_texts.h"

#include <string_view>

#include "jobs/kept_text.h"
#include "jobs/message_pump.h"
#include "jobs/progress.h"
#include "jobs/translate_rules.h"

namespace {

// Sends `source` to the engine and gives the translation that may replace it: a string with
// text. Anything else leaves the source in place: where the source had text, an empty answer
// would erase it, and where it had none, writing "" would add an attribute (value="" blanks the
// default label of a submit button).
bool TranslateForWrite(ComponentState& state, const Bstr& source, Bstr& translation) {
  return TranslateStringKeepingText(state, source, translation) && TextLength(translation.Get()) > 0;
}

void TranslateTitle(ComponentState& state, IDispatch* item) {
  ComPtr<IHTMLElement> element;
  if (!QueryInterfaceFor(item, element)) return;
  Bstr title;
  if (FAILED(element->get_title(title.Out())) || title.IsNull()) return;
  Bstr translation;
  if (TranslateForWrite(state, title, translation)) element->put_title(translation.Get());
}

template <class AltElement>
void TranslateAlt(ComponentState& state, AltElement* element) {
  Bstr alt;
  if (FAILED(element->get_alt(alt.Out())) || alt.IsNull()) return;
  Bstr translation;
  if (TranslateForWrite(state, alt, translation)) element->put_alt(translation.Get());
}

bool HoldsElements(IDispatch* item) {
  ComPtr<IHTMLElement> element;
  ComPtr<IDispatch> children;
  ComPtr<IHTMLElementCollection> collection;
  LONG length = 0;
  return QueryInterfaceFor(item, element) && SUCCEEDED(element->get_children(children.Out())) && children &&
         children.As(collection) && SUCCEEDED(collection->get_length(&length)) && length > 0;
}

// Leaves the control with only its plain text, so that the body pass meets no markup in it.
template <class ControlElement>
void FlattenControlText(ControlElement* element) {
  ComPtr<IHTMLTxtRange> range;
  if (FAILED(element->createTextRange(range.Out())) || !range) return;
  Bstr text;
  if (FAILED(range->get_text(text.Out()))) return;
  if (text.IsNull()) text = Bstr(u"");
  range->put_text(text.Get());
}

// A radio button's value is form data that the page never shows: it stays as it is.
bool IsTranslatedInputType(std::u16string_view type) {
  return type == u"button" || type == u"submit" || type == u"reset" || type == u"text";
}

void TranslateInputValue(ComponentState& state, IHTMLInputButtonElement* input) {
  Bstr type;
  if (FAILED(input->get_type(type.Out())) || type.IsNull() || !IsTranslatedInputType(type.View())) return;
  Bstr value;
  if (FAILED(input->get_value(value.Out()))) value.Reset();
  Bstr translation;
  if (TranslateForWrite(state, value, translation)) input->put_value(translation.Get());
}

bool KeepsItsText(ComponentState& state, IDispatch* item) {
  if (!state.extensions.KeepsElements()) return false;
  ComPtr<IHTMLElement> element;
  return QueryInterfaceFor(item, element) && !state.translateStates.IsTranslatable(state.extensions, element.Get());
}

// Handles the element's kind; false when it is none of the five kinds that this pass knows.
// `keep`: the element keeps its text, so nothing of it is translated or flattened.
bool TranslateByKind(ComponentState& state, IDispatch* item, bool keep) {
  ComPtr<IDispatch> holder(item);
  if (ComPtr<IHTMLAreaElement> area; holder.As(area)) {
    if (!keep) TranslateAlt(state, area.Get());
  } else if (ComPtr<IHTMLImgElement> image; holder.As(image)) {
    if (!keep) TranslateAlt(state, image.Get());
  } else if (ComPtr<IHTMLButtonElement> button; holder.As(button)) {
    // A button that holds elements (an icon, a bold word) keeps them: the body pass translates
    // the texts between them in place.
    if (!keep && !HoldsElements(item)) FlattenControlText(button.Get());
  } else if (ComPtr<IHTMLTextAreaElement> textArea; holder.As(textArea)) {
    if (!keep) FlattenControlText(textArea.Get());
  } else if (ComPtr<IHTMLInputButtonElement> input; holder.As(input)) {
    if (!keep) TranslateInputValue(state, input.Get());
  } else {
    return false;
  }
  return true;
}

}  // namespace

void TranslateAttributeTexts(ComponentState& state, IHTMLElementCollection* all) {
  if (!all) return;
  LONG length = 0;
  if (FAILED(all->get_length(&length))) return;
  state.progressTotal = length;
  if (length <= 0) return;

  ComPtr<IDispatch> item;
  for (LONG i = 0; i < state.progressTotal; ++i) {
    state.progressDone = i + 1;
    ReportProgress(state);
    item.Reset();
    PumpMessages();

    Variant index = Variant::UInt(static_cast<UINT>(i));
    Variant empty;
    if (FAILED(all->item(*index.Get(), *empty.Get(), item.Out())) || !item) {
      if (state.stopRequested) break;
      continue;
    }
    // An element that keeps its text keeps its title, alt text and value too.
    const bool keep = KeepsItsText(state, item.Get());
    if (!keep) TranslateTitle(state, item.Get());
    // After an element of a known kind the loop goes on without looking at the stop flag.
    if (!TranslateByKind(state, item.Get(), keep) && state.stopRequested) break;
  }
}
