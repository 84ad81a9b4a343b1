// Opening and guarding the registry's SQLite file, and the small SQLite helpers.
#include "platform/registry_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace orv::registry {
namespace {

// Marks a database as ours, so that some other program's SQLite file is never altered.
constexpr int64_t kApplicationId = 0x4F525652;  // "ORVR"
constexpr int64_t kSchemaVersion = 1;
constexpr int kBusyTimeoutMilliseconds = 10000;
constexpr int kWalRetryMilliseconds = 5;

const char kSchema[] =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE registry_values(key INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded));"
    "INSERT INTO keys(id, parent, name, folded) VALUES"
    " (1, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');";

std::string DefaultFile() {
  const char* variable = std::getenv("ORV_REGISTRY_FILE");
  if (variable && *variable) return variable;
  std::string base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (home && *home) {
      base = home;
    } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
      base = entry->pw_dir;
    }
    if (base.empty()) return std::string();
    base += "/.local/share";
  }
  return base + "/orvhtmlparser/registry.db";
}

int64_t PragmaNumber(sqlite3* db, const char* sql, int& code) {
  Statement statement(db, sql);
  code = statement.prepareResult();
  if (code != SQLITE_OK) return 0;
  code = statement.Step();
  if (code != SQLITE_ROW) return 0;
  code = SQLITE_OK;
  return statement.Int(0);
}

// Checks that `db` is an intact registry, or an empty database that it makes one. Never writes
// to a file that holds anything else.
LSTATUS PrepareDatabase(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  sqlite3_extended_result_codes(db, 0);
  int code = SQLITE_OK;
  const int64_t applicationId = PragmaNumber(db, "PRAGMA application_id", code);
  if (code != SQLITE_OK) return StatusFromSqlite(code, false);
  const int64_t tableCount = PragmaNumber(db, "SELECT count(*) FROM sqlite_master", code);
  if (code != SQLITE_OK) return StatusFromSqlite(code, false);
  if (applicationId != kApplicationId && (applicationId != 0 || tableCount != 0)) return ERROR_BADDB;

  {
    Statement check(db, "PRAGMA quick_check");
    if (check.prepareResult() != SQLITE_OK) return StatusFromSqlite(check.prepareResult(), false);
    code = check.Step();
    if (code != SQLITE_ROW) return StatusFromSqlite(code, false);
    if (check.Text(0) != "ok") return ERROR_BADDB;
  }

  // WAL lets readers of other processes go on while one process writes. A file that may not
  // be written stays readable in its own journal mode; writes then fail one by one.
  // Switching a fresh file to WAL needs it to itself, and SQLite answers BUSY at once, without
  // the busy handler, while another process opens the same fresh file: wait for it as the busy
  // timeout would.
  for (int waited = 0;; waited += kWalRetryMilliseconds) {
    Statement wal(db, "PRAGMA journal_mode=WAL");
    code = wal.prepareResult() == SQLITE_OK ? wal.Step() : wal.prepareResult();
    if ((code & 0xFF) != SQLITE_BUSY || waited >= kBusyTimeoutMilliseconds) break;
    usleep(kWalRetryMilliseconds * 1000);
  }
  if (code != SQLITE_ROW && (code & 0xFF) != SQLITE_READONLY) return StatusFromSqlite(code, true);

  if (applicationId == kApplicationId) {
    const int64_t version = PragmaNumber(db, "PRAGMA user_version", code);
    if (code != SQLITE_OK) return StatusFromSqlite(code, false);
    return version == kSchemaVersion ? ERROR_SUCCESS : ERROR_BADDB;
  }

  Transaction transaction(db, true);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  // Another process may have set the file up since the first look.
  if (PragmaNumber(db, "PRAGMA application_id", code) == kApplicationId && code == SQLITE_OK) return ERROR_SUCCESS;
  const std::string marks = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
  code = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) code = sqlite3_exec(db, marks.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return StatusFromSqlite(code, true);
  return transaction.Commit();
}

// True when neither the file nor its folder can be written, by anyone (a read-only mount) or by
// this process (an unchangeable file or folder): SQLite then cannot make the shared-memory file
// that reading a WAL database needs.
bool NothingHereMayBeWritten(const std::string& file) {
  struct statvfs volume {};
  if (statvfs(file.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return true;
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  return access(file.c_str(), W_OK) != 0 && access(folder.c_str(), W_OK) != 0;
}

// Opens a registry that cannot change while this process reads it, as such: read-only, without
// the shared-memory file. Every write then fails as on any registry that may not be written.
sqlite3* OpenUnchangeable(const std::string& file, LSTATUS& status) {
  std::string uri = "file:";
  for (unsigned char c : file) {
    if (c == '?' || c == '#' || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    } else {
      uri += static_cast<char>(c);
    }
  }
  uri += "?immutable=1";
  sqlite3* db = nullptr;
  const int code =
      sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
  status = code == SQLITE_OK ? PrepareDatabase(db) : code == SQLITE_NOMEM ? ERROR_OUTOFMEMORY : ERROR_CANTOPEN;
  if (status == ERROR_SUCCESS) return db;
  sqlite3_close_v2(db);
  return nullptr;
}

}  // namespace

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

LSTATUS StatusFromSqlite(int code, bool writing) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_NOMEM:
      return ERROR_OUTOFMEMORY;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT:
      return ERROR_BADDB;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_READONLY:
    case SQLITE_FULL:
      return ERROR_CANTWRITE;
    default:
      return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

Statement::Statement(sqlite3* db, const char* sql) {
  prepareResult_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t size) {
  // A zero-length blob must still be a blob, not NULL, for the NOT NULL column.
  static const char empty = 0;
  sqlite3_bind_blob(statement_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
  return *this;
}

int Statement::Step() { return statement_ ? sqlite3_step(statement_) : prepareResult_; }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

std::vector<BYTE> Statement::Blob(int column) const {
  const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

Transaction::Transaction(sqlite3* db, bool writing) : db_(db), writing_(writing) {
  const int code = sqlite3_exec(db_, writing ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
  status_ = StatusFromSqlite(code, writing);
  open_ = code == SQLITE_OK;
}

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

LSTATUS Transaction::Commit() {
  if (!open_) return status_ != ERROR_SUCCESS ? status_ : ERROR_INVALID_PARAMETER;
  const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    open_ = false;
    return ERROR_SUCCESS;
  }
  return StatusFromSqlite(code, writing_);
}

Store& Store::Instance() {
  // Never destroyed: other objects' destructors may still read settings at exit.
  static Store* store = new Store();
  return *store;
}

sqlite3* Store::Connection(LSTATUS& status) {
  status = ERROR_SUCCESS;
  const long process = static_cast<long>(getpid());
  if (db_ && ownerProcess_ != process) {
    // A child of fork must not use (or close, which could checkpoint and remove the WAL of)
    // the parent's connection; it is left alone and the child opens its own.
    db_ = nullptr;
  }
  if (db_) return db_;

  const std::string file = File();
  if (file.empty()) {
    status = ERROR_CANTOPEN;
    return nullptr;
  }
  struct stat information {};
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (stat(file.c_str(), &information) == 0) {
    if (!S_ISREG(information.st_mode)) {
      status = ERROR_CANTOPEN;
      return nullptr;
    }
  } else {
    if (errno != ENOENT || !MakeParentFolders(file)) {
      status = ERROR_CANTOPEN;
      return nullptr;
    }
    flags |= SQLITE_OPEN_CREATE;
  }

  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  status = code == SQLITE_OK ? PrepareDatabase(db) : code == SQLITE_NOMEM ? ERROR_OUTOFMEMORY : ERROR_CANTOPEN;
  if (status != ERROR_SUCCESS) {
    sqlite3_close_v2(db);
    db = nullptr;
    if (status == ERROR_CANTOPEN && (flags & SQLITE_OPEN_CREATE) == 0 && NothingHereMayBeWritten(file)) {
      db = OpenUnchangeable(file, status);
    }
    if (!db) return nullptr;
  }
  db_ = db;
  ownerProcess_ = process;
  return db_;
}

void Store::CloseLocked() {
  if (db_ && ownerProcess_ == static_cast<long>(getpid())) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Store::SetFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  file_ = path;
  fileSet_ = true;
  ++generation_;
}

std::string Store::File() { return fileSet_ ? file_ : DefaultFile(); }

}  // namespace orv::registry

void SetRegistryFile(const std::string& path) { orv::registry::Store::Instance().SetFile(path); }

std::string RegistryFile() {
  auto& store = orv::registry::Store::Instance();
  std::lock_guard lock(store.mutex());
  return store.File();
}
