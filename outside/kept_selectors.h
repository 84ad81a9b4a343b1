// The selectors that name the elements a page keeps as they are (the KeptSelectors setting, the
// host's --keep and --keep-only), as both sides read them:
//
//   std::vector<KeptSelector> selectors;
//   std::string error;
//   if (!ParseKeptSelectors("pre, .literal, div#api [data-lang=sql]", selectors, error)) ...
//
// A list is comma-separated; each selector is one compound or a descendant combination of
// compounds separated by blanks. A compound is a tag name (or "*"), then any of ".class",
// "#id", "[attr]" and "[attr=value]" (the value bare or quoted). Tag and attribute names are
// ASCII case-insensitive and kept lower-cased; classes, ids and values are compared as written.
// Anything else (">", "+", "~", ":hover", "[a^=b]", ...) is refused with a message that names it.
// Plain values: the caller owns what it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/bstr.h"

struct AttributeTest {
  std::u16string name;  // lower case
  std::optional<std::u16string> value;
  bool operator==(const AttributeTest&) const = default;
};

struct CompoundSelector {
  std::u16string tag;  // lower case; empty for any element
  std::vector<std::u16string> ids;
  std::vector<std::u16string> classes;
  std::vector<AttributeTest> attributes;
  bool operator==(const CompoundSelector&) const = default;
};

// Ancestors first: the last compound is the element the selector keeps.
struct KeptSelector {
  std::vector<CompoundSelector> chain;
  bool operator==(const KeptSelector&) const = default;
};

namespace kept_selectors_detail {

inline bool IsNameByte(char c) {
  return IsAsciiAlnum(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool List(std::vector<KeptSelector>& selectors, std::string& error) {
    selectors.clear();
    for (;;) {
      KeptSelector selector;
      if (!Selector(selector, error)) return false;
      selectors.push_back(std::move(selector));
      if (at_ == text_.size()) return true;
      ++at_;  // the comma Selector stopped at
    }
  }

 private:
  bool Fail(std::string& error, const std::string& what) {
    error = what + " at \"" + std::string(text_.substr(at_, 20)) + "\" (the kept selectors are tag, .class, #id, " +
            "[attr], [attr=value] and descendants of these, separated by commas)";
    return false;
  }

  void SkipBlanks() {
    while (at_ < text_.size() && IsAsciiWhitespace(text_[at_])) ++at_;
  }

  std::string Name() {
    const size_t from = at_;
    while (at_ < text_.size() && IsNameByte(text_[at_])) ++at_;
    return std::string(text_.substr(from, at_ - from));
  }

  bool Selector(KeptSelector& selector, std::string& error) {
    SkipBlanks();
    for (;;) {
      CompoundSelector compound;
      if (!Compound(compound, error)) return false;
      selector.chain.push_back(std::move(compound));
      SkipBlanks();
      if (at_ == text_.size() || text_[at_] == ',') return true;
    }
  }

  bool Compound(CompoundSelector& compound, std::string& error) {
    const size_t from = at_;
    if (at_ < text_.size() && text_[at_] == '*') {
      ++at_;
    } else {
      compound.tag = AsciiLowered(Utf8ToUtf16(Name()));
    }
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '.' || c == '#') {
        ++at_;
        const std::string name = Name();
        if (name.empty()) return Fail(error, std::string("a name must follow \"") + c + "\"");
        (c == '.' ? compound.classes : compound.ids).push_back(Utf8ToUtf16(name));
      } else if (c == '[') {
        AttributeTest test;
        if (!Attribute(test, error)) return false;
        compound.attributes.push_back(std::move(test));
      } else {
        break;
      }
    }
    if (at_ == from) {
      if (at_ == text_.size() || text_[at_] == ',') return Fail(error, "an empty selector");
      const char c = text_[at_];
      if (c == '>' || c == '+' || c == '~')
        return Fail(error, std::string("the combinator \"") + c + "\" is not supported");
      return Fail(error, std::string("\"") + c + "\" is not supported");
    }
    if (at_ < text_.size() && !IsAsciiWhitespace(text_[at_]) && text_[at_] != ',') {
      const char c = text_[at_];
      if (c == ':') return Fail(error, "pseudo-classes and pseudo-elements are not supported");
      if (c == '>' || c == '+' || c == '~')
        return Fail(error, std::string("the combinator \"") + c + "\" is not supported");
      return Fail(error, std::string("\"") + c + "\" is not supported");
    }
    return true;
  }

  bool Attribute(AttributeTest& test, std::string& error) {
    ++at_;  // '['
    SkipBlanks();
    test.name = AsciiLowered(Utf8ToUtf16(Name()));
    if (test.name.empty()) return Fail(error, "an attribute name must follow \"[\"");
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == '=') {
      ++at_;
      SkipBlanks();
      std::string value;
      if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
        const char quote = text_[at_++];
        const size_t close = text_.find(quote, at_);
        if (close == std::string_view::npos) return Fail(error, "a quoted value is not closed");
        value = std::string(text_.substr(at_, close - at_));
        at_ = close + 1;
      } else {
        value = Name();
        if (value.empty()) return Fail(error, "a value must follow \"=\"");
      }
      test.value = Utf8ToUtf16(value);
      SkipBlanks();
    } else if (at_ < text_.size() && std::string_view("~|^$*!").find(text_[at_]) != std::string_view::npos) {
      return Fail(error, "only [attr] and [attr=value] are supported, not \"" + std::string(1, text_[at_]) + "=\"");
    }
    if (at_ >= text_.size() || text_[at_] != ']') return Fail(error, "\"]\" is missing");
    ++at_;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace kept_selectors_detail

// False, with `error` saying what and where, when `text` is not such a list (an empty text is
// none either: the caller decides what no list means).
inline bool ParseKeptSelectors(std::string_view text, std::vector<KeptSelector>& selectors, std::string& error) {
  error.clear();
  return kept_selectors_detail::Parser(text).List(selectors, error);
}
