/*
 * Keeps a stack of open elements, each with its state already settled against its parent's, so the
 * answer for the next text run is read off the top of the stack alone.
 */
#include "quick/kept_markup.h"

#include <optional>

#include "jobs/translate_rules.h"
#include "quick/markup_tag.h"

namespace quick {

void KeptMarkupTracker::Step(std::u16string_view markup) {
  ParsedTag tag;
  if (markup.empty() || !ParseTag(markup, tag)) return;
  if (tag.end) {
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].name == tag.name) {
        open_.resize(k - 1);
        break;
      }
    }
    return;
  }
  // A void element has no end tag to pop it, so pushing one would impose its state on the text
  // after it.
  if (IsVoidElement(tag.name) || tag.selfClosing) return;
  std::optional<std::u16string_view> translate;
  std::optional<std::u16string_view> classes;
  if (tag.translate) translate = *tag.translate;
  if (tag.classes) classes = *tag.classes;
  bool translatable = Translatable();
  switch (OwnTranslateState(extensions_, tag.name, translate, classes)) {
    case TranslateState::Yes:
      translatable = true;
      break;
    case TranslateState::No:
      translatable = false;
      break;
    case TranslateState::Inherit:
      break;
  }
  open_.push_back({std::move(tag.name), translatable});
}

}  // namespace quick
