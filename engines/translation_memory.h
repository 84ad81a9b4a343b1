// TranslationMemory: the answers an engine gave, kept in an SQLite file or a PostgreSQL database
// (its store, memory_store.h) so that a text already translated never goes to the engine again,
// in this run or a later one, on this machine or another sharing the database.
//
//   std::string error;
//   auto memory = engines::TranslationMemory::OpenFile("/home/u/.cache/orvhtmlparser/memory.db", error);
//   // or TranslationMemory::Open("postgresql://orv@db.example/memory", error)
//   engines::MemoryKey key{"apertium:eng-spa", false, u"the red car", {}};
//   if (auto answer = memory->Find(key)) use(answer->text);
//   else memory->Remember(key, {u"el coche rojo", {}});
//   memory->Flush(error);
//
// An entry is keyed by the engine (a string naming it with everything that changes its answers),
// whether the text went as a plain or a formatted text, the text, and for a formatted text all
// six values of every run sent. It holds the answer's text and runs, and whether a person
// reviewed it: a reviewed answer is never replaced by an engine's.
//
// The memory also keeps where each text is used (a use: the page, the element, the order in the
// page, and what each run stands for there), so that a reviewer sees where an entry stands and
// on how many pages. A page's uses are replaced as a whole each time the page is translated
// (RecordPage), and written with the answers at the next Flush. An entry is named by its id (the
// row's id in the file), which stays the same as long as the entry is kept; an import changes
// the answer, never the id.
//
// Several processes may share one store: new answers are buffered and written in one
// transaction per Flush (and at destruction), and every statement binds its values. A store
// that holds anything but a memory is refused, never altered. The rules of the memory live
// here, so that every store follows them alike. One object may be used from several threads (a
// prefetch asks it from its own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engines/memory_store.h"
#include "engines/run_list.h"

namespace engines {

struct MemoryKey {
  std::string engine;
  bool formatted = false;
  std::u16string text;
  std::vector<RunValues> runs;  // empty for a plain text
};

struct MemoryAnswer {
  std::u16string text;
  std::vector<RunValues> runs;
  bool reviewed = false;
  bool earlierRun = false;  // found: kept before the run began (see SetRunStart), not by this run
};

struct MemoryEntry {
  // A constructor rather than an aggregate, so that {key, answer} still names an entry.
  MemoryEntry(MemoryKey key = {}, MemoryAnswer answer = {}, std::vector<std::string> unknown = {}, int64_t id = 0)
      : key(std::move(key)), answer(std::move(answer)), unknown(std::move(unknown)), id(id) {}
  MemoryKey key;
  MemoryAnswer answer;
  // The words the engine did not know in the text, as it gave them (UTF-8, each once).
  std::vector<std::string> unknown;
  int64_t id = 0;  // 0 for an entry not (yet) in the file
};

// One place where an entry's text is used.
struct MemoryUse {
  std::string page;     // the page, as its path relative to the site's root ("help/intro.html")
  int64_t place = 0;    // the order of the text in the page: uses of a page sort by it
  std::string element;  // a short path of the element ("body/div[2]/p[3]", "img[1]@alt"); "" when unknown
  // What runs 1.. of the text stand for on this page, one item per run ("link to /x", "bold",
  // "kept"); empty for a plain text or when unknown.
  std::vector<std::string> marks;
};

// The uses of a page by one engine, in its order.
struct MemoryPageUses {
  std::string page;
  std::string engine;                                 // the key of the engine whose entries the uses are of
  std::vector<std::pair<MemoryKey, MemoryUse>> uses;  // each use's page is `page`
};

struct MemoryStats {
  int64_t entries = 0;
  int64_t reviewed = 0;
  std::vector<std::pair<std::string, int64_t>> perEngine;  // engine, entries; by engine
};

class TranslationMemory {
 public:
  // Opens (or creates, with its folders) the memory file; null with a message when it cannot
  // be used.
  static std::unique_ptr<TranslationMemory> OpenFile(const std::string& path, std::string& error);
  // A memory that lives only as long as the object.
  static std::unique_ptr<TranslationMemory> OpenInMemory(std::string& error);
  // The memory at `location`: a PostgreSQL database for a postgresql:// (or postgres://)
  // address (memory_location.h), else the file OpenFile opens.
  static std::unique_ptr<TranslationMemory> Open(const std::string& location, std::string& error);
  // A memory over a store already opened.
  static std::unique_ptr<TranslationMemory> OverStore(std::unique_ptr<MemoryStore> store);
  ~TranslationMemory();
  TranslationMemory(const TranslationMemory&) = delete;
  TranslationMemory& operator=(const TranslationMemory&) = delete;

  std::optional<MemoryAnswer> Find(const MemoryKey& key);
  // The answer for the first of `keys` the memory holds, as Find would give it trying each in
  // turn (a database memory asks for them all in one round trip).
  std::optional<MemoryAnswer> FindFirst(const std::vector<MemoryKey>& keys);
  // Keeps an engine's answer (written at the next Flush). An answer a person reviewed stays.
  // `unknown`: the words the engine did not know, kept with the answer.
  void Remember(const MemoryKey& key, const MemoryAnswer& answer, const std::vector<std::string>& unknown = {});
  // Writes the buffered answers in one transaction; false with a message (they stay buffered).
  bool Flush(std::string& error);

  // Replaces, at the next Flush, every use of `uses.page` by the entries of `uses.engine` with
  // `uses.uses` (another engine's uses of the page stay). A use whose key names no entry is left
  // out.
  void RecordPage(MemoryPageUses uses);

  bool Stats(MemoryStats& stats, std::string& error);
  bool Clear(std::string& error);
  // Calls `visit` for every entry, ordered by engine and text.
  bool ForEach(const std::function<void(const MemoryEntry&)>& visit, std::string& error);
  // Calls `visit` for every use, ordered by page and place; `entry` is the entry's id.
  bool ForEachUse(const std::function<void(int64_t entry, const MemoryUse& use)>& visit, std::string& error);
  // The uses of one entry, by page and place.
  bool UsesOf(int64_t entry, std::vector<MemoryUse>& uses, std::string& error);
  // Writes entries as they are given (reviewed or not), replacing what the memory held for their
  // keys (answer, runs, reviewed, unknown words), in one transaction; an entry that is new is added.
  bool Import(const std::vector<MemoryEntry>& entries, std::string& error);
  // Writes entries by the rule of an engine's answers, keeping their reviewed mark: a reviewed
  // entry replaces what the memory held, an unreviewed one does not replace a reviewed one.
  bool Merge(const std::vector<MemoryEntry>& entries, std::string& error);
  // Sets the answers of entries named by id (answer text, runs, reviewed), in one transaction;
  // an id that names no entry changes nothing. `changed` (when given) counts the entries changed.
  bool Update(const std::vector<MemoryEntry>& entries, std::string& error, int64_t* changed = nullptr);

  // How messages name the memory: the file, or the database's address without its password.
  const std::string& Path() const { return store_->Name(); }
  // A memory file that this process may not write (a read-only file, folder or medium) is read
  // as it is: its answers are served, and what a run adds is kept for the run alone.
  bool ReadOnly() const { return store_->ReadOnly(); }
  // Where this run's entries begin: every entry written after the mark is this run's. The mark
  // is taken when the file is opened; a run of several processes gives each the mark of its
  // start, so that an answer one of them kept counts as the run's own in the others.
  int64_t RunStart() const { return runStart_; }
  void SetRunStart(int64_t mark) { runStart_ = mark; }

 private:
  explicit TranslationMemory(std::unique_ptr<MemoryStore> store);
  bool Write(const std::vector<MemoryEntry>& entries, WriteRule rule, std::string& error);

  std::recursive_mutex mutex_;
  std::unique_ptr<MemoryStore> store_;
  // Answers not yet written, by their key's text form, so that Find sees them too.
  std::unordered_map<std::string, MemoryEntry> pending_;
  int64_t runStart_ = 0;  // the store's last entry when the run began
  std::vector<MemoryPageUses> pendingPages_;
};

// The runs' text form kept in the file: "start,length,style,index,parent,childCount" per run,
// joined with ";". ParseRunsText gives false for text that is not such a list.
std::string RunsText(const std::vector<RunValues>& runs);
bool ParseRunsText(const std::string& text, std::vector<RunValues>& runs);

}  // namespace engines
