/*
 * Copies a registry database through SQLite itself, so that the copy holds one committed state
 * even while other processes write to the source.
 */
#include "host/registry_copy.h"

#include <sqlite3.h>

namespace host {

bool CopyRegistryFile(const std::string& from, const std::string& to, std::string& error) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (code == SQLITE_OK) {
    // Waits up to five seconds for another process's lock before failing as busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, to.c_str(), -1, SQLITE_TRANSIENT);
      code = sqlite3_step(statement);
      // A statement that yields no rows ends with SQLITE_DONE; mapping it to SQLITE_OK lets the
      // one test below cover every step.
      if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
  }
  if (code != SQLITE_OK) {
    // The message belongs to the handle, so it is read before the close; a null handle means
    // SQLite could not allocate one.
    error = "cannot copy the registry file " + from + " to " + to + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
  }
  sqlite3_close(db);
  return code == SQLITE_OK;
}

}  // namespace host
