// Moving a translation memory between stores: `orvhtml memory copy FROM TO` (an SQLite file
// into PostgreSQL, or back) and `memory merge FROM TO` (shards that ran apart, each with a memory
// of its own, folded into one).
//
//   engines::TransferCounts counts;
//   if (!engines::TransferMemory(*from, *to, engines::Transfer::Merge, counts, error)) fail(error);
//
// Both write every entry of FROM into TO in one transaction, with their unknown words, and then
// the uses of FROM's pages (which replace TO's uses of those pages by the same engines, as a
// later run of the page does). A copy gives each entry as it is (TO must hold none); a merge
// follows the rule of a later run: a reviewed entry wins, and an engine's answer never replaces
// a reviewed one.
#pragma once

#include <cstdint>
#include <string>

#include "engines/translation_memory.h"

namespace engines {

enum class Transfer { Copy, Merge };

struct TransferCounts {
  int64_t entries = 0;
  int64_t uses = 0;
};

bool TransferMemory(TranslationMemory& from, TranslationMemory& to, Transfer kind, TransferCounts& counts,
                    std::string& error);

}  // namespace engines
