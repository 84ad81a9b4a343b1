#include "html/named_references.h"

#include <algorithm>
#include <iterator>

namespace html {
namespace {

constexpr NamedReference kNamedReferences[] = {
#include "html/named_references.inc"
};

}  // namespace

// The rows that share the characters matched so far form one range of the sorted table; each
// further character narrows it by two binary searches. Among the rows of a range, the one whose
// name ends there (if any) sorts first.
const NamedReference* LongestNamedReference(std::u16string_view text) {
  const NamedReference* low = std::begin(kNamedReferences);
  const NamedReference* high = std::end(kNamedReferences);
  const NamedReference* longest = nullptr;
  for (size_t depth = 0;; ++depth) {
    if (low != high && low->name.size() == depth) longest = low++;
    if (low == high || depth == text.size() || text[depth] > 0x7F) break;
    const char wanted = static_cast<char>(text[depth]);
    low =
        std::lower_bound(low, high, wanted, [depth](const NamedReference& row, char c) { return row.name[depth] < c; });
    high =
        std::upper_bound(low, high, wanted, [depth](char c, const NamedReference& row) { return c < row.name[depth]; });
  }
  return longest;
}

}  // namespace html
