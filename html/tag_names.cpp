#include "html/tag_names.h"

#include <algorithm>
#include <array>
#include <utility>

namespace html {

namespace {

constexpr std::string_view kNames[] = {
    "",
#define ORV_HTML_TAG_TEXT(id, text) text,
    ORV_HTML_TAG_LIST(ORV_HTML_TAG_TEXT)
#undef ORV_HTML_TAG_TEXT
};

using Entry = std::pair<std::string_view, Tag>;
constexpr size_t kCount = static_cast<size_t>(Tag::Count) - 1;

// The names sorted, for a binary search.
const std::array<Entry, kCount>& SortedNames() {
  static const std::array<Entry, kCount> sorted = [] {
    std::array<Entry, kCount> entries{};
    for (size_t i = 0; i < kCount; ++i) entries[i] = {kNames[i + 1], static_cast<Tag>(i + 1)};
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return sorted;
}

}  // namespace

Tag TagOf(std::string_view name) {
  if (name.empty() || name.size() > 15) return Tag::Other;
  const auto& sorted = SortedNames();
  auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                [](const Entry& entry, std::string_view key) { return entry.first < key; });
  return found != sorted.end() && found->first == name ? found->second : Tag::Other;
}

std::string_view TagName(Tag tag) { return kNames[static_cast<size_t>(tag)]; }

}  // namespace html
