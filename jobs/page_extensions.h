// Behaviour beyond the component's own that a host switches on through settings under the
// component's key (read at every whole-page run, kept for direct frame calls as quickMode is).
// With every field at its default the component behaves exactly as it always has.
//
// Plain values; the state owns its copy.
#pragma once

#include <string>
#include <vector>

#include "jobs/kept_text.h"
#include "outside/kept_selectors.h"

struct PageExtensions {
  // The translate attribute and class "notranslate" decide which elements keep their text.
  bool translateRules = false;
  // Selectors of the elements that count as translate="no" (code, pre, .literal, ...), with or
  // without translateRules.
  std::vector<KeptSelector> keptElements;
  // The page's translatable attributes beyond titles and alt texts (placeholder, aria-label, ...).
  bool translateAttributes = false;
  // Identifiers and glossary terms of running text that stay as they are (jobs/kept_text.h).
  KeptTextRules keptText;
  // BCP 47 tags; empty when not known. With a target, the translated page says its language.
  std::u16string sourceLanguage;
  std::u16string targetLanguage;

  // Whether any element can keep its text because of the rules above.
  bool KeepsElements() const { return translateRules || !keptElements.empty(); }
};
