// An estimate of how deep markup nests, made before the tree builder sees it: the builder's
// cost grows with the depth of its stack of open elements, so pathological nesting is refused
// early. The estimate follows end tags, void and raw text elements and the usual implied ends
// (P, LI, DT/DD, OPTION, table parts); it is linear in the text.
#pragma once

#include <string_view>

namespace html {

// The deepest nesting the markup reaches, or `limit + 1` as soon as it passes `limit`.
int EstimateNestingDepth(std::string_view utf8, int limit);

}  // namespace html
