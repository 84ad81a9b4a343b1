#include "engines/translation_memory.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/folders.h"

namespace engines {
namespace {

// Marks a database as a memory of ours, so that any other SQLite file is left alone.
constexpr int64_t kApplicationId = 0x4F52564D;  // "ORVM"
constexpr int kBusyTimeoutMilliseconds = 15000;

// Texts are kept as their UTF-16 units, so that every text comes back exactly as it went, lone
// surrogates included.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS entries("
    " engine TEXT NOT NULL, formatted INTEGER NOT NULL, source BLOB NOT NULL, source_runs TEXT NOT NULL,"
    " answer BLOB NOT NULL, answer_runs TEXT NOT NULL, reviewed INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(engine, formatted, source, source_runs));"
    // Where each entry is used: one row per page and element, in the page's order.
    "CREATE TABLE IF NOT EXISTS uses("
    " entry INTEGER NOT NULL, page TEXT NOT NULL, place INTEGER NOT NULL, element TEXT NOT NULL,"
    " marks TEXT NOT NULL, PRIMARY KEY(entry, page, element)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS uses_by_page ON uses(page, place);";

// Added after the first files were made: the unknown words of an answer, one per line.
const char kUnknownColumn[] = "ALTER TABLE entries ADD COLUMN unknown TEXT NOT NULL DEFAULT ''";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return code_ == SQLITE_OK; }
  Statement& Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, const std::u16string& units) {
    // An empty blob must still be a blob, not NULL.
    static const char kNothing = 0;
    const void* data = units.empty() ? static_cast<const void*>(&kNothing) : units.data();
    sqlite3_bind_blob(statement_, index, data, static_cast<int>(units.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  int Step() { return sqlite3_step(statement_); }
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement_, column))
                : std::string();
  }
  std::u16string Units(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    size_t bytes = static_cast<size_t>(sqlite3_column_bytes(statement_, column));
    std::u16string units(bytes / sizeof(char16_t), u'\0');
    if (data && !units.empty()) std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    return units;
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int code_ = SQLITE_OK;
};

// Leaves a kept statement reset, its bindings cleared, so that it holds no read of the file
// between uses.
struct ResetOnExit {
  Statement& statement;
  ~ResetOnExit() { statement.Reset(); }
};

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

int64_t QueryNumber(sqlite3* db, const char* sql, bool& ok) {
  Statement statement(db, sql);
  ok = statement.Prepared() && statement.Step() == SQLITE_ROW;
  return ok ? statement.Int(0) : 0;
}

std::string KeyText(const MemoryKey& key) {
  std::string text = key.engine;
  text += '\x1f';
  text += key.formatted ? '1' : '0';
  text += RunsText(key.runs);
  text += '\x1f';
  text.append(reinterpret_cast<const char*>(key.text.data()), key.text.size() * sizeof(char16_t));
  return text;
}

// Upsert of one entry; ?7 says whether it was reviewed. A machine answer never replaces a
// reviewed one; a reviewed answer replaces anything.
const char kUpsert[] =
    "INSERT INTO entries(engine, formatted, source, source_runs, answer, answer_runs, reviewed, unknown)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
    " ON CONFLICT(engine, formatted, source, source_runs) DO UPDATE SET"
    " answer = excluded.answer, answer_runs = excluded.answer_runs, reviewed = excluded.reviewed,"
    " unknown = excluded.unknown"
    " WHERE excluded.reviewed = 1 OR entries.reviewed = 0";
// The same for an import, which says what the entry is now, reviewed or not.
const char kReplace[] =
    "INSERT INTO entries(engine, formatted, source, source_runs, answer, answer_runs, reviewed, unknown)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
    " ON CONFLICT(engine, formatted, source, source_runs) DO UPDATE SET"
    " answer = excluded.answer, answer_runs = excluded.answer_runs, reviewed = excluded.reviewed,"
    " unknown = excluded.unknown";

std::string JoinLines(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    for (char c : item) text += c == separator || c == '\n' || c == '\t' ? ' ' : c;
  }
  return text;
}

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

class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) { open_ = Execute(db_, "BEGIN IMMEDIATE"); }
  ~WriteTransaction() {
    if (open_) Execute(db_, "ROLLBACK");
  }
  bool Open() const { return open_; }
  bool Commit() {
    if (!open_ || !Execute(db_, "COMMIT")) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

bool WriteEntries(sqlite3* db, const std::vector<const MemoryEntry*>& entries, const char* sql = kUpsert) {
  Statement upsert(db, sql);
  if (!upsert.Prepared()) return false;
  for (const MemoryEntry* entry : entries) {
    upsert.Bind(1, entry->key.engine)
        .Bind(2, int64_t{entry->key.formatted})
        .Bind(3, entry->key.text)
        .Bind(4, RunsText(entry->key.runs))
        .Bind(5, entry->answer.text)
        .Bind(6, RunsText(entry->answer.runs))
        .Bind(7, int64_t{entry->answer.reviewed})
        .Bind(8, JoinLines(entry->unknown, '\n'));
    if (upsert.Step() != SQLITE_DONE) return false;
    upsert.Reset();
  }
  return true;
}

// Replaces the uses of each page by those recorded; a use whose key has no entry is left out.
bool WritePages(sqlite3* db, const std::vector<MemoryPageUses>& pages) {
  Statement forget(db, "DELETE FROM uses WHERE page = ?1 AND entry IN (SELECT rowid FROM entries WHERE engine = ?2)");
  Statement find(db,
                 "SELECT rowid FROM entries"
                 " WHERE engine = ?1 AND formatted = ?2 AND source = ?3 AND source_runs = ?4");
  Statement insert(db, "INSERT OR IGNORE INTO uses(entry, page, place, element, marks) VALUES(?1, ?2, ?3, ?4, ?5)");
  if (!forget.Prepared() || !find.Prepared() || !insert.Prepared()) return false;
  for (const MemoryPageUses& page : pages) {
    forget.Bind(1, page.page).Bind(2, page.engine);
    if (forget.Step() != SQLITE_DONE) return false;
    forget.Reset();
    for (const auto& [key, use] : page.uses) {
      find.Bind(1, key.engine).Bind(2, int64_t{key.formatted}).Bind(3, key.text).Bind(4, RunsText(key.runs));
      const int found = find.Step();
      const int64_t entry = found == SQLITE_ROW ? find.Int(0) : 0;
      find.Reset();
      if (found != SQLITE_ROW && found != SQLITE_DONE) return false;
      if (entry == 0) continue;
      insert.Bind(1, entry)
          .Bind(2, page.page)
          .Bind(3, use.place)
          .Bind(4, use.element)
          .Bind(5, JoinLines(use.marks, '\t'));
      if (insert.Step() != SQLITE_DONE) return false;
      insert.Reset();
    }
  }
  return true;
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
  Statement query(db, (std::string("SELECT count(*) FROM pragma_table_info('") + table + "') WHERE name = ?1").c_str());
  query.Bind(1, std::string(column));
  return query.Prepared() && query.Step() == SQLITE_ROW && query.Int(0) > 0;
}

}  // namespace

// The lookup of an answer, prepared once for the memory's connection: a run looks up every text.
struct FindStatement {
  explicit FindStatement(sqlite3* db)
      : query(db,
              "SELECT answer, answer_runs, reviewed, rowid FROM entries"
              " WHERE engine = ?1 AND formatted = ?2 AND source = ?3 AND source_runs = ?4") {}
  Statement query;
};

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

std::unique_ptr<TranslationMemory> TranslationMemory::OpenFile(const std::string& path, std::string& error) {
  std::unique_ptr<TranslationMemory> memory(new TranslationMemory());
  if (!orv::MakeParentFolders(path)) {
    error = "cannot make the folder of the translation memory " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!memory->Open(path, error)) return nullptr;
  return memory;
}

std::unique_ptr<TranslationMemory> TranslationMemory::OpenInMemory(std::string& error) {
  std::unique_ptr<TranslationMemory> memory(new TranslationMemory());
  if (!memory->Open(":memory:", error)) return nullptr;
  return memory;
}

TranslationMemory::~TranslationMemory() {
  std::string ignored;
  Flush(ignored);
  find_.reset();
  sqlite3_close_v2(db_);
}

std::string TranslationMemory::SqliteError(const char* what) const {
  return std::string("translation memory ") + path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
}

namespace {

// True when this process may not write the existing file `path`, or the medium it is on.
bool MayNotBeWritten(const std::string& path) {
  if (path == ":memory:" || access(path.c_str(), F_OK) != 0) return false;
  struct statvfs volume {};
  if (statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return true;
  return access(path.c_str(), W_OK) != 0;
}

// The file as an SQLite URI, with what a URI reads specially escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + query;
}

}  // namespace

bool TranslationMemory::OpenReadOnly(const std::string& path, std::string& error) {
  path_ = path;
  readOnly_ = true;
  // Read-only first; a WAL file whose shared-memory file cannot be made there is read as one that
  // does not change, which a file nobody here may write does not.
  for (const char* query : {"?mode=ro", "?immutable=1"}) {
    find_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (sqlite3_open_v2(FileUri(path, query).c_str(), &db_,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      continue;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    bool ok = false;
    const int64_t applicationId = QueryNumber(db_, "PRAGMA application_id", ok);
    if (!ok) continue;
    if (applicationId != kApplicationId || !HasColumn(db_, "entries", "unknown")) {
      error = "translation memory " + path +
              ": the file holds something else, or a memory too old to be read "
              "without writing it; it was left as it is";
      return false;
    }
    runStart_ = QueryNumber(db_, "SELECT coalesce(max(rowid), 0) FROM entries", ok);
    return true;
  }
  error = SqliteError("cannot read it");
  return false;
}

bool TranslationMemory::Open(const std::string& path, std::string& error) {
  if (MayNotBeWritten(path)) return OpenReadOnly(path, error);
  path_ = path;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error = SqliteError("cannot open it");
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
  bool ok = false;
  const int64_t applicationId = QueryNumber(db_, "PRAGMA application_id", ok);
  if (!ok) {
    error = "translation memory " + path + ": the file holds something else (" + sqlite3_errmsg(db_) +
            "); it was left as it is";
    return false;
  }
  const int64_t tables = QueryNumber(db_, "SELECT count(*) FROM sqlite_master", ok);
  if (!ok) {
    error = SqliteError("cannot read it");
    return false;
  }
  if (applicationId != kApplicationId && (applicationId != 0 || tables != 0)) {
    error = "translation memory " + path + ": the file holds something else; it was left as it is";
    return false;
  }
  if (path != ":memory:" && !Execute(db_, "PRAGMA journal_mode=WAL")) {
    error = SqliteError("cannot switch it to WAL mode");
    return false;
  }
  Execute(db_, "PRAGMA synchronous=NORMAL");
  WriteTransaction setup(db_);
  std::string setId = "PRAGMA application_id=" + std::to_string(kApplicationId);
  if (!setup.Open() || !Execute(db_, kSchema) ||
      (!HasColumn(db_, "entries", "unknown") && !Execute(db_, kUnknownColumn)) || !Execute(db_, setId.c_str()) ||
      !setup.Commit()) {
    error = SqliteError("cannot set it up");
    return false;
  }
  // Entries are only added or updated in place, so rows after this one are the run's own.
  runStart_ = QueryNumber(db_, "SELECT coalesce(max(rowid), 0) FROM entries", ok);
  return true;
}

std::optional<MemoryAnswer> TranslationMemory::Find(const MemoryKey& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!pending_.empty()) {
    if (auto found = pending_.find(KeyText(key)); found != pending_.end()) return found->second.answer;
  }
  if (!find_) find_ = std::make_unique<FindStatement>(db_);
  if (!find_->query.Prepared()) return std::nullopt;
  Statement& query = find_->query;
  const ResetOnExit reset{query};
  query.Bind(1, key.engine).Bind(2, int64_t{key.formatted}).Bind(3, key.text).Bind(4, RunsText(key.runs));
  if (query.Step() != SQLITE_ROW) return std::nullopt;
  MemoryAnswer answer;
  answer.text = query.Units(0);
  answer.reviewed = query.Int(2) != 0;
  answer.earlierRun = query.Int(3) <= runStart_;
  // An entry whose runs do not read, or do not match the runs sent, is not an answer.
  if (!ParseRunsText(query.Text(1), answer.runs) || answer.runs.size() != key.runs.size()) return std::nullopt;
  return answer;
}

void TranslationMemory::Remember(const MemoryKey& key, const MemoryAnswer& answer,
                                 const std::vector<std::string>& unknown) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  MemoryEntry& entry = pending_[KeyText(key)];
  entry.key = key;
  entry.answer = answer;
  entry.unknown = unknown;
  entry.answer.reviewed = false;
}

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
  if ((pending_.empty() && pendingPages_.empty()) || !db_ || readOnly_) return true;
  std::vector<const MemoryEntry*> entries;
  entries.reserve(pending_.size());
  for (const auto& [text, entry] : pending_) entries.push_back(&entry);
  WriteTransaction transaction(db_);
  if (!transaction.Open() || !WriteEntries(db_, entries) || !WritePages(db_, pendingPages_) || !transaction.Commit()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  pending_.clear();
  pendingPages_.clear();
  return true;
}

bool TranslationMemory::Stats(MemoryStats& stats, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  stats = {};
  Statement query(db_, "SELECT engine, count(*), sum(reviewed) FROM entries GROUP BY engine ORDER BY engine");
  if (!query.Prepared()) {
    error = SqliteError("cannot read it");
    return false;
  }
  int code;
  while ((code = query.Step()) == SQLITE_ROW) {
    stats.perEngine.push_back({query.Text(0), query.Int(1)});
    stats.entries += query.Int(1);
    stats.reviewed += query.Int(2);
  }
  if (code != SQLITE_DONE) {
    error = SqliteError("cannot read it");
    return false;
  }
  return true;
}

bool TranslationMemory::Clear(std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  pending_.clear();
  pendingPages_.clear();
  WriteTransaction transaction(db_);
  if (!transaction.Open() || !Execute(db_, "DELETE FROM entries") || !Execute(db_, "DELETE FROM uses") ||
      !transaction.Commit()) {
    error = SqliteError("cannot clear it");
    return false;
  }
  Execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  return true;
}

bool TranslationMemory::ForEach(const std::function<void(const MemoryEntry&)>& visit, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  Statement query(db_,
                  "SELECT engine, formatted, source, source_runs, answer, answer_runs, reviewed, unknown, rowid"
                  " FROM entries ORDER BY engine, source, formatted, source_runs");
  if (!query.Prepared()) {
    error = SqliteError("cannot read it");
    return false;
  }
  int code;
  while ((code = query.Step()) == SQLITE_ROW) {
    MemoryEntry entry;
    entry.key.engine = query.Text(0);
    entry.key.formatted = query.Int(1) != 0;
    entry.key.text = query.Units(2);
    entry.answer.text = query.Units(4);
    entry.answer.reviewed = query.Int(6) != 0;
    entry.unknown = SplitLines(query.Text(7), '\n');
    entry.id = query.Int(8);
    if (!ParseRunsText(query.Text(3), entry.key.runs) || !ParseRunsText(query.Text(5), entry.answer.runs)) continue;
    visit(entry);
  }
  if (code != SQLITE_DONE) {
    error = SqliteError("cannot read it");
    return false;
  }
  return true;
}

bool TranslationMemory::Import(const std::vector<MemoryEntry>& entries, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  std::vector<const MemoryEntry*> pointers;
  for (const MemoryEntry& entry : entries) pointers.push_back(&entry);
  // In place, so that the entry keeps its id and its uses.
  WriteTransaction transaction(db_);
  if (!transaction.Open() || !WriteEntries(db_, pointers, kReplace) || !transaction.Commit()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  return true;
}

bool TranslationMemory::Update(const std::vector<MemoryEntry>& entries, std::string& error, int64_t* changed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  int64_t count = 0;
  WriteTransaction transaction(db_);
  Statement update(db_, "UPDATE entries SET answer = ?1, answer_runs = ?2, reviewed = ?3 WHERE rowid = ?4");
  if (!transaction.Open() || !update.Prepared()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  for (const MemoryEntry& entry : entries) {
    update.Bind(1, entry.answer.text)
        .Bind(2, RunsText(entry.answer.runs))
        .Bind(3, int64_t{entry.answer.reviewed})
        .Bind(4, entry.id);
    if (update.Step() != SQLITE_DONE) {
      error = SqliteError("cannot write to it");
      return false;
    }
    count += sqlite3_changes(db_);
    update.Reset();
  }
  if (!transaction.Commit()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  if (changed) *changed = count;
  return true;
}

namespace {

bool ReadUses(sqlite3* db, const char* sql, int64_t entry,
              const std::function<void(int64_t entry, const MemoryUse& use)>& visit) {
  Statement query(db, sql);
  if (!query.Prepared()) return false;
  if (entry != 0) query.Bind(1, entry);
  int code;
  while ((code = query.Step()) == SQLITE_ROW) {
    MemoryUse use;
    use.page = query.Text(1);
    use.place = query.Int(2);
    use.element = query.Text(3);
    use.marks = SplitLines(query.Text(4), '\t');
    visit(query.Int(0), use);
  }
  return code == SQLITE_DONE;
}

}  // namespace

bool TranslationMemory::ForEachUse(const std::function<void(int64_t entry, const MemoryUse& use)>& visit,
                                   std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!Flush(error)) return false;
  if (!ReadUses(db_, "SELECT entry, page, place, element, marks FROM uses ORDER BY page, place, element", 0, visit)) {
    error = SqliteError("cannot read it");
    return false;
  }
  return true;
}

bool TranslationMemory::UsesOf(int64_t entry, std::vector<MemoryUse>& uses, std::string& error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  uses.clear();
  if (!Flush(error)) return false;
  if (!ReadUses(db_, "SELECT entry, page, place, element, marks FROM uses WHERE entry = ?1 ORDER BY page, place", entry,
                [&](int64_t, const MemoryUse& use) { uses.push_back(use); })) {
    error = SqliteError("cannot read it");
    return false;
  }
  return true;
}

}  // namespace engines
