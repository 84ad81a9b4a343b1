// What the translated page says about its language (state.extensions): the root element's lang
// (and xml:lang where present) becomes the target language, dir="rtl" is set for a
// right-to-left target and taken away from a right-to-left page translated into a
// left-to-right language. An element that kept its text and would inherit the target's
// language gets lang of the source (and its direction, where the two differ), unless it has
// its own. Nothing happens without a target language, or when the root itself keeps its text.
#pragma once

#include <string_view>

#include "jobs/component_state.h"

// `all` is borrowed; called once the document is translated.
void MarkPageLanguage(ComponentState& state, IHTMLElementCollection* all);

// Whether text in the language of `tag` (BCP 47) runs right to left: by its script subtag when
// it has one, otherwise by its language (ar, he, fa, ur, yi, ps, sd, ug, dv, ckb, ...).
bool IsRightToLeft(std::u16string_view tag);
