// The HTML standard's named character references (the 2231 names, generated into
// named_references.inc by scripts/make_named_references.py) and the longest-match lookup the
// tokenizer needs.
#pragma once

#include <string_view>

namespace html {

struct NamedReference {
  std::string_view name;  // with its trailing ';' where it has one
  char32_t first;
  char32_t second;  // 0 for the names that stand for one code point
};

// The longest name of the table that `text` starts with, or null when none does. The table is
// static: the result stays valid for the whole run.
const NamedReference* LongestNamedReference(std::u16string_view text);

}  // namespace html
