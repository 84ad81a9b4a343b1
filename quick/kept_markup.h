// Follows the elements that open and close in a body's markup, chunk by chunk, to tell whether
// the text run after a markup part belongs to an element that keeps its text (translate="no",
// class "notranslate", a kept selector: jobs/translate_rules.h).
//
// The markup is the body's own serialization, so every element but the void ones has its end
// tag; an end tag without its start tag is ignored, and one that skips open elements closes
// them too. The tracker keeps copies of what it needs; the extensions are borrowed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs/page_extensions.h"

class KeptMarkupTracker {
 public:
  // `bodyTranslatable`: whether the element whose children the markup holds is translatable.
  KeptMarkupTracker(const PageExtensions& extensions, bool bodyTranslatable)
      : extensions_(extensions), bodyTranslatable_(bodyTranslatable) {}

  // Takes the next markup part (a start or end tag, a comment, ...; empty for none).
  void Step(std::u16string_view markup);
  // Whether the text that follows the markup parts taken so far may be translated.
  bool Translatable() const { return open_.empty() ? bodyTranslatable_ : open_.back().translatable; }

 private:
  struct OpenElement {
    std::u16string name;
    bool translatable;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;  // only when selectors ask
  };
  const PageExtensions& extensions_;
  bool bodyTranslatable_;
  std::vector<OpenElement> open_;
};
