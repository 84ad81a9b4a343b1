// Character entity references in texts that quick mode sends ("&amp;", "&#233;", "&#xE9;"):
// engines keep them as they are, since the text goes back into markup.
#pragma once

#include <cstddef>
#include <string_view>

namespace engines {

// The length of the entity reference that starts at `at`, or 0 when none starts there.
size_t EntityReferenceLength(std::u16string_view text, size_t at);

}  // namespace engines
