// The registry's SQLite store, private to the registry files of platform/.
//
// One connection per process, opened on first use and kept until SetRegistryFile or the end of
// the process; every access holds the store's mutex. A failed open is not remembered: the next
// call tries again, so a file that becomes readable later is used then.
//
// Layout: table `keys` (id, parent, name, folded) with the two hives as ids 1 and 2 and ids
// never reused, so that a handle to a deleted key cannot come to mean a new one; table
// `registry_values` (key, name, folded, type, data). `folded` is the ASCII lower-case name
// that comparisons and ordering use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace orv::registry {

constexpr int64_t kClassesRootId = 1;
constexpr int64_t kCurrentUserId = 2;

// Splits a key path at '\', dropping empty parts.
std::vector<std::string> SplitKeyPath(std::string_view path);
// The LSTATUS for an SQLite result code; `writing` tells an I/O failure on write apart.
LSTATUS StatusFromSqlite(int code, bool writing);

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepareResult() const { return prepareResult_; }
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const void* data, size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<BYTE> Blob(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
  int prepareResult_ = SQLITE_OK;
};

class Store {
 public:
  static Store& Instance();

  std::mutex& mutex() { return mutex_; }
  // The connection, opened when needed; null with `status` set when the file cannot be used.
  // Call with the mutex held.
  sqlite3* Connection(LSTATUS& status);
  // Increases with every SetRegistryFile; handles remember the generation they were made in.
  uint64_t generation() const { return generation_; }

  void SetFile(const std::string& path);
  std::string File();

 private:
  Store() = default;
  void CloseLocked();

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  long ownerProcess_ = 0;
  uint64_t generation_ = 1;
  bool fileSet_ = false;
  std::string file_;
};

// A transaction on the connection: BEGIN IMMEDIATE for writers (so that two processes never
// both hold a read snapshot they want to upgrade), plain BEGIN for readers. Rolls back unless
// Commit succeeded.
class Transaction {
 public:
  Transaction(sqlite3* db, bool writing);
  ~Transaction();
  LSTATUS status() const { return status_; }
  LSTATUS Commit();

 private:
  sqlite3* db_;
  bool writing_;
  bool open_ = false;
  LSTATUS status_ = ERROR_SUCCESS;
};

}  // namespace orv::registry
