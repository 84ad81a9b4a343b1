/*
 * Reads a whole memory into RAM, writes its entries into another, then files the uses under their
 * page and engine and records those there. Entries go first because a use names its entry by key,
 * and a store leaves out a use whose key it does not hold. The counts tell what was read and
 * passed on, not what changed in the target.
 */
#include "engines/memory_transfer.h"

#include <map>
#include <unordered_map>

namespace engines {

bool TransferMemory(TranslationMemory& from, TranslationMemory& to, Transfer kind, TransferCounts& counts,
                    std::string& error) {
  counts = {};
  if (kind == Transfer::Copy) {
    MemoryStats stats;
    if (!to.Stats(stats, error)) return false;
    if (stats.entries > 0) {
      error = "translation memory " + to.Path() + " already holds " + std::to_string(stats.entries) +
              " entries: copy makes a memory again elsewhere; merge folds one into another";
      return false;
    }
  }
  std::vector<MemoryEntry> entries;
  std::unordered_map<int64_t, size_t> byId;
  if (!from.ForEach(
          [&](const MemoryEntry& entry) {
            // The index the entry is about to take: the third one read is filed under 2.
            // ForEachUse gives only this store's ids, so each use finds its key through here.
            byId[entry.id] = entries.size();
            entries.push_back(entry);
          },
          error)) {
    return false;
  }
  if (!(kind == Transfer::Copy ? to.Import(entries, error) : to.Merge(entries, error))) return false;
  counts.entries = static_cast<int64_t>(entries.size());

  // The uses, page by page and engine by engine, in the order they were read (by page and place).
  std::map<std::pair<std::string, std::string>, MemoryPageUses> pages;
  if (!from.ForEachUse(
          [&](int64_t entry, const MemoryUse& use) {
            auto found = byId.find(entry);
            if (found == byId.end()) return;  // an entry whose runs do not read is not moved
            const MemoryKey& key = entries[found->second].key;
            MemoryPageUses& page = pages[{use.page, key.engine}];
            page.page = use.page;
            page.engine = key.engine;
            page.uses.push_back({key, use});
            ++counts.uses;
          },
          error)) {
    return false;
  }
  for (auto& [name, page] : pages) to.RecordPage(std::move(page));
  return to.Flush(error);
}

}  // namespace engines
