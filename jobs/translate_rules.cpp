/*
 * Decides whether an element's text may be translated, and reads the host settings behind that
 * decision. ReadPageExtensions turns the setting strings into a PageExtensions. IsTranslatable
 * then climbs from an element through its parents and takes the first definite answer that
 * OwnTranslateState gives. One overload of OwnTranslateState fetches tag and attributes from the
 * document; the other holds the rules and works on plain values alone.
 */
#include "jobs/translate_rules.h"

#include <algorithm>

#include "jobs/host_settings.h"
#include "platform/ascii.h"
#include "platform/com_ptr.h"

namespace {

std::u16string_view TrimSpaces(std::u16string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// Class names are compared as they are written: "NoTranslate" is another class.
bool HasClass(std::u16string_view classes, std::u16string_view name) {
  size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && IsAsciiWhitespace(classes[i])) ++i;
    size_t end = i;
    while (end < classes.size() && !IsAsciiWhitespace(classes[end])) ++end;
    // After trailing whitespace i equals the size; substr then gives an empty view, which matches
    // no real class name.
    if (classes.substr(i, end - i) == name) return true;
    i = end;
  }
  return false;
}

std::u16string LanguageSetting(HMODULE componentFile, const char* name) {
  std::string value = ReadHostSetting(componentFile, name);
  // ReadHostSetting answers "0" for a setting it cannot read, so "0" means that no language is
  // known.
  if (value == "0") value.clear();
  std::u16string tag;
  for (char c : value) {
    // Blanks are dropped inside the tag too: "en - US" becomes "en-US". The cast to unsigned char
    // keeps bytes above 127 from being sign-extended.
    if (c != ' ' && c != '\t') tag += char16_t(static_cast<unsigned char>(c));
  }
  return tag;
}

}  // namespace

std::vector<std::u16string> ParseNameList(std::string_view value) {
  std::vector<std::u16string> names;
  if (value == "0") return names;
  std::u16string name;
  auto flush = [&] {
    if (!name.empty()) names.push_back(std::move(name));
    // A moved-from string has unspecified content, so it is cleared before the next name is
    // gathered.
    name.clear();
  };
  for (char c : value) {
    // "code, KBD;samp" gives code, kbd and samp; the empty name between the comma and the blank is
    // dropped by flush.
    if (c == ',' || c == ' ' || c == '\t' || c == ';') {
      flush();
    } else {
      name += AsciiLower(char16_t(static_cast<unsigned char>(c)));
    }
  }
  // The last name has no separator after it and would be lost without this call.
  flush();
  return names;
}

PageExtensions ReadPageExtensions(HMODULE componentFile) {
  PageExtensions extensions;
  extensions.translateRules = SettingNumber(ReadHostSetting(componentFile, kSettingTranslateRules)) == 1;
  extensions.keptElements = ParseNameList(ReadHostSetting(componentFile, kSettingKeptElements));
  extensions.translateAttributes = SettingNumber(ReadHostSetting(componentFile, kSettingTranslateAttributes)) == 1;
  extensions.sourceLanguage = LanguageSetting(componentFile, kSettingSourceLanguage);
  extensions.targetLanguage = LanguageSetting(componentFile, kSettingTargetLanguage);
  return extensions;
}

TranslateState OwnTranslateState(const PageExtensions& extensions, std::u16string_view lowerTag,
                                 const std::optional<std::u16string_view>& translate,
                                 const std::optional<std::u16string_view>& classes) {
  TranslateState own = TranslateState::Inherit;
  if (extensions.translateRules) {
    // The class wins over the attribute, even over translate="yes" on the same element.
    if (classes && HasClass(*classes, u"notranslate")) return TranslateState::No;
    if (translate) {
      const std::u16string_view value = TrimSpaces(*translate);
      // An empty value means yes. An unknown one such as "maybe" leaves Inherit, so the kept names
      // or a parent decide.
      if (value.empty() || EqualsIgnoringAsciiCase(value, u"yes")) own = TranslateState::Yes;
      if (EqualsIgnoringAsciiCase(value, u"no")) own = TranslateState::No;
    }
  }
  // The list is asked only while the element has no answer of its own, so code translate="yes" is
  // translated although "code" is listed.
  if (own == TranslateState::Inherit && std::find(extensions.keptElements.begin(), extensions.keptElements.end(),
                                                  lowerTag) != extensions.keptElements.end()) {
    own = TranslateState::No;
  }
  return own;
}

std::u16string LowerTagName(IHTMLElement* element) {
  Bstr tag;
  if (!element || FAILED(element->get_tagName(tag.Out()))) return {};
  return AsciiLowered(tag.View().substr(0, TextLength(tag.Get())));
}

std::optional<std::u16string> AttributeValue(IHTMLElement* element, std::u16string_view name) {
  Bstr value;
  // A null value means the attribute is absent. An empty one is returned as an empty string, a
  // difference that translate="" depends on.
  if (!element || FAILED(element->getAttribute(Bstr(name).Get(), value.Out())) || value.IsNull()) return std::nullopt;
  return value.Str();
}

TranslateState OwnTranslateState(const PageExtensions& extensions, IHTMLElement* element) {
  // Without any keep rule this returns before the document is asked for anything.
  if (!extensions.KeepsElements() || !element) return TranslateState::Inherit;
  const std::u16string tag = LowerTagName(element);
  if (tag == u"!") return TranslateState::Inherit;  // a comment
  std::optional<std::u16string> translate;
  std::optional<std::u16string> classes;
  if (extensions.translateRules) {
    translate = AttributeValue(element, u"translate");
    classes = AttributeValue(element, u"class");
  }
  // The views borrow from the two strings above, which must live until the call below returns.
  std::optional<std::u16string_view> translateView;
  std::optional<std::u16string_view> classView;
  if (translate) translateView = *translate;
  if (classes) classView = *classes;
  return OwnTranslateState(extensions, tag, translateView, classView);
}

bool IsTranslatable(const PageExtensions& extensions, IHTMLElement* element) {
  if (!extensions.KeepsElements()) return true;
  // The element itself is asked first, so a translate="yes" inside a translate="no" block is
  // translated.
  ComPtr<IHTMLElement> current(element);
  while (current) {
    switch (OwnTranslateState(extensions, current.Get())) {
      case TranslateState::Yes:
        return true;
      case TranslateState::No:
        return false;
      case TranslateState::Inherit:
        break;
    }
    ComPtr<IHTMLElement> parent;
    if (FAILED(current->get_parentElement(parent.Out()))) break;
    current = std::move(parent);
  }
  // Reaching the top without an answer, or failing to read a parent, means translatable.
  return true;
}
