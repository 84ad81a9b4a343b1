// Which elements keep their text: the translate attribute as the HTML standard defines it,
// class "notranslate", and the kept selectors whose elements count as translate="no"
// (PageExtensions, outside/kept_selectors.h).
//
// An element's own state is yes, no or inherit; the root is translatable. translate="no"
// makes an element and its descendants keep their text, translate="yes" or translate=""
// (ASCII case-insensitive, blanks around ignored) makes it translatable again, and any other
// value inherits. Class "notranslate" counts as translate="no" and wins over the attribute; a
// kept element (one a kept selector names) counts as translate="no" unless the element's own
// translate attribute says yes. Everything here only reads the elements it is given (borrowed).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jobs/page_extensions.h"
#include "outside/document.h"
#include "outside/host_settings.h"
#include "outside/kept_selectors.h"
#include "platform/com_ptr.h"
#include "platform/module_resources.h"

// The settings' names: outside/host_settings.h.

// The extensions as the host settings give them; all off when the values are missing.
// `componentFile` names the settings key as for ReadHostSetting.
PageExtensions ReadPageExtensions(HMODULE componentFile);
// The selectors of a KeptSelectors value; a selector of the list that does not parse is left out
// (the host checks what it writes). "0" is no list.
std::vector<KeptSelector> ReadKeptSelectors(std::string_view value);

// One element as a kept selector sees it: its lower-case tag and its attributes by lower-case
// name (nullopt when absent).
class ElementFacts {
 public:
  virtual ~ElementFacts() = default;
  virtual std::u16string_view Tag() const = 0;
  virtual std::optional<std::u16string> Attribute(std::u16string_view name) const = 0;
};
// Whether `selector` names `element`; `ancestor(k)` gives its k-th ancestor (0: the parent),
// null past the root.
bool SelectorNames(const KeptSelector& selector, const ElementFacts& element,
                   const std::function<const ElementFacts*(size_t)>& ancestor);
// Whether any kept selector of the extensions names the element (borrowed).
bool KeptBySelector(const PageExtensions& extensions, IHTMLElement* element);

enum class TranslateState { Inherit, Yes, No };

// The state an element gives itself, from whether a kept selector names it and the values of its
// translate and class attributes (nullopt when absent).
TranslateState OwnTranslateState(const PageExtensions& extensions, bool keptBySelector,
                                 const std::optional<std::u16string_view>& translate,
                                 const std::optional<std::u16string_view>& classes);
TranslateState OwnTranslateState(const PageExtensions& extensions, IHTMLElement* element);
// Whether the element's text may be translated, looking up its ancestors as far as needed.
// Always true when the extensions keep no elements.
bool IsTranslatable(const PageExtensions& extensions, IHTMLElement* element);

// IsTranslatable for the elements of one job, each element's own state read once: an element
// that inherits takes its parent's answer, found the same way. The answers hold a reference to
// each element they were found for, so that no other element can come to the same address while
// they are kept; Clear them when the job ends (or when the tree they were found in is replaced).
class TranslateStates {
 public:
  bool IsTranslatable(const PageExtensions& extensions, IHTMLElement* element);
  void Clear() {
    answers_.clear();
    held_.clear();
  }

 private:
  std::unordered_map<IUnknown*, bool> answers_;
  std::vector<ComPtr<IUnknown>> held_;
};

// The lower-case tag name of an element ("" when it cannot be read).
std::u16string LowerTagName(IHTMLElement* element);
// An attribute's value; nullopt when it is absent or cannot be read.
std::optional<std::u16string> AttributeValue(IHTMLElement* element, std::u16string_view name);
