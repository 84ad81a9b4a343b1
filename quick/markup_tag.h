// Reading the start and end tags of a body's own serialization during the body pass: the tag's
// name and the few attributes the pass looks at.
//
// Positions are UTF-16 units of the markup given; nothing is kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ParsedTag {
  std::u16string name;  // lower case
  size_t nameEnd = 0;   // where the name ends in the markup
  bool end = false;
  bool selfClosing = false;
  bool hasLang = false;  // a lang or xml:lang attribute
  bool hasDir = false;
  std::optional<std::u16string> translate;
  std::optional<std::u16string> classes;
  // Every attribute by lower-case name, the first of a name only, values as the markup writes
  // them; filled only when ParseTag is asked to.
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
};

// Reads "<name attr=value ...>" or "</name>"; false for any other markup (comments, ...).
bool ParseTag(std::u16string_view markup, ParsedTag& tag, bool allAttributes = false);

// The elements that the serializer writes without an end tag.
bool IsVoidElement(std::u16string_view name);
