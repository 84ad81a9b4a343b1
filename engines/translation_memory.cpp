/*
 * Translates between the callers' keys, answers and uses and the flat text rows of a MemoryStore,
 * and buffers what a run adds until Flush writes it. Lookups try the buffered answers before the
 * store, while calls that read or change stored entries flush first, so that they work on what the
 * run has added too. One mutex guards the buffers and the store calls made here; it is recursive
 * because those calls run Flush with the lock already held.
 */
#include "engines/translation_memory.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "engines/memory_location.h"
#include "engines/memory_postgres_store.h"
#include "engines/memory_sqlite_store.h"
#include "platform/folders.h"

namespace engines {
namespace {

// Builds the key of `pending_`, which never reaches the store. The text goes last as raw UTF-16
// bytes, so it may hold any character, even the separator, without being taken for another field.
// A plain "hi" for engine "e" becomes e, 0x1f, 0, 0x1f and four bytes of text.
std::string KeyText(const MemoryKey& key) {
  std::string text = key.engine;
  text += '\x1f';
  text += key.formatted ? '1' : '0';
  text += RunsText(key.runs);
  text += '\x1f';
  text.append(reinterpret_cast<const char*>(key.text.data()), key.text.size() * sizeof(char16_t));
  return text;
}

// A separator, line break or tab inside an item becomes a space, so that SplitLines cannot cut the
// item in two: "a\tb" and "c" joined with a tab give "a b\tc".
std::string JoinLines(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    for (char c : item) text += c == separator || c == '\n' || c == '\t' ? ' ' : c;
  }
  return text;
}

// Empty text gives no items rather than one empty item. Elsewhere empty pieces are kept: "a\t\tb"
// gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text, char separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  for (size_t begin = 0;;) {
    size_t end = text.find(separator, begin);
    items.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return items;
    begin = end + 1;
  }
}

StoredKey Stored(const MemoryKey& key) { return {key.engine, key.formatted, key.text, RunsText(key.runs)}; }

// Unknown words are joined by line breaks here and split by them in ForEach; the two must stay
// alike.
StoredEntry Stored(const MemoryEntry& entry) {
  return {Stored(entry.key),
          entry.answer.text,
          RunsText(entry.answer.runs),
          entry.answer.reviewed,
          JoinLines(entry.unknown, '\n'),
          entry.id};
}

// The tab must match the one Flush joins the marks with. The entry's id has no place in a
// MemoryUse, so ForEachUse hands it over separately.
MemoryUse Use(const StoredUse& stored) {
  return {stored.page, stored.place, stored.element, SplitLines(stored.marks, '\t')};
}

}  // namespace

// Two runs might read "0,11,0,0,-1,1;4,3,1,0,0,0". The order of the values is the order
// ParseRunsText reads them back in, so changing it would misread the rows already stored.
std::string RunsText(const std::vector<RunValues>& runs) {
  std::string text;
  for (const RunValues& run : runs) {
    if (!text.empty()) text += ';';
    const LONG values[] = {run.start, run.length, run.style, run.index, run.parent, run.childCount};
    for (size_t k = 0; k < 6; ++k) {
      if (k > 0) text += ',';
      text += std::to_string(values[k]);
    }
  }
  return text;
}

// Reads strictly: a space, a missing value, a number too large for LONG or a trailing ";" gives
// false. `runs` then still holds the runs read before the bad one, so a caller must not use it
// after false.
bool ParseRunsText(const std::string& text, std::vector<RunValues>& runs) {
  runs.clear();
  if (text.empty()) return true;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    LONG values[6];
    for (int k = 0; k < 6; ++k) {
      auto [next, problem] = std::from_chars(at, end, values[k]);
      if (problem != std::errc()) return false;
      at = next;
      if (k < 5) {
        if (at == end || *at != ',') return false;
        ++at;
      }
    }
    runs.push_back({values[0], values[1], values[2], values[3], values[4], values[5]});
    if (at == end) return true;
    if (*at != ';') return false;
    ++at;
  }
}

// `runStart_` is read from `store_`, which works because the header declares `store_` first. The
// store must not be null.
TranslationMemory::TranslationMemory(std::unique_ptr<MemoryStore> store)
    : store_(std::move(store)), runStart_(store_->OpenMark()) {}

std::unique_ptr<TranslationMemory> TranslationMemory::OverStore(std::unique_ptr<MemoryStore> store) {
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<TranslationMemory>(new TranslationMemory(std::move(store)));
}

std::unique_ptr<TranslationMemory> TranslationMemory::OpenFile(const std::string& path, std::string& error) {
  // SQLite creates a missing file but not the folders above it.
  if (!orv::MakeParentFolders(path)) {
    error = "cannot make the folder of the translation memory " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto store = OpenSqliteStore(path, error);
  return store ? OverStore(std::move(store)) : nullptr;
}

std::unique_ptr<TranslationMemory> TranslationMemory::OpenInMemory(std::string& error) {
  // SQLite's own name for a database without a file, gone when its connection closes.
  auto store = OpenSqliteStore(":memory:", error);
  return store ? OverStore(std::move(store)) : nullptr;
}

std::unique_ptr<TranslationMemory> TranslationMemory::Open(const std::string& location, std::string& error) {
  if (!IsDatabaseAddress(location)) return OpenFile(location, error);
  auto store = OpenPostgresStore(location, error);
  return store ? OverStore(std::move(store)) : nullptr;
}

// A failure to write is dropped here, so a caller that must know of it has to call Flush itself
// beforehand.
TranslationMemory::~TranslationMemory() {
  std::string ignored;
  Flush(ignored);
}

namespace {

// The answer a stored entry gives for `key`: none when its runs do not read, or do not match
// the runs sent.
std::optional<MemoryAnswer> AnswerOf(StoredEntry& stored, const MemoryKey& key, int64_t runStart) {
  MemoryAnswer answer;
  // The text is moved out, so `stored` is spent after this call, even when it gives no answer.
  answer.text = std::move(stored.answer);
  answer.reviewed = stored.reviewed;
  // With a mark of 40, entry 40 is from an earlier run and entry 41 from this one.
  answer.earlierRun = stored.id <= runStart;
  // Answer runs are matched to the runs sent by position, so a different count makes the entry
  // useless; the caller then sees a miss.
  if (!ParseRunsText(stored.answerRuns, answer.runs) || answer.runs.size() != key.runs.size()) return std::nullopt;
  return answer;
}

}  // namespace

std::optional<MemoryAnswer> TranslationMemory::Find(const MemoryKey& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The check for an empty buffer spares building the key text.
  if (!pending_.empty()) {
    if (auto found = pending_.find(KeyText(key)); found != pending_.end()) return found->second.answer;
  }
  std::optional<StoredEntry> stored = store_->Find(Stored(key));
  if (!stored) return std::nullopt;
  return AnswerOf(*stored, key, runStart_);
}

// Works in stretches that end at a buffered key, which keeps the order of `keys`. With A, B, C, D
// and only C buffered, the store is asked for A and B; if it has neither, C's buffered answer is
// returned and D is never looked up. If A's entry proves unusable, the search resumes at B.
std::optional<MemoryAnswer> TranslationMemory::FindFirst(const std::vector<MemoryKey>& keys) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (size_t from = 0; from < keys.size();) {
    // Up to the first key with an answer not yet written, the store is asked for all at once.
    size_t pending = from;
    while (pending < keys.size() && (pending_.empty() || pending_.find(KeyText(keys[pending])) == pending_.end()))
      ++pending;
    std::vector<StoredKey> asked;
    for (size_t k = from; k < pending; ++k) asked.push_back(Stored(keys[k]));
    std::optional<std::pair<size_t, StoredEntry>> stored = asked.empty() ? std::nullopt : store_->FindFirst(asked);
    if (stored) {
      // The store counts from the start of `asked`, which is `from` in `keys`.
      const size_t at = from + stored->first;
      if (std::optional<MemoryAnswer> answer = AnswerOf(stored->second, keys[at], runStart_)) return answer;
      from = at + 1;  // an entry that is no answer: the keys after it are tried
      continue;
    }
    if (pending < keys.size()) return pending_.find(KeyText(keys[pending]))->second.answer;
    return std::nullopt;
  }
  return std::nullopt;
}

void TranslationMemory::Remember(const MemoryKey& key, const MemoryAnswer& answer,
                                 const std::vector<std::string>& unknown) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A second answer for the same key replaces the buffered one, so each key is written once per
  // Flush.
  MemoryEntry& entry = pending_[KeyText(key)];
  entry.key = key;
  entry.answer = answer;
  entry.unknown = unknown;
  // Whatever the caller passed, this is an engine's answer; left set, the mark would let it
  // replace a reviewed one.
  entry.answer.reviewed = false;
}

// Keeps at most one buffered record per page and engine. A later one takes the place of the whole
// earlier one, even when its uses are fewer or none.
void TranslationMemory::RecordPage(MemoryPageUses uses) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (MemoryPageUses& pending : pendingPages_) {
    if (pending.page == uses.page && pending.engine == uses.engine) {
      pending = std::move(uses);
      return;
    }
  }
  pendingPages_.push_back(std::move(uses));
}

bool TranslationMemory::Flush(std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A read-only store counts as success and the buffers stay, which is how Find goes on serving
  // this run's answers.
  if ((pending_.empty() && pendingPages_.empty()) || store_->ReadOnly()) return true;
  std::vector<StoredEntry> entries;
  entries.reserve(pending_.size());
  for (const auto& [text, entry] : pending_) entries.push_back(Stored(entry));
  std::vector<const StoredEntry*> pointers;
  pointers.reserve(entries.size());
  // Pointers are taken only once `entries` is complete, as they would dangle if it grew
  // afterwards.
  for (const StoredEntry& entry : entries) pointers.push_back(&entry);
  std::vector<StoredPage> pages;
  pages.reserve(pendingPages_.size());
  for (const MemoryPageUses& page : pendingPages_) {
    StoredPage& stored = pages.emplace_back();
    stored.page = page.page;
    stored.engine = page.engine;
    // Each use travels with its key, since the entry it belongs to may be written only in this
    // same call and have no id yet.
    for (const auto& [key, use] : page.uses)
      stored.uses.push_back({Stored(key), {0, use.page, use.place, use.element, JoinLines(use.marks, '\t')}});
  }
  // The buffers are emptied only after the write succeeds, so a failed Flush can be tried again
  // with nothing lost.
  if (!store_->Write(pointers, WriteRule::KeepReviewed, pages, error)) return false;
  pending_.clear();
  pendingPages_.clear();
  return true;
}

bool TranslationMemory::Stats(MemoryStats& stats, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  stats = {};
  return store_->Stats(stats, error);
}

bool TranslationMemory::Clear(std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Buffered answers and uses go too, or the next Flush would bring them back. They are gone even
  // if the store then fails to clear.
  pending_.clear();
  pendingPages_.clear();
  return store_->Clear(error);
}

// `visit` runs with the lock held, so other threads' calls wait until the walk ends.
bool TranslationMemory::ForEach(const std::function<void(const MemoryEntry&)>& visit, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  return store_->ForEach(
      [&](const StoredEntry& stored) {
        MemoryEntry entry;
        entry.key.engine = stored.key.engine;
        entry.key.formatted = stored.key.formatted;
        entry.key.text = stored.key.source;
        entry.answer.text = stored.answer;
        entry.answer.reviewed = stored.reviewed;
        entry.unknown = SplitLines(stored.unknown, '\n');
        entry.id = stored.id;
        // An entry whose runs do not read is passed over without an error, so fewer entries may be
        // visited than Stats counts.
        if (!ParseRunsText(stored.key.sourceRuns, entry.key.runs) ||
            !ParseRunsText(stored.answerRuns, entry.answer.runs))
          return;
        visit(entry);
      },
      error);
}

bool TranslationMemory::Write(const std::vector<MemoryEntry>& entries, WriteRule rule, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Buffered answers go in first; flushed later, they would be applied on top of the entries given
  // here.
  if (!Flush(error)) return false;
  std::vector<StoredEntry> stored;
  stored.reserve(entries.size());
  for (const MemoryEntry& entry : entries) stored.push_back(Stored(entry));
  std::vector<const StoredEntry*> pointers;
  for (const StoredEntry& entry : stored) pointers.push_back(&entry);
  // In place, so that the entry keeps its id and its uses.
  return store_->Write(pointers, rule, {}, error);
}

bool TranslationMemory::Import(const std::vector<MemoryEntry>& entries, std::string& error) {
  return Write(entries, WriteRule::Replace, error);
}

bool TranslationMemory::Merge(const std::vector<MemoryEntry>& entries, std::string& error) {
  return Write(entries, WriteRule::KeepReviewed, error);
}

bool TranslationMemory::Update(const std::vector<MemoryEntry>& entries, std::string& error, int64_t* changed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  std::vector<StoredEntry> stored;
  stored.reserve(entries.size());
  for (const MemoryEntry& entry : entries) stored.push_back(Stored(entry));
  int64_t count = 0;
  if (!store_->Update(stored, count, error)) return false;
  // Set only on success; after a failure the caller's value is untouched.
  if (changed) *changed = count;
  return true;
}

bool TranslationMemory::ForEachUse(const std::function<void(int64_t entry, const MemoryUse& use)>& visit,
                                   std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  // An entry of 0 asks for the uses of all entries, as no stored entry has that id.
  return store_->ForEachUse(
      0, [&](const StoredUse& use) { visit(use.entry, Use(use)); }, error);
}

bool TranslationMemory::UsesOf(int64_t entry, std::vector<MemoryUse>& uses, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Emptied before anything can fail, so uses from an earlier call never remain.
  uses.clear();
  if (!Flush(error)) return false;
  return store_->ForEachUse(
      entry, [&](const StoredUse& use) { uses.push_back(Use(use)); }, error);
}

}  // namespace engines
