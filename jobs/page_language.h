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

// Elements whose text kept its source because the engine did not translate it say so too, as
// kept elements do; the modes find them (they know which texts the engine left alone).
// Whether they are to: a source and a target language are known.
bool SaysKeptSourceLanguage(const PageExtensions& extensions);
// Gives `element` (borrowed) lang of the source, and the source's dir where the two languages
// run different ways and it has none, when it has no lang of its own, takes its language from
// the root and shows text.
void MarkSourceLanguage(const PageExtensions& extensions, IHTMLElement* element);
// Whether the children of `element` take their language from the root: neither it nor an
// element between it and the root has a lang.
bool ChildrenTakeRootLanguage(IHTMLElement* element);
// The language an engine's `answer` to `source` is in: the source's when there is no answer or
// it is the text itself (which is what a failing engine gives back) and that holds a letter;
// neither when it is the text itself without one (digits, signs and character references such
// as "&nbsp;" read the same in every language); the target's otherwise.
enum class AnswerLanguage { Target, Source, Neither };
AnswerLanguage LanguageOfAnswer(std::u16string_view source, std::u16string_view answer);
// The dir that MarkSourceLanguage gives ("rtl", "ltr"); empty where both languages run the
// same way.
std::u16string_view SourceDirection(const PageExtensions& extensions);
