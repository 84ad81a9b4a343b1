/*
 * Keeps translated texts and the places they are used in one SQLite file that several processes
 * may share. OpenSqliteStore makes a SqliteStore, whose Open checks that the file is a memory or
 * still empty, switches it to WAL and sets up the tables, or falls back to OpenReadOnly where
 * writing is not possible. After that, writes run inside a WriteTransaction that takes the write
 * lock at its start, and reads step through a Statement. An entry is found by its key, but its
 * rowid is what `uses` rows, Update and the opening mark refer to, so existing rows have to keep
 * their rowids.
 */
#include "engines/memory_sqlite_store.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engines/translation_memory.h"

namespace engines {
namespace {

// Marks a database as a memory of ours, so that any other SQLite file is left alone.
constexpr int64_t kApplicationId = 0x4F52564D;  // "ORVM"
// Used twice: as SQLite's own wait for a lock, and as the limit of the retry loop around the
// switch to WAL in Open.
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

// Find reads these columns by number, so their order matters. The rowid, column 3, becomes the
// entry's id, which Update and ForEachUse take.
const char kFind[] =
    "SELECT answer, answer_runs, reviewed, rowid FROM entries"
    " WHERE engine = ?1 AND formatted = ?2 AND source = ?3 AND source_runs = ?4";

// Owns one prepared statement. Parameters count from 1 and result columns from 0, as in SQLite. A
// statement that has been stepped must be Reset before it is bound again, since SQLite refuses
// bindings on one still under way.
class Statement {
 public:
  // Compiles the first statement in `sql` and no more; text holding several, such as kSchema, goes
  // through Execute. On failure statement_ stays null, which sqlite3_finalize accepts, so callers
  // need just test Prepared.
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return code_ == SQLITE_OK; }
  Statement& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be passed, as
    // HasColumn does.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, const std::u16string& units) {
    // An empty blob must still be a blob, not NULL.
    static const char kNothing = 0;
    const void* data = units.empty() ? static_cast<const void*>(&kNothing) : units.data();
    // The length is in bytes: three units bind as 6.
    sqlite3_bind_blob(statement_, index, data, static_cast<int>(units.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  // Fills ?1 to ?4. kFind, kUpsert, kReplace and the lookup in WritePages number the key's four
  // parts alike, so a change to the key has to be made in all of them.
  Statement& Bind(const StoredKey& key) {
    return Bind(1, key.engine).Bind(2, int64_t{key.formatted}).Bind(3, key.source).Bind(4, key.sourceRuns);
  }
  int Step() { return sqlite3_step(statement_); }
  // The result of sqlite3_reset is ignored because it repeats the error of the last Step, which
  // callers have already checked. Cleared parameters read as NULL until bound again.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    // The text is fetched before its size, so that sqlite3_column_bytes counts the bytes of this
    // UTF-8 form. A NULL column comes back as an empty string.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement_, column))
                : std::string();
  }
  std::u16string Units(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    size_t bytes = static_cast<size_t>(sqlite3_column_bytes(statement_, column));
    // Whole units are taken and an odd last byte is dropped: 7 bytes give 3 units. The bytes are
    // copied instead of read in place because SQLite's pointer need not be aligned for char16_t,
    // and it is null for an empty blob.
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

// Gives the first column of the first row. A failure also returns 0, so `ok` is what tells it from
// a real 0.
int64_t QueryNumber(sqlite3* db, const char* sql, bool& ok) {
  Statement statement(db, sql);
  ok = statement.Prepared() && statement.Step() == SQLITE_ROW;
  return ok ? statement.Int(0) : 0;
}

// Holds the write lock from construction until Commit succeeds or the object goes away. BEGIN
// IMMEDIATE puts the wait for another writer here, before any work is done, instead of at the
// first write. Callers check Open before writing, and leaving early by any return rolls everything
// back. SQLite does not nest transactions, so one must end before the next begins.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) { open_ = Execute(db_, "BEGIN IMMEDIATE"); }
  ~WriteTransaction() {
    if (open_) Execute(db_, "ROLLBACK");
  }
  bool Open() const { return open_; }
  bool Commit() {
    // A failed COMMIT leaves open_ set, so that the destructor still rolls back.
    if (!open_ || !Execute(db_, "COMMIT")) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

// Runs inside the caller's transaction and stops at the first failure, leaving the rollback to the
// caller. Both statements passed here update an existing row in place, which keeps its rowid;
// INSERT OR REPLACE would give it a new one and cut its `uses` rows loose.
bool WriteEntries(sqlite3* db, const std::vector<const StoredEntry*>& entries, const char* sql) {
  Statement upsert(db, sql);
  if (!upsert.Prepared()) return false;
  for (const StoredEntry* entry : entries) {
    upsert.Bind(entry->key)
        .Bind(5, entry->answer)
        .Bind(6, entry->answerRuns)
        .Bind(7, int64_t{entry->reviewed})
        .Bind(8, entry->unknown);
    // An upsert held back by its WHERE also ends in SQLITE_DONE. With a stored reviewed = 1 and an
    // incoming 0, the test is 0 = 1 OR 1 = 0, so the row stays as it was and the batch goes on.
    if (upsert.Step() != SQLITE_DONE) return false;
    upsert.Reset();
  }
  return true;
}

// Replaces the recorded uses of the given pages, inside the caller's transaction. The entries must
// already be in the table, because uses are stored by rowid and looked up here by key.
bool WritePages(sqlite3* db, const std::vector<StoredPage>& pages) {
  // Limited to one engine's entries, so that the same page's uses under another engine stay. A
  // page given without uses just loses its old ones.
  Statement forget(db, "DELETE FROM uses WHERE page = ?1 AND entry IN (SELECT rowid FROM entries WHERE engine = ?2)");
  Statement find(db,
                 "SELECT rowid FROM entries"
                 " WHERE engine = ?1 AND formatted = ?2 AND source = ?3 AND source_runs = ?4");
  // If an entry comes twice for the same page and element, the first row stays and the later one
  // is ignored.
  Statement insert(db, "INSERT OR IGNORE INTO uses(entry, page, place, element, marks) VALUES(?1, ?2, ?3, ?4, ?5)");
  if (!forget.Prepared() || !find.Prepared() || !insert.Prepared()) return false;
  for (const StoredPage& page : pages) {
    forget.Bind(1, page.page).Bind(2, page.engine);
    if (forget.Step() != SQLITE_DONE) return false;
    forget.Reset();
    for (const auto& [key, use] : page.uses) {
      find.Bind(key);
      const int found = find.Step();
      // Read before the Reset, after which the row is gone. Rowids given by SQLite start at 1, so
      // 0 can stand for "no such entry".
      const int64_t entry = found == SQLITE_ROW ? find.Int(0) : 0;
      find.Reset();
      if (found != SQLITE_ROW && found != SQLITE_DONE) return false;
      // A use whose key has no entry is left out, without failing the batch.
      if (entry == 0) continue;
      insert.Bind(1, entry).Bind(2, page.page).Bind(3, use.place).Bind(4, use.element).Bind(5, use.marks);
      if (insert.Step() != SQLITE_DONE) return false;
      insert.Reset();
    }
  }
  return true;
}

// `table` goes into the SQL as it stands, so pass a constant name; the column is bound. False also
// covers a query that failed.
bool HasColumn(sqlite3* db, const char* table, const char* column) {
  Statement query(db, (std::string("SELECT count(*) FROM pragma_table_info('") + table + "') WHERE name = ?1").c_str());
  query.Bind(1, std::string(column));
  return query.Prepared() && query.Step() == SQLITE_ROW && query.Int(0) > 0;
}

// True when this process may not write the existing file `path`, or the medium it is on.
bool MayNotBeWritten(const std::string& path) {
  // A missing file gives false, so that Open goes on to create it.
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
      // Room for the percent sign, two hex digits and the closing zero. The path a?b.db with the
      // query ?mode=ro becomes file:a%3Fb.db?mode=ro.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + query;
}

// One connection with one kept lookup statement. It is opened with SQLITE_OPEN_NOMUTEX, so SQLite
// does no locking of its own and two threads must not use a store at once.
class SqliteStore final : public MemoryStore {
 public:
  ~SqliteStore() override {
    // Finalized by hand, as members are destroyed after this body, and sqlite3_close_v2 would keep
    // the connection alive while a statement remains.
    find_.reset();
    sqlite3_close_v2(db_);
  }

  bool Open(const std::string& path, std::string& error);

  const std::string& Name() const override { return path_; }
  bool ReadOnly() const override { return readOnly_; }
  int64_t OpenMark() const override { return openMark_; }
  std::optional<StoredEntry> Find(const StoredKey& key) override;
  bool Write(const std::vector<const StoredEntry*>& entries, WriteRule rule, const std::vector<StoredPage>& pages,
             std::string& error) override;
  bool Update(const std::vector<StoredEntry>& entries, int64_t& changed, std::string& error) override;
  bool Clear(std::string& error) override;
  bool Stats(MemoryStats& stats, std::string& error) override;
  bool ForEach(const std::function<void(const StoredEntry&)>& visit, std::string& error) override;
  bool ForEachUse(int64_t entry, const std::function<void(const StoredUse&)>& visit, std::string& error) override;

 private:
  bool OpenReadOnly(const std::string& path, std::string& error);
  // sqlite3_errmsg tells of the connection's latest call, so this belongs right after the failure,
  // before a rollback or another query.
  std::string SqliteError(const char* what) const {
    return std::string("translation memory ") + path_ + ": " + what + ": " +
           (db_ ? sqlite3_errmsg(db_) : "no database");
  }

  // Owned. SQLite may hand out a handle even when opening fails, and that one is closed too.
  sqlite3* db_ = nullptr;
  // The lookup of an answer, prepared at the first Find: a run looks up every text.
  std::unique_ptr<Statement> find_;
  std::string path_;
  // The largest rowid in `entries` at opening, 0 for an empty table. With a mark of 120, an entry
  // with id 121 was added later.
  int64_t openMark_ = 0;
  bool readOnly_ = false;
};

bool SqliteStore::OpenReadOnly(const std::string& path, std::string& error) {
  path_ = path;
  readOnly_ = true;
  // Read-only first; a WAL file whose shared-memory file cannot be made there is read as one that
  // does not change, which a file nobody here may write does not.
  for (const char* query : {"?mode=ro", "?immutable=1"}) {
    // The second round starts afresh: the handle of the first, and any statement made on it, must
    // go before db_ is used again.
    find_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if (sqlite3_open_v2(FileUri(path, query).c_str(), &db_,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      continue;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    bool ok = false;
    // Opening reads nothing from the file yet, so this first query is what shows whether it can be
    // read in this way; if not, the next query string is tried.
    const int64_t applicationId = QueryNumber(db_, "PRAGMA application_id", ok);
    if (!ok) continue;
    // Stricter than Open: an unmarked or empty file is refused too, as the tables cannot be made
    // here, and so is one without the `unknown` column, which ForEach selects.
    if (applicationId != kApplicationId || !HasColumn(db_, "entries", "unknown")) {
      error = "translation memory " + path +
              ": the file holds something else, or a memory too old to be read "
              "without writing it; it was left as it is";
      return false;
    }
    openMark_ = QueryNumber(db_, "SELECT coalesce(max(rowid), 0) FROM entries", ok);
    return true;
  }
  error = SqliteError("cannot read it");
  return false;
}

bool SqliteStore::Open(const std::string& path, std::string& error) {
  if (MayNotBeWritten(path)) return OpenReadOnly(path, error);
  path_ = path;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error = SqliteError("cannot open it");
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
  bool ok = false;
  // Both read at one moment: a process making the file at the same time sets its mark and its
  // tables in one transaction, which this one sees whole or not at all.
  const bool reading = Execute(db_, "BEGIN");
  // SQLite opens a file of another kind without complaint; reading the mark is where that comes
  // out.
  const int64_t applicationId = QueryNumber(db_, "PRAGMA application_id", ok);
  if (!ok) {
    // Built before the ROLLBACK, which would replace SQLite's message.
    error = "translation memory " + path + ": the file holds something else (" + sqlite3_errmsg(db_) +
            "); it was left as it is";
    if (reading) Execute(db_, "ROLLBACK");
    return false;
  }
  const int64_t tables = QueryNumber(db_, "SELECT count(*) FROM sqlite_master", ok);
  // The read must end here, because SQLite does not change to WAL inside a transaction.
  if (reading) Execute(db_, "COMMIT");
  if (!ok) {
    error = SqliteError("cannot read it");
    return false;
  }
  // Passes a file with our mark, or a blank one with mark 0 and nothing in its schema. Mark 0 with
  // one table is refused, and so is another program's mark without tables.
  if (applicationId != kApplicationId && (applicationId != 0 || tables != 0)) {
    error = "translation memory " + path + ": the file holds something else; it was left as it is";
    return false;
  }
  // Switching to WAL needs the file alone for a moment, and waits for no busy handler: it is
  // tried again while another process holds it (one making the file at the same time).
  bool wal = path == ":memory:";
  for (int tries = 0; !wal; ++tries) {
    wal = Execute(db_, "PRAGMA journal_mode=WAL");
    // With 10 ms between tries, the limit is met at tries = 1500, about 15 s. An error other than
    // SQLITE_BUSY ends the loop at once, as waiting would not cure it.
    if (wal || sqlite3_errcode(db_) != SQLITE_BUSY || tries * 10 >= kBusyTimeoutMilliseconds) break;
    sqlite3_sleep(10);
  }
  if (!wal) {
    error = SqliteError("cannot switch it to WAL mode");
    return false;
  }
  // Belongs to the connection, not the file, so it is set at each opening, and before the
  // transaction below, inside which SQLite would refuse it.
  Execute(db_, "PRAGMA synchronous=NORMAL");
  // Processes opening the file together queue here for the write lock, and a later one finds the
  // tables and column already made. A new table also gets `unknown` through kUnknownColumn, since
  // kSchema lacks it. The mark is set in the same transaction, so no other process sees tables
  // without it.
  WriteTransaction setup(db_);
  std::string setId = "PRAGMA application_id=" + std::to_string(kApplicationId);
  if (!setup.Open() || !Execute(db_, kSchema) ||
      (!HasColumn(db_, "entries", "unknown") && !Execute(db_, kUnknownColumn)) || !Execute(db_, setId.c_str()) ||
      !setup.Commit()) {
    error = SqliteError("cannot set it up");
    return false;
  }
  // Entries are only added or updated in place, so rows after this one are the run's own.
  openMark_ = QueryNumber(db_, "SELECT coalesce(max(rowid), 0) FROM entries", ok);
  return true;
}

// Fills the answer, its runs, the reviewed flag and the id; the key and `unknown` keep their
// defaults. An empty result means either no such entry or a failed read.
std::optional<StoredEntry> SqliteStore::Find(const StoredKey& key) {
  if (!find_) find_ = std::make_unique<Statement>(db_, kFind);
  if (!find_->Prepared()) return std::nullopt;
  Statement& query = *find_;
  // Declared before the Step so that a miss, which returns early, resets the statement as well.
  const ResetOnExit reset{query};
  query.Bind(key);
  if (query.Step() != SQLITE_ROW) return std::nullopt;
  StoredEntry entry;
  entry.answer = query.Units(0);
  entry.answerRuns = query.Text(1);
  entry.reviewed = query.Int(2) != 0;
  entry.id = query.Int(3);
  return entry;
}

bool SqliteStore::Write(const std::vector<const StoredEntry*>& entries, WriteRule rule,
                        const std::vector<StoredPage>& pages, std::string& error) {
  if (!db_) return true;
  WriteTransaction transaction(db_);
  // Entries go first, so that WritePages finds the rowids of those just added. Either both parts
  // are stored or neither is.
  if (!transaction.Open() || !WriteEntries(db_, entries, rule == WriteRule::Replace ? kReplace : kUpsert) ||
      !WritePages(db_, pages) || !transaction.Commit()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  return true;
}

// Finds rows by id instead of key and sets `reviewed` as given, without the guard in kUpsert;
// `unknown` is left alone. `changed` holds good when true is returned, since a failure rolls back
// rows already counted.
bool SqliteStore::Update(const std::vector<StoredEntry>& entries, int64_t& changed, std::string& error) {
  changed = 0;
  WriteTransaction transaction(db_);
  // Declared after the transaction and so finalized before it, which means a rollback runs with no
  // statement pending.
  Statement update(db_, "UPDATE entries SET answer = ?1, answer_runs = ?2, reviewed = ?3 WHERE rowid = ?4");
  if (!transaction.Open() || !update.Prepared()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  for (const StoredEntry& entry : entries) {
    update.Bind(1, entry.answer).Bind(2, entry.answerRuns).Bind(3, int64_t{entry.reviewed}).Bind(4, entry.id);
    if (update.Step() != SQLITE_DONE) {
      error = SqliteError("cannot write to it");
      return false;
    }
    // An id that is no longer there adds 0 and is no error: three entries with one gone give 2.
    changed += sqlite3_changes(db_);
    update.Reset();
  }
  if (!transaction.Commit()) {
    error = SqliteError("cannot write to it");
    return false;
  }
  return true;
}

// Both tables go together. Nothing in the schema ties `uses` to `entries`, and SQLite hands out
// rowids from 1 again once the table is empty, so uses left behind would attach themselves to new
// entries.
bool SqliteStore::Clear(std::string& error) {
  WriteTransaction transaction(db_);
  if (!transaction.Open() || !Execute(db_, "DELETE FROM entries") || !Execute(db_, "DELETE FROM uses") ||
      !transaction.Commit()) {
    error = SqliteError("cannot clear it");
    return false;
  }
  // Moves the log into the database file and cuts it to zero length. It has to follow the commit,
  // and its result does not matter to the caller, as the rows are already gone.
  Execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  return true;
}

// Adds to what `stats` holds, so pass a fresh one. `reviewed` is stored as 0 or 1, so its sum is a
// count: engines with 30 and 12 entries, 5 and 2 of them reviewed, give 42 and 7.
bool SqliteStore::Stats(MemoryStats& stats, std::string& error) {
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

// Hands over entries one by one as they are read, so `visit` runs while the query is open, and a
// false result may come after some visits. The four sort columns make up the whole key, so the
// order is the same each time; sources sort by their stored bytes, not alphabetically.
bool SqliteStore::ForEach(const std::function<void(const StoredEntry&)>& visit, std::string& error) {
  Statement query(db_,
                  "SELECT engine, formatted, source, source_runs, answer, answer_runs, reviewed, unknown, rowid"
                  " FROM entries ORDER BY engine, source, formatted, source_runs");
  if (!query.Prepared()) {
    error = SqliteError("cannot read it");
    return false;
  }
  int code;
  while ((code = query.Step()) == SQLITE_ROW) {
    StoredEntry entry;
    entry.key.engine = query.Text(0);
    entry.key.formatted = query.Int(1) != 0;
    entry.key.source = query.Units(2);
    entry.key.sourceRuns = query.Text(3);
    entry.answer = query.Units(4);
    entry.answerRuns = query.Text(5);
    entry.reviewed = query.Int(6) != 0;
    entry.unknown = query.Text(7);
    entry.id = query.Int(8);
    visit(entry);
  }
  if (code != SQLITE_DONE) {
    error = SqliteError("cannot read it");
    return false;
  }
  return true;
}

// An entry of 0 asks for the uses of all entries, which is free to mean that as rowids start at 1.
// They then come page by page in place order, with different entries mixed.
bool SqliteStore::ForEachUse(int64_t entry, const std::function<void(const StoredUse&)>& visit, std::string& error) {
  Statement query(
      db_, entry == 0 ? "SELECT entry, page, place, element, marks FROM uses ORDER BY page, place, element"
                      : "SELECT entry, page, place, element, marks FROM uses WHERE entry = ?1 ORDER BY page, place");
  if (!query.Prepared()) {
    error = SqliteError("cannot read it");
    return false;
  }
  // The query for all uses has no ?1 to bind.
  if (entry != 0) query.Bind(1, entry);
  int code;
  while ((code = query.Step()) == SQLITE_ROW) {
    StoredUse use;
    use.entry = query.Int(0);
    use.page = query.Text(1);
    use.place = query.Int(2);
    use.element = query.Text(3);
    use.marks = query.Text(4);
    visit(use);
  }
  if (code != SQLITE_DONE) {
    error = SqliteError("cannot read it");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<MemoryStore> OpenSqliteStore(const std::string& path, std::string& error) {
  auto store = std::make_unique<SqliteStore>();
  // A store that failed to open is destroyed on this return, which closes its handle; `error`
  // already holds the reason.
  if (!store->Open(path, error)) return nullptr;
  return store;
}

}  // namespace engines
