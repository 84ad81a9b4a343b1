/*
 * Turns element names into Tag numbers through a hash table filled on first use, and numbers back
 * into names by array index.
 */
#include "html/tag_names.h"

#include <array>
#include <cstdint>

namespace html {

namespace {

// The empty name takes index 0 for Tag::Other, so each later index equals its enum value.
constexpr std::string_view kNames[] = {"",
#define ORV_HTML_TAG_TEXT(id, text) text,
                                       ORV_HTML_TAG_LIST(ORV_HTML_TAG_TEXT)
#undef ORV_HTML_TAG_TEXT
};

// An open-addressing table of the names, for a lookup per tag that costs one hash and,
// usually, one comparison.
constexpr size_t kSlots = 512;
// Over half the slots stay empty, so probing for an unlisted name meets Tag::Other and stops.
static_assert(kSlots > 2 * static_cast<size_t>(Tag::Count));

uint32_t Hash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

const std::array<Tag, kSlots>& Slots() {
  static const std::array<Tag, kSlots> slots = [] {
    std::array<Tag, kSlots> table{};
    for (size_t i = 1; i < static_cast<size_t>(Tag::Count); ++i) {
      size_t slot = Hash(kNames[i]) % kSlots;
      while (table[slot] != Tag::Other) slot = (slot + 1) % kSlots;
      table[slot] = static_cast<Tag>(i);
    }
    return table;
  }();
  return slots;
}

}  // namespace

Tag TagOf(std::string_view name) {
  // The longest listed name, "selectedcontent", has 15 characters; a longer addition needs a
  // higher limit to be found.
  if (name.empty() || name.size() > 15) return Tag::Other;
  const auto& slots = Slots();
  for (size_t slot = Hash(name) % kSlots;; slot = (slot + 1) % kSlots) {
    const Tag tag = slots[slot];
    if (tag == Tag::Other) return Tag::Other;
    if (kNames[static_cast<size_t>(tag)] == name) return tag;
  }
}

std::string_view TagName(Tag tag) { return kNames[static_cast<size_t>(tag)]; }

}  // namespace html
