/*
 * Keeps a stack of open elements, each with its translate state already settled, so the state of
 * the next text run is read off the top. A start tag starts from the state above it and may
 * override it through its attributes or a kept selector; an end tag pops. Selectors see the tag
 * and its ancestors through a small adapter over the parsed data.
 */
#include "quick/kept_markup.h"

#include <deque>
#include <optional>

#include "jobs/translate_rules.h"
#include "quick/markup_tag.h"

namespace {

// Borrows the name and the attributes, so both must outlive the object and stay unmoved while a
// selector reads them.
class TagFacts : public ElementFacts {
 public:
  TagFacts(std::u16string_view tag, const std::vector<std::pair<std::u16string, std::u16string>>& attributes)
      : tag_(tag), attributes_(attributes) {}
  std::u16string_view Tag() const override { return tag_; }
  std::optional<std::u16string> Attribute(std::u16string_view name) const override {
    for (const auto& [key, value] : attributes_) {
      if (key == name) return value;
    }
    return std::nullopt;
  }

 private:
  std::u16string_view tag_;
  const std::vector<std::pair<std::u16string, std::u16string>>& attributes_;
};

}  // namespace

void KeptMarkupTracker::Step(std::u16string_view markup) {
  ParsedTag tag;
  const bool selectors = !extensions_.keptElements.empty();
  if (markup.empty() || !ParseTag(markup, tag, selectors)) return;
  if (tag.end) {
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].name == tag.name) {
        // Drops the match and whatever opened after it: with div, p, b open, an end tag for p
        // leaves only div.
        open_.resize(k - 1);
        break;
      }
    }
    return;
  }
  if (IsVoidElement(tag.name) || tag.selfClosing) return;
  std::optional<std::u16string_view> translate;
  std::optional<std::u16string_view> classes;
  if (tag.translate) translate = *tag.translate;
  if (tag.classes) classes = *tag.classes;
  bool translatable = Translatable();
  bool kept = false;
  if (selectors) {
    const TagFacts facts(tag.name, tag.attributes);
    // The open elements are looked at only as far as a selector asks: most name no ancestor, and
    // a copy of them all for every tag made deep markup cost the square of its depth.
    std::deque<TagFacts> above;
    // Level 0 is the innermost open element: with three open, it reads open_[2]. A deque keeps the
    // pointers already returned valid while it grows at its end.
    auto ancestor = [&](size_t k) -> const ElementFacts* {
      if (k >= open_.size()) return nullptr;
      while (above.size() <= k) {
        const OpenElement& open = open_[open_.size() - 1 - above.size()];
        above.emplace_back(open.name, open.attributes);
      }
      return &above[k];
    };
    for (const KeptSelector& selector : extensions_.keptElements)
      kept = kept || SelectorNames(selector, facts, ancestor);
  }
  switch (OwnTranslateState(extensions_, kept, translate, classes)) {
    case TranslateState::Yes:
      translatable = true;
      break;
    case TranslateState::No:
      translatable = false;
      break;
    case TranslateState::Inherit:
      break;
  }
  open_.push_back({std::move(tag.name), translatable, std::move(tag.attributes)});
}
