// MemoryStore: where a translation memory keeps its entries and uses (an SQLite file, a
// PostgreSQL database), behind TranslationMemory, which holds every rule of the memory: what a
// key is, how its runs, unknown words and marks are written, that a person's answer wins, what
// a run's own entries are. A store only reads and writes rows as it is given them.
//
//   std::unique_ptr<MemoryStore> store = OpenSqliteStore(path, error);   // memory_sqlite_store.h
//   std::unique_ptr<MemoryStore> store = OpenPostgresStore(url, error);   // memory_postgres_store.h
//
// Every store binds every value (no outside text is ever part of a statement), keeps
// the same columns, and writes each batch in one transaction, so that writers sharing a store
// lose nothing and a machine answer never replaces a reviewed one, even when they race. A store
// is used from one thread at a time (TranslationMemory locks around it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engines {

struct MemoryStats;

// A key as a store keeps it: the runs in their text form (RunsText).
struct StoredKey {
  std::string engine;
  bool formatted = false;
  std::u16string source;
  std::string sourceRuns;
};

struct StoredEntry {
  StoredKey key;
  std::u16string answer;
  std::string answerRuns;
  bool reviewed = false;
  std::string unknown;  // one word a line
  int64_t id = 0;
};

struct StoredUse {
  int64_t entry = 0;
  std::string page;
  int64_t place = 0;
  std::string element;
  std::string marks;  // one mark a tab
};

// The uses of a page by one engine's entries; each use names its entry by key.
struct StoredPage {
  std::string page;
  std::string engine;
  std::vector<std::pair<StoredKey, StoredUse>> uses;
};

enum class WriteRule {
  KeepReviewed,  // an engine's answer: a reviewed entry stays as it is
  Replace,       // an import: the entry becomes what is given, reviewed or not
};

class MemoryStore {
 public:
  virtual ~MemoryStore() = default;

  // How messages name the store: a file's path, a database's address without its password.
  virtual const std::string& Name() const = 0;
  // A store this process may only read: what a run adds is kept for the run alone.
  virtual bool ReadOnly() const = 0;
  // The id of the last entry when the store was opened (0 for none).
  virtual int64_t OpenMark() const = 0;

  // The entry for `key`; nullopt when there is none or it cannot be read.
  virtual std::optional<StoredEntry> Find(const StoredKey& key) = 0;
  // The entry of the first of `keys` the store holds, and its place among them. A store that
  // pays a round trip a statement looks them all up at once.
  virtual std::optional<std::pair<size_t, StoredEntry>> FindFirst(const std::vector<StoredKey>& keys) {
    for (size_t k = 0; k < keys.size(); ++k) {
      if (std::optional<StoredEntry> found = Find(keys[k])) return std::make_pair(k, std::move(*found));
    }
    return std::nullopt;
  }
  // Writes entries (by `rule`) and then replaces the uses of each page (every use of the page by
  // entries of the page's engine; a use whose key names no entry is left out), in one
  // transaction.
  virtual bool Write(const std::vector<const StoredEntry*>& entries, WriteRule rule,
                     const std::vector<StoredPage>& pages, std::string& error) = 0;
  // Sets answer, answer runs and reviewed of the entries named by id, in one transaction.
  virtual bool Update(const std::vector<StoredEntry>& entries, int64_t& changed, std::string& error) = 0;
  virtual bool Clear(std::string& error) = 0;
  virtual bool Stats(MemoryStats& stats, std::string& error) = 0;
  // Every entry, by engine, source (its UTF-16 units as bytes), formatted and source runs.
  virtual bool ForEach(const std::function<void(const StoredEntry&)>& visit, std::string& error) = 0;
  // The uses of entry `entry` by page and place, or with 0 every use by page, place and element.
  virtual bool ForEachUse(int64_t entry, const std::function<void(const StoredUse&)>& visit, std::string& error) = 0;
};

}  // namespace engines
