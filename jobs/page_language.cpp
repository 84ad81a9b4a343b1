/*
 * Labels a translated page with its languages by writing lang and dir attributes into the
 * document. MarkPageLanguage climbs to the root element, labels the elements that kept their text
 * with the source language, then gives the root the target language. LanguageOfAnswer and
 * MarkSourceLanguage serve texts the engine left alone: the first judges an answer, the second
 * labels an element. Both ways of labelling rest on the same test, that an element's language
 * would otherwise come from the root, so an element inside an already labelled one gets no second
 * label.
 */
#include "jobs/page_language.h"

#include <string>

#include "jobs/collection_item.h"
#include "jobs/translate_rules.h"
#include "jobs/trim_blank.h"
#include "platform/ascii.h"

namespace {

void SetAttribute(IHTMLElement* element, std::u16string_view name, std::u16string_view value) {
  element->setAttribute(Bstr(name).Get(), Bstr(value).Get());
}

// A failed call gives null just as the root does, so callers that read null as the top of the tree
// stop there instead of climbing on.
ComPtr<IHTMLElement> ParentOf(IHTMLElement* element) {
  ComPtr<IHTMLElement> parent;
  if (FAILED(element->get_parentElement(parent.Out()))) parent.Reset();
  return parent;
}

// Whether the element's language comes from the root: no element between says its own.
bool InheritsRootLanguage(IHTMLElement* element) {
  // The climb starts at the parent, so callers test the element's own attributes themselves. The
  // nearest ancestor with a language settles it: true if that is the root, false if it sits
  // between.
  for (ComPtr<IHTMLElement> up = ParentOf(element); up; up = ParentOf(up.Get())) {
    if (AttributeValue(up.Get(), u"lang") || AttributeValue(up.Get(), u"xml:lang")) return !ParentOf(up.Get());
  }
  return true;
}

bool HasNonBlankText(IHTMLElement* element) {
  Bstr text;
  if (FAILED(element->get_innerText(text.Out()))) return false;
  for (char16_t unit : text.View()) {
    if (!IsBlankUnit(unit)) return true;
  }
  return false;
}

void MarkRoot(const PageExtensions& extensions, IHTMLElement* root) {
  const std::u16string& target = extensions.targetLanguage;
  SetAttribute(root, u"lang", target);
  if (AttributeValue(root, u"xml:lang")) SetAttribute(root, u"xml:lang", target);
  if (IsRightToLeft(target)) {
    SetAttribute(root, u"dir", u"rtl");
  } else if (AsciiLowered(AttributeValue(root, u"dir").value_or(u"")) == u"rtl") {
    // Only rtl is taken away; a root with dir ltr or auto keeps it.
    root->removeAttribute(Bstr(u"dir").Get(), nullptr);
  }
}

// The outermost elements that keep their text get the source's language and direction.
void MarkKeptElements(const PageExtensions& extensions, TranslateStates& states, IHTMLElementCollection* all,
                      LONG length) {
  const std::u16string& source = extensions.sourceLanguage;
  const bool directionDiffers = IsRightToLeft(source) != IsRightToLeft(extensions.targetLanguage);
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IHTMLElement> element = ElementAt(all, i);
    if (!element || LowerTagName(element.Get()) == u"!" || states.IsTranslatable(extensions, element.Get())) continue;
    ComPtr<IHTMLElement> parent = ParentOf(element.Get());
    // A kept element under a kept parent is skipped, because the label belongs on the outermost
    // one.
    if (!parent || !states.IsTranslatable(extensions, parent.Get())) continue;
    if (AttributeValue(element.Get(), u"lang") || !InheritsRootLanguage(element.Get())) continue;
    if (!HasNonBlankText(element.Get())) continue;
    SetAttribute(element.Get(), u"lang", source);
    if (directionDiffers && !AttributeValue(element.Get(), u"dir")) {
      SetAttribute(element.Get(), u"dir", IsRightToLeft(source) ? u"rtl" : u"ltr");
    }
  }
}

}  // namespace

bool IsRightToLeft(std::u16string_view tag) {
  const std::u16string lower = AsciiLowered(tag);
  const std::u16string_view view(lower);
  const std::u16string_view language = view.substr(0, view.find(u'-'));
  // A script subtag outranks the language: az-Arab gives true though az is not in the list below,
  // and ar-Latn gives false though ar is. A tag without a hyphen skips the loop, since begin is
  // already past its end.
  for (size_t begin = language.size() + 1; begin < view.size();) {
    size_t end = view.find(u'-', begin);
    if (end == std::u16string_view::npos) end = view.size();
    const std::u16string_view part = view.substr(begin, end - begin);
    // Four units starting with a digit are a variant, as in de-1996, and the search goes on.
    if (part.size() == 4 && IsAsciiLower(part[0])) {
      for (std::u16string_view script :
           {u"arab", u"hebr", u"syrc", u"thaa", u"nkoo", u"adlm", u"rohg", u"samr", u"mand"}) {
        if (part == script) return true;
      }
      return false;
    }
    begin = end + 1;
  }
  for (std::u16string_view rtl :
       {u"ar",  u"he",  u"iw",  u"fa", u"ur",  u"yi",  u"ji",  u"ps",  u"sd",  u"ug",  u"dv",
        u"ckb", u"syr", u"arc", u"ks", u"prs", u"pnb", u"azb", u"mzn", u"glk", u"lrc", u"bal"}) {
    if (language == rtl) return true;
  }
  return false;
}

void MarkPageLanguage(ComponentState& state, IHTMLElementCollection* all) {
  const PageExtensions& extensions = state.extensions;
  if (extensions.targetLanguage.empty() || !all) return;
  LONG length = 0;
  if (FAILED(all->get_length(&length)) || length <= 0) return;
  // A comment or an XML declaration before <html> is the collection's first item and has no
  // parent: the root is climbed to from the first item that is an element.
  ComPtr<IHTMLElement> root;
  for (LONG i = 0; i < length && !root; ++i) {
    root = ElementAt(all, i);
    if (root && LowerTagName(root.Get()) == u"!") root.Reset();
  }
  while (root && ParentOf(root.Get())) root = ParentOf(root.Get());
  if (!root || !IsTranslatable(extensions, root.Get())) return;
  if (!extensions.sourceLanguage.empty()) MarkKeptElements(extensions, state.translateStates, all, length);
  MarkRoot(extensions, root.Get());
}

AnswerLanguage LanguageOfAnswer(std::u16string_view source, std::u16string_view answer) {
  if (answer.empty()) return AnswerLanguage::Source;
  if (answer != source) return AnswerLanguage::Target;
  for (size_t i = 0; i < source.size(); ++i) {
    const char16_t unit = source[i];
    // A character reference (quick mode's runs are markup: "&nbsp;") is no word.
    if (unit == u'&') {
      // For "&nbsp;" end stops at the semicolon, index 5, and i jumps there, so the name's letters
      // are not taken for a word. Names of up to 32 units are followed; "&;" and a bare ampersand
      // fall through as plain signs.
      size_t end = i + 1;
      while (end < source.size() && end - i <= 32 && (IsAsciiAlnum(source[end]) || source[end] == u'#')) {
        ++end;
      }
      if (end < source.size() && source[end] == u';' && end > i + 1) {
        i = end;
        continue;
      }
    }
    // U+00D7 and U+00F7, the multiplication and division signs, sit among the accented letters and
    // are left out one by one.
    const bool asciiLetter = IsAsciiAlpha(unit);
    // Units from U+00C0 on are letters of some script, but for the punctuation and symbols blocks.
    if (asciiLetter || (unit >= 0xC0 && !(unit >= 0x2000 && unit <= 0x2BFF) && unit != 0xD7 && unit != 0xF7)) {
      return AnswerLanguage::Source;
    }
  }
  return AnswerLanguage::Neither;
}

bool SaysKeptSourceLanguage(const PageExtensions& extensions) {
  return !extensions.sourceLanguage.empty() && !extensions.targetLanguage.empty();
}

std::u16string_view SourceDirection(const PageExtensions& extensions) {
  if (IsRightToLeft(extensions.sourceLanguage) == IsRightToLeft(extensions.targetLanguage)) return {};
  return IsRightToLeft(extensions.sourceLanguage) ? u"rtl" : u"ltr";
}

bool ChildrenTakeRootLanguage(IHTMLElement* element) {
  if (!element) return false;
  // The root counts even with a lang of its own, since that is the very language its children
  // take.
  if (!ParentOf(element)) return true;
  return !AttributeValue(element, u"lang") && !AttributeValue(element, u"xml:lang") && InheritsRootLanguage(element);
}

void MarkSourceLanguage(const PageExtensions& extensions, IHTMLElement* element) {
  // The root is left out here: its lang is for MarkRoot to set.
  if (!element || !SaysKeptSourceLanguage(extensions) || !ParentOf(element)) return;
  if (AttributeValue(element, u"lang") || AttributeValue(element, u"xml:lang") || !InheritsRootLanguage(element))
    return;
  if (!HasNonBlankText(element)) return;
  SetAttribute(element, u"lang", extensions.sourceLanguage);
  const std::u16string_view direction = SourceDirection(extensions);
  if (!direction.empty() && !AttributeValue(element, u"dir")) SetAttribute(element, u"dir", direction);
}
