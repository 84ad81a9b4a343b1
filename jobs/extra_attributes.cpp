/*
 * Walks a page collection element by element and sends the attribute values chosen by tag through
 * the engine, writing non-empty answers back in place. The pass first drops elements that the
 * shared translate states rule out, then asks for the list of names and translates them one by
 * one. Messages are pumped before each element is fetched, so a stop request can arrive during the
 * walk; the loop test sees it before the next element.
 */
#include "jobs/extra_attributes.h"

#include "jobs/collection_item.h"
#include "jobs/message_pump.h"
#include "jobs/translate_rules.h"
#include "jobs/trim_blank.h"
#include "platform/ascii.h"

namespace {

// An enumerated attribute's keyword: blanks around taken off, ASCII lower-cased.
std::u16string Keyword(IHTMLElement* element, std::u16string_view name) {
  std::u16string value = AttributeValue(element, name).value_or(u"");
  while (!value.empty() && IsAsciiWhitespace(value.back())) value.pop_back();
  size_t lead = 0;
  while (lead < value.size() && IsAsciiWhitespace(value[lead])) ++lead;
  value.erase(0, lead);
  for (char16_t& c : value) c = AsciiLower(c);
  return value;
}

// The climb starts at the parent, so the element itself is not tested; a failed or missing parent
// means it is not in the head.
bool InsideHead(IHTMLElement* element) {
  ComPtr<IHTMLElement> current(element);
  while (current) {
    ComPtr<IHTMLElement> parent;
    if (FAILED(current->get_parentElement(parent.Out())) || !parent) return false;
    if (LowerTagName(parent.Get()) == u"head") return true;
    current = std::move(parent);
  }
  return false;
}

void TranslateAttribute(ComponentState& state, IHTMLElement* element, std::u16string_view name) {
  const Bstr attributeName(name);
  Bstr value;
  if (FAILED(element->getAttribute(attributeName.Get(), value.Out())) || value.IsNull() || !HasNonBlank(value)) return;
  Bstr translation;
  state.engine->TranslateString(value.Get(), translation.Out());
  if (TextLength(translation.Get()) > 0) element->setAttribute(attributeName.Get(), translation.Get());
}

}  // namespace

// The views refer to string literals, so the list stays valid after the element is released.
std::vector<std::u16string_view> ExtraAttributeNames(IHTMLElement* element, std::u16string_view tag) {
  std::vector<std::u16string_view> names = {u"aria-label", u"aria-description", u"aria-roledescription"};
  if (tag == u"input" || tag == u"textarea") names.push_back(u"placeholder");
  if (tag == u"input" && Keyword(element, u"type") == u"image") names.push_back(u"alt");
  if (tag == u"optgroup" || tag == u"option" || tag == u"track") names.push_back(u"label");
  if (tag == u"th") names.push_back(u"abbr");
  if (tag == u"meta") {
    const std::u16string kind = Keyword(element, u"name");
    // The climb through the parents runs last, and only for a META whose name already fits.
    if ((kind == u"description" || kind == u"keywords") && InsideHead(element)) names.push_back(u"content");
  }
  return names;
}

void TranslateExtraAttributes(ComponentState& state, IHTMLElementCollection* all) {
  if (!state.extensions.translateAttributes || !all || !state.engine) return;
  LONG length = 0;
  if (FAILED(all->get_length(&length))) return;
  // The length is read once; should the page shrink during the walk, ElementAt gives null and the
  // place is skipped.
  for (LONG i = 0; i < length && !state.stopRequested; ++i) {
    PumpMessages();
    const ComPtr<IHTMLElement> element = ElementAt(all, i);
    if (!element) continue;
    const std::u16string tag = LowerTagName(element.Get());
    // MSHTML lists comments as elements with the tag name "!".
    if (tag.empty() || tag == u"!" || !state.translateStates.IsTranslatable(state.extensions, element.Get())) continue;
    for (std::u16string_view name : ExtraAttributeNames(element.Get(), tag)) {
      TranslateAttribute(state, element.Get(), name);
    }
  }
}
