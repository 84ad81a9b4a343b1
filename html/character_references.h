// The tokenizer's character references: what follows an '&' in data, RCDATA or an attribute
// value, read as the HTML standard reads it (named references by longest match, numeric ones
// with their replacements). Pure: works on the text it is given and keeps no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// `rest` is the text just after an '&'. Appends what the reference stands for to `out` (or the
// '&' and the characters themselves when they are no reference) and returns how many code units
// of `rest` it used; the caller moves past them.
size_t ReadCharacterReference(std::u16string_view rest, bool inAttribute, std::u16string& out);

}  // namespace html
