/*
 * Scans one tag from left to right, lowering names as it goes, and records only what the callers
 * ask about. It does not check that the markup is well formed: missing quotes or a missing end
 * simply stop the scan at the end of the input.
 */
#include "quick/markup_tag.h"

#include "platform/ascii.h"

// The comparison is exact, so the name must already be lower case, as ParseTag leaves it.
bool IsVoidElement(std::u16string_view name) {
  for (std::u16string_view known :
       {u"area", u"base", u"basefont", u"bgsound", u"br", u"col", u"embed", u"frame", u"hr", u"img", u"input",
        u"keygen", u"link", u"meta", u"param", u"source", u"track", u"wbr"}) {
    if (name == known) return true;
  }
  return false;
}

// Needs a fresh ParsedTag: the name is appended to and flags are only ever set, so a reused one
// would mix two tags. An end tag returns once its name is read.
bool ParseTag(std::u16string_view markup, ParsedTag& tag, bool allAttributes) {
  size_t i = 1;
  if (markup.size() < 2 || markup[0] != u'<') return false;
  if (markup[1] == u'/') {
    tag.end = true;
    i = 2;
  }
  if (i >= markup.size() || !IsAsciiAlpha(markup[i])) return false;
  while (i < markup.size() && !IsAsciiWhitespace(markup[i]) && markup[i] != u'/' && markup[i] != u'>') {
    tag.name += AsciiLower(markup[i++]);
  }
  tag.nameEnd = i;
  if (tag.end) return true;
  while (i < markup.size()) {
    while (i < markup.size() && (IsAsciiWhitespace(markup[i]) || markup[i] == u'/')) {
      // Only a slash directly before the closing bracket counts. One that ends an unquoted value,
      // as in href=x/, is taken into the value instead.
      if (markup[i] == u'/' && i + 1 < markup.size() && markup[i + 1] == u'>') tag.selfClosing = true;
      ++i;
    }
    if (i >= markup.size() || markup[i] == u'>') break;
    std::u16string name;
    while (i < markup.size() && !IsAsciiWhitespace(markup[i]) && markup[i] != u'=' && markup[i] != u'>' &&
           markup[i] != u'/') {
      name += AsciiLower(markup[i++]);
    }
    while (i < markup.size() && IsAsciiWhitespace(markup[i])) ++i;
    std::u16string value;
    bool hasValue = false;
    if (i < markup.size() && markup[i] == u'=') {
      hasValue = true;
      ++i;
      while (i < markup.size() && IsAsciiWhitespace(markup[i])) ++i;
      if (i < markup.size() && (markup[i] == u'"' || markup[i] == u'\'')) {
        const char16_t quote = markup[i++];
        const size_t close = markup.find(quote, i);
        const size_t end = close == std::u16string_view::npos ? markup.size() : close;
        value.assign(markup.substr(i, end - i));
        // Without a closing quote this is one past the end, which the bounds checks on i take as
        // finished.
        i = end + 1;
      } else {
        while (i < markup.size() && !IsAsciiWhitespace(markup[i]) && markup[i] != u'>') value += markup[i++];
      }
    }
    if (name.empty()) {
      if (!hasValue) ++i;  // a stray character: step over it
      continue;
    }
    if (allAttributes) {
      bool known = false;
      for (const auto& attribute : tag.attributes) known = known || attribute.first == name;
      if (!known) tag.attributes.emplace_back(name, value);
    }
    // An attribute without a value is stored as an empty string, distinct from an absent one. The
    // first of a repeated name wins.
    if (name == u"translate" && !tag.translate) tag.translate = value;
    if (name == u"class" && !tag.classes) tag.classes = value;
    if (name == u"lang" || name == u"xml:lang") tag.hasLang = true;
    if (name == u"dir") tag.hasDir = true;
  }
  return true;
}
