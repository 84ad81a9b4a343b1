/*
 * Decides which elements of a page keep their text, and reads the settings that say so.
 * ReadPageExtensions turns the host's settings into plain values. For one element,
 * OwnTranslateState combines its class, its translate attribute and the kept selectors into yes,
 * no or inherit; the two IsTranslatable functions climb from the element until it or an ancestor
 * says yes or no, and take the text as translatable when none does. The member of TranslateStates
 * remembers its answers by element, while the free function keeps nothing between calls.
 */
#include "jobs/translate_rules.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "jobs/host_setting_access.h"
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
    if (classes.substr(i, end - i) == name) return true;
    i = end;
  }
  return false;
}

std::u16string LanguageSetting(HMODULE componentFile, const char* name) {
  std::string value = ReadHostSetting(componentFile, name);
  if (value == "0") value.clear();
  std::u16string tag;
  for (char c : value) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char is
    // signed: 0xE9 becomes U+00E9, not U+FFE9. Blanks inside the tag are dropped too.
    if (c != ' ' && c != '\t') tag += char16_t(static_cast<unsigned char>(c));
  }
  return tag;
}

}  // namespace

std::vector<KeptSelector> ReadKeptSelectors(std::string_view value) {
  std::vector<KeptSelector> selectors;
  if (value == "0") return selectors;
  size_t begin = 0;
  // The bound includes size() so that a trailing comma gives one more, blank item: for "pre,"
  // begin becomes 4, which substr still accepts, and then 5, which ends the loop.
  while (begin <= value.size()) {
    size_t comma = value.find(',', begin);
    if (comma == std::string_view::npos) comma = value.size();
    const std::string_view item = value.substr(begin, comma - begin);
    std::vector<KeptSelector> one;
    std::string error;
    // Each item is parsed by itself, so one that fails is dropped without taking the others with
    // it.
    if (item.find_first_not_of(" \t\r\n") != std::string_view::npos && ParseKeptSelectors(item, one, error)) {
      selectors.insert(selectors.end(), one.begin(), one.end());
    }
    begin = comma + 1;
  }
  return selectors;
}

namespace {

// Every part given must fit; a part left empty asks nothing, so a compound with no parts at all
// fits any element.
bool CompoundNames(const CompoundSelector& compound, const ElementFacts& element) {
  if (!compound.tag.empty() && compound.tag != element.Tag()) return false;
  if (!compound.ids.empty()) {
    const std::optional<std::u16string> id = element.Attribute(u"id");
    for (const std::u16string& wanted : compound.ids) {
      if (!id || *id != wanted) return false;
    }
  }
  if (!compound.classes.empty()) {
    const std::optional<std::u16string> classes = element.Attribute(u"class");
    for (const std::u16string& wanted : compound.classes) {
      if (!classes || !HasClass(*classes, wanted)) return false;
    }
  }
  for (const AttributeTest& test : compound.attributes) {
    const std::optional<std::u16string> value = element.Attribute(test.name);
    if (!value || (test.value && *value != *test.value)) return false;
  }
  return true;
}

// An element of the document, its attributes read when a selector asks for them.
class DocumentElementFacts : public ElementFacts {
 public:
  explicit DocumentElementFacts(ComPtr<IHTMLElement> element)
      : element_(std::move(element)), tag_(LowerTagName(element_.Get())) {}
  std::u16string_view Tag() const override { return tag_; }
  std::optional<std::u16string> Attribute(std::u16string_view name) const override {
    return AttributeValue(element_.Get(), name);
  }
  IHTMLElement* Element() const { return element_.Get(); }

 private:
  // Must stay declared before tag_: members are initialized in declaration order, and the tag is
  // read through element_ after the argument has been moved from.
  ComPtr<IHTMLElement> element_;
  std::u16string tag_;
};

}  // namespace

bool SelectorNames(const KeptSelector& selector, const ElementFacts& element,
                   const std::function<const ElementFacts*(size_t)>& ancestor) {
  if (selector.chain.empty() || !CompoundNames(selector.chain.back(), element)) return false;
  // Descendant combinations only: the nearest ancestor that fits each compound is as good as any.
  size_t wanted = selector.chain.size() - 1;
  // For "ul li code" on a code element in p in li in ul, wanted starts at 2: p does not fit, li
  // brings it to 1, ul to 0. k moves on after a match too, so one ancestor never serves two
  // compounds.
  for (size_t k = 0; wanted > 0; ++k) {
    const ElementFacts* above = ancestor(k);
    if (!above) return false;
    if (CompoundNames(selector.chain[wanted - 1], *above)) --wanted;
  }
  return true;
}

bool KeptBySelector(const PageExtensions& extensions, IHTMLElement* element) {
  if (extensions.keptElements.empty() || !element) return false;
  const DocumentElementFacts facts{ComPtr<IHTMLElement>(element)};
  std::vector<std::unique_ptr<DocumentElementFacts>> ancestors;  // found as the selectors ask
  auto ancestor = [&](size_t k) -> const ElementFacts* {
    // Each round adds the parent of the last one found, so the list serves all selectors and no
    // ancestor in it is fetched twice. unique_ptr keeps the facts in place when the vector grows,
    // so pointers already handed out stay valid.
    while (ancestors.size() <= k) {
      IHTMLElement* below = ancestors.empty() ? element : ancestors.back()->Element();
      ComPtr<IHTMLElement> parent;
      if (!below || FAILED(below->get_parentElement(parent.Out())) || !parent) return nullptr;
      ancestors.push_back(std::make_unique<DocumentElementFacts>(std::move(parent)));
    }
    return ancestors[k].get();
  };
  for (const KeptSelector& selector : extensions.keptElements) {
    if (SelectorNames(selector, facts, ancestor)) return true;
  }
  return false;
}

PageExtensions ReadPageExtensions(HMODULE componentFile) {
  PageExtensions extensions;
  extensions.translateRules = SettingNumber(ReadHostSetting(componentFile, kSettingTranslateRules)) == 1;
  extensions.keptElements = ReadKeptSelectors(ReadHostSetting(componentFile, kSettingKeptSelectors));
  extensions.translateAttributes = SettingNumber(ReadHostSetting(componentFile, kSettingTranslateAttributes)) == 1;
  extensions.keptText.identifiers = SettingNumber(ReadHostSetting(componentFile, kSettingKeepIdentifiers)) == 1;
  if (const std::string glossary = ReadHostSetting(componentFile, kSettingGlossary);
      glossary != "0" && !glossary.empty()) {
    // A file that cannot be read is no glossary: the host checked it just before the run.
    std::ifstream in(glossary, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    extensions.keptText.glossary = ParseGlossaryTerms(bytes.str());
    PrepareKeptTextRules(extensions.keptText);
  }
  extensions.sourceLanguage = LanguageSetting(componentFile, kSettingSourceLanguage);
  extensions.targetLanguage = LanguageSetting(componentFile, kSettingTargetLanguage);
  return extensions;
}

TranslateState OwnTranslateState(const PageExtensions& extensions, bool keptBySelector,
                                 const std::optional<std::u16string_view>& translate,
                                 const std::optional<std::u16string_view>& classes) {
  TranslateState own = TranslateState::Inherit;
  if (extensions.translateRules) {
    // The class settles it at once, even against translate="yes".
    if (classes && HasClass(*classes, u"notranslate")) return TranslateState::No;
    if (translate) {
      const std::u16string_view value = TrimSpaces(*translate);
      // An attribute with an empty value counts as yes. Any other word, such as "maybe", leaves
      // the state at Inherit, as if the attribute were absent.
      if (value.empty() || EqualsIgnoringAsciiCase(value, u"yes")) own = TranslateState::Yes;
      if (EqualsIgnoringAsciiCase(value, u"no")) own = TranslateState::No;
    }
  }
  // Selectors speak only when the attribute has not: with translateRules on, a code element with
  // translate="yes" is translated though a selector names code.
  if (own == TranslateState::Inherit && keptBySelector) own = TranslateState::No;
  return own;
}

std::u16string LowerTagName(IHTMLElement* element) {
  Bstr tag;
  if (!element || FAILED(element->get_tagName(tag.Out()))) return {};
  return AsciiLowered(tag.View().substr(0, TextLength(tag.Get())));
}

std::optional<std::u16string> AttributeValue(IHTMLElement* element, std::u16string_view name) {
  Bstr value;
  // Null means the attribute is missing and must stay apart from an empty value, which for
  // translate means yes.
  if (!element || FAILED(element->getAttribute(Bstr(name).Get(), value.Out())) || value.IsNull()) return std::nullopt;
  return value.Str();
}

TranslateState OwnTranslateState(const PageExtensions& extensions, IHTMLElement* element) {
  if (!extensions.KeepsElements() || !element) return TranslateState::Inherit;
  const std::u16string tag = LowerTagName(element);
  if (tag == u"!") return TranslateState::Inherit;  // a comment
  std::optional<std::u16string> translate;
  std::optional<std::u16string> classes;
  if (extensions.translateRules) {
    translate = AttributeValue(element, u"translate");
    classes = AttributeValue(element, u"class");
  }
  std::optional<std::u16string_view> translateView;
  std::optional<std::u16string_view> classView;
  if (translate) translateView = *translate;
  if (classes) classView = *classes;
  return OwnTranslateState(extensions, KeptBySelector(extensions, element), translateView, classView);
}

bool IsTranslatable(const PageExtensions& extensions, IHTMLElement* element) {
  if (!extensions.KeepsElements()) return true;
  ComPtr<IHTMLElement> current(element);
  while (current) {
    switch (OwnTranslateState(extensions, current.Get())) {
      case TranslateState::Yes:
        return true;
      case TranslateState::No:
        return false;
      case TranslateState::Inherit:
        // This break leaves the switch only, and the climb goes on with the parent.
        break;
    }
    ComPtr<IHTMLElement> parent;
    if (FAILED(current->get_parentElement(parent.Out()))) break;
    current = std::move(parent);
  }
  return true;
}

bool TranslateStates::IsTranslatable(const PageExtensions& extensions, IHTMLElement* element) {
  if (!extensions.KeepsElements()) return true;
  // The elements met on the way up whose own state inherits: they all get the answer found.
  std::vector<ComPtr<IUnknown>> inheriting;
  ComPtr<IHTMLElement> current(element);
  bool answer = true;
  while (current) {
    // COM gives one IUnknown pointer per object whatever interface is asked through, so it can
    // serve as the key where an IHTMLElement pointer might not.
    ComPtr<IUnknown> identity;
    if (FAILED(current->QueryInterface(IID_IUnknown, identity.OutVoid())) || !identity) break;
    // A stored answer ends the climb: once one item of a list is settled, its siblings stop at the
    // list. The answer is not worked out again, so attributes changed in between do not show.
    if (auto known = answers_.find(identity.Get()); known != answers_.end()) {
      answer = known->second;
      break;
    }
    const TranslateState own = OwnTranslateState(extensions, current.Get());
    inheriting.push_back(std::move(identity));
    if (own != TranslateState::Inherit) {
      answer = own == TranslateState::Yes;
      break;
    }
    ComPtr<IHTMLElement> parent;
    if (FAILED(current->get_parentElement(parent.Out()))) break;
    current = std::move(parent);
  }
  // The map is searched by bare address; the reference moved into held_ keeps the object alive, so
  // that the address cannot pass to another element and bring it a wrong answer.
  for (ComPtr<IUnknown>& identity : inheriting) {
    answers_.emplace(identity.Get(), answer);
    held_.push_back(std::move(identity));
  }
  return answer;
}
