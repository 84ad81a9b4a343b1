// Which elements keep their text: the translate attribute as the HTML standard defines it,
// class "notranslate", and element names that count as translate="no" (PageExtensions).
//
// An element's own state is yes, no or inherit; the root is translatable. translate="no"
// makes an element and its descendants keep their text, translate="yes" or translate=""
// (ASCII case-insensitive, blanks around ignored) makes it translatable again, and any other
// value inherits. Class "notranslate" counts as translate="no" and wins over the attribute; a
// kept element name counts as translate="no" unless the element's own translate attribute says
// yes. Everything here only reads the elements it is given (borrowed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jobs/page_extensions.h"
#include "outside/document.h"
#include "platform/module_resources.h"

// The host settings that switch the extensions on, under the component's key.
inline constexpr char kSettingTranslateRules[] = "TranslateRules";            // "1": on
inline constexpr char kSettingKeptElements[] = "KeptElements";                // "code kbd samp var"
inline constexpr char kSettingTranslateAttributes[] = "TranslateAttributes";  // "1": on
inline constexpr char kSettingSourceLanguage[] = "SourceLanguage";            // "en"
inline constexpr char kSettingTargetLanguage[] = "TargetLanguage";            // "es"

// The extensions as the host settings give them; all off when the values are missing.
// `componentFile` names the settings key as for ReadHostSetting.
PageExtensions ReadPageExtensions(HMODULE componentFile);
// The names of a list setting, lower-cased; separated by blanks or commas. "0" is no list.
std::vector<std::u16string> ParseNameList(std::string_view value);

enum class TranslateState { Inherit, Yes, No };

// The state an element gives itself, from its lower-case tag name and the values of its
// translate and class attributes (nullopt when absent).
TranslateState OwnTranslateState(const PageExtensions& extensions, std::u16string_view lowerTag,
                                 const std::optional<std::u16string_view>& translate,
                                 const std::optional<std::u16string_view>& classes);
TranslateState OwnTranslateState(const PageExtensions& extensions, IHTMLElement* element);
// Whether the element's text may be translated, looking up its ancestors as far as needed.
// Always true when the extensions keep no elements.
bool IsTranslatable(const PageExtensions& extensions, IHTMLElement* element);

// The lower-case tag name of an element ("" when it cannot be read).
std::u16string LowerTagName(IHTMLElement* element);
// An attribute's value; nullopt when it is absent or cannot be read.
std::optional<std::u16string> AttributeValue(IHTMLElement* element, std::u16string_view name);
