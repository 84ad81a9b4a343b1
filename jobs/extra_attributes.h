// The page's translatable attributes beyond titles, alt texts and button values, as the HTML
// standard lists them: placeholder (INPUT, TEXTAREA), aria-label, aria-description and
// aria-roledescription (any element), alt of an image button, label (OPTGROUP, OPTION, TRACK),
// abbr (TH), and content of META named description or keywords in the head. Translated as
// titles are: a value with nothing but blanks is not sent, and an empty or missing translation
// keeps the value. Elements that keep their text keep these too.
#pragma once

#include "jobs/component_state.h"

// One pass over `all` (borrowed) when state.extensions.translateAttributes is on; ends at a
// stop request.
void TranslateExtraAttributes(ComponentState& state, IHTMLElementCollection* all);

// The names of the element's translatable attributes among those above (lower-case tag).
std::vector<std::u16string_view> ExtraAttributeNames(IHTMLElement* element, std::u16string_view lowerTag);
