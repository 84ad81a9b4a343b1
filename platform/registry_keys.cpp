// The Reg* calls on top of the SQLite store: handles, key paths and values.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/registry_store.h"

// What an HKEY other than a hive points to. It holds the row id of the key rather than its path,
// the access mask asked for when it was opened, and the store generation at that time.
// ResolveHandle compares that generation with the current one.
struct OrvRegistryKey {
  int64_t id;
  REGSAM access;
  uint64_t generation;
};

namespace orv::registry {
namespace {

// Handles given out and not yet closed. Only these (and the hives) are ever dereferenced.
std::unordered_set<HKEY>& OpenHandles() {
  // Guarded by the store mutex, like the handles in it. The set is never freed, so handles can
  // still be closed during process exit.
  static auto* handles = new std::unordered_set<HKEY>();
  return *handles;
}

// The part of a handle that the calls work with, copied out so that hives, which have no
// OrvRegistryKey behind them, look the same as opened keys.
struct KeyRef {
  int64_t id;
  REGSAM access;
};

// Resolves a handle under the store mutex.
LSTATUS ResolveHandle(HKEY key, KeyRef& ref) {
  // Hives are compared by value first: they are fixed numbers, not pointers, and are not in
  // OpenHandles.
  if (key == HKEY_CLASSES_ROOT) {
    ref = {kClassesRootId, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CURRENT_USER) {
    ref = {kCurrentUserId, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  // The set is searched by pointer value alone, so a closed or made-up handle is turned down
  // before `key->generation` reads through it.
  if (!key || !OpenHandles().count(key)) return ERROR_INVALID_HANDLE;
  // Row ids mean something only in the file they came from. After a change of file the same number
  // could name an unrelated key, so an older handle is refused.
  if (key->generation != Store::Instance().generation()) return ERROR_INVALID_HANDLE;
  ref = {key->id, key->access};
  return ERROR_SUCCESS;
}

// ERROR_SUCCESS when the key row exists, ERROR_KEY_DELETED when it is gone.
LSTATUS KeyExists(sqlite3* db, int64_t id) {
  Statement statement(db, "SELECT 1 FROM keys WHERE id = ?");
  statement.Bind(1, id);
  const int code = statement.Step();
  if (code == SQLITE_ROW) return ERROR_SUCCESS;
  if (code == SQLITE_DONE) return ERROR_KEY_DELETED;
  return StatusFromSqlite(code, false);
}

// Finds the child `folded` of `parent`: its id, or nullopt with `status` ERROR_SUCCESS when
// there is none.
std::optional<int64_t> FindChild(sqlite3* db, int64_t parent, const std::string& name, LSTATUS& status) {
  Statement statement(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
  // Names are matched in their lowered form, so "Software" and "SOFTWARE" find the same row.
  statement.Bind(1, parent).Bind(2, AsciiLowered(name));
  const int code = statement.Step();
  status = ERROR_SUCCESS;
  if (code == SQLITE_ROW) return statement.Int(0);
  if (code != SQLITE_DONE) status = StatusFromSqlite(code, false);
  return std::nullopt;
}

LSTATUS HasChildren(sqlite3* db, int64_t id, bool& has) {
  Statement statement(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
  statement.Bind(1, id);
  const int code = statement.Step();
  has = code == SQLITE_ROW;
  return code == SQLITE_ROW || code == SQLITE_DONE ? ERROR_SUCCESS : StatusFromSqlite(code, false);
}

// Walks `path` from `start`; ERROR_FILE_NOT_FOUND when a part is missing.
LSTATUS WalkPath(sqlite3* db, int64_t start, const char* path, int64_t& found) {
  // With a null or empty path the loop does not run and the result is `start` itself. For "A\B"
  // the first round finds A under `start`, the second B under A.
  found = start;
  for (const std::string& part : SplitKeyPath(path ? path : "")) {
    LSTATUS status = ERROR_SUCCESS;
    std::optional<int64_t> child = FindChild(db, found, part, status);
    if (status != ERROR_SUCCESS) return status;
    if (!child) return ERROR_FILE_NOT_FOUND;
    found = *child;
  }
  return ERROR_SUCCESS;
}

// The caller holds the store mutex, which guards both the handle set and the generation stamped
// here.
LSTATUS MakeHandle(int64_t id, REGSAM access, HKEY* result) {
  auto* handle = new (std::nothrow) OrvRegistryKey{id, access, Store::Instance().generation()};
  if (!handle) return ERROR_OUTOFMEMORY;
  // The insertion may throw when memory runs out. The handle is then freed here, because nobody
  // else knows of it yet, and `*result` is left as it was.
  try {
    OpenHandles().insert(handle);
  } catch (const std::bad_alloc&) {
    delete handle;
    return ERROR_OUTOFMEMORY;
  }
  *result = handle;
  return ERROR_SUCCESS;
}

// The key name rules of the Enum calls: `nameSize` counts characters, with the NUL on entry
// and without it on success.
LSTATUS CopyName(const std::string& text, char* name, DWORD* nameSize) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  // The name "Run" needs a `*nameSize` of at least 4 and leaves 3 there. When it does not fit,
  // neither the buffer nor `*nameSize` is changed, so the caller does not learn the length needed.
  if (text.size() + 1 > *nameSize) return ERROR_MORE_DATA;
  std::memcpy(name, text.c_str(), text.size() + 1);
  *nameSize = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

// The data rules of RegQueryValueExA.
LSTATUS CopyData(DWORD storedType, const std::vector<BYTE>& stored, DWORD* type, BYTE* data, DWORD* size) {
  // The type is delivered even when the data turns out not to fit.
  if (type) *type = storedType;
  const auto needed = static_cast<DWORD>(stored.size());
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  // The buffer size has to be read before the needed size replaces it. With a 10-byte value and a
  // 4-byte buffer, `*size` becomes 10 and nothing is copied. `size` is not null here, as both
  // callers reject data without it.
  const DWORD available = *size;
  *size = needed;
  if (available < needed) return ERROR_MORE_DATA;
  // An empty value has nothing to copy, and the data pointer of an empty vector may be null, which
  // memcpy does not allow.
  if (needed) std::memcpy(data, stored.data(), needed);
  return ERROR_SUCCESS;
}

// Collects `id` and everything below it.
LSTATUS DeleteSubtree(sqlite3* db, int64_t id, bool keepRoot) {
  const char* deleteValues =
      "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
      " DELETE FROM registry_values WHERE key IN tree";
  const char* deleteKeys =
      "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
      " DELETE FROM keys WHERE id IN tree AND id <> ?";
  // Values go first: both statements find the tree by following the parent links in `keys`, and
  // the second one removes those rows. In the other order the values below the root would no
  // longer be found.
  Statement values(db, deleteValues);
  values.Bind(1, id);
  int code = values.Step();
  if (code != SQLITE_DONE) return StatusFromSqlite(code, true);
  Statement keys(db, deleteKeys);
  // The second parameter is the id to spare. It is the root's own id when the root stays, and -1
  // when the root is deleted with the rest.
  keys.Bind(1, id).Bind(2, keepRoot ? id : int64_t{-1});
  code = keys.Step();
  return code == SQLITE_DONE ? ERROR_SUCCESS : StatusFromSqlite(code, true);
}

// Runs `body(db, key)` under the store mutex with a resolved handle.
template <class Body>
LSTATUS WithKey(HKEY key, Body body) {
  Store& store = Store::Instance();
  // The lock is held until `body` returns, so no other thread can close the handle or use the
  // store in between. Code in a body must not call a Reg* function, which would lock the same
  // mutex again.
  std::lock_guard lock(store.mutex());
  KeyRef ref{};
  LSTATUS status = ResolveHandle(key, ref);
  if (status != ERROR_SUCCESS) return status;
  sqlite3* db = store.Connection(status);
  if (!db) return status;
  return body(db, ref);
}

LSTATUS ReadValue(sqlite3* db, int64_t id, const char* name, DWORD& type, std::vector<BYTE>& data) {
  Statement statement(db, "SELECT type, data FROM registry_values WHERE key = ? AND folded = ?");
  // A null name becomes the empty string, under which the default value of a key is stored. `type`
  // and `data` are set only when a row is found.
  statement.Bind(1, id).Bind(2, AsciiLowered(name ? name : ""));
  const int code = statement.Step();
  if (code == SQLITE_ROW) {
    type = static_cast<DWORD>(statement.Int(0));
    data = statement.Blob(1);
    return ERROR_SUCCESS;
  }
  if (code != SQLITE_DONE) return StatusFromSqlite(code, false);
  return ERROR_FILE_NOT_FOUND;
}

// What every value write answers instead of writing; ERROR_SUCCESS: writes are made.
std::atomic<LSTATUS> writeFault{ERROR_SUCCESS};

}  // namespace
}  // namespace orv::registry

using namespace orv::registry;

// Atomic, because RegSetValueExA reads it before it takes the store mutex.
void SetRegistryWriteFault(LSTATUS status) { writeFault.store(status); }

LSTATUS RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
  return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

// Runs `body` on a key that still exists, inside a transaction (a writing one when `write`),
// once the handle has shown the access `needed`. The body commits a writing transaction itself.
template <class Body>
LSTATUS WithLiveKey(HKEY key, REGSAM needed, bool write, Body body) {
  return WithKey(key, [&](sqlite3* db, KeyRef ref) -> LSTATUS {
    // Every bit of `needed` must be present. A KEY_READ handle (0x20019) lacks KEY_SET_VALUE
    // (0x2), so writing through it is denied. With `needed` 0 any handle passes.
    if ((ref.access & needed) != needed) return ERROR_ACCESS_DENIED;
    Transaction transaction(db, write);
    if (transaction.status() != ERROR_SUCCESS) return transaction.status();
    // Checked inside the transaction that `body` goes on to use, so that another process cannot
    // delete the key between the check and the work.
    LSTATUS status = KeyExists(db, ref.id);
    if (status != ERROR_SUCCESS) return status;
    return body(db, ref, transaction);
  });
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* /*className*/, DWORD options, REGSAM access,
                        void* /*security*/, HKEY* result, DWORD* disposition) {
  if (!result || reserved != 0) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Leaves 0 and REG_OPTION_VOLATILE as the accepted options. `*result` is already null by now, so
  // a caller that ignores the status does not find a stale handle there.
  if (options & ~REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
  return WithLiveKey(key, 0, true, [&](sqlite3* db, KeyRef ref, Transaction& transaction) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    int64_t current = ref.id;
    bool created = false;
    for (const std::string& part : SplitKeyPath(subKey ? subKey : "")) {
      // Returning here skips the commit, so parents inserted in earlier rounds are not kept.
      if (part.size() > 255) return ERROR_INVALID_PARAMETER;
      std::optional<int64_t> child = FindChild(db, current, part, status);
      if (status != ERROR_SUCCESS) return status;
      if (child) {
        current = *child;
        // Only the last part decides the disposition. For "A\B" with A present and B missing, the
        // flag is false after A and true after B, which gives REG_CREATED_NEW_KEY.
        created = false;
        continue;
      }
      if (current == ref.id && !(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      Statement insert(db, "INSERT INTO keys(parent, name, folded) VALUES (?, ?, ?)");
      insert.Bind(1, current).Bind(2, part).Bind(3, AsciiLowered(part));
      const int code = insert.Step();
      if (code != SQLITE_DONE) return StatusFromSqlite(code, true);
      // The new row becomes the parent of the next part. The id must be read before another
      // insertion on this connection changes it.
      current = sqlite3_last_insert_rowid(db);
      created = true;
    }
    // Committed before a handle is made, so no handle refers to a key that was not saved. If
    // MakeHandle then fails, the key remains and a later call opens it.
    status = transaction.Commit();
    if (status != ERROR_SUCCESS) return status;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return MakeHandle(current, access, result);
  });
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Opening asks no access right of the starting handle. The mask requested for the new handle is
  // stored as given and takes effect when later calls check it.
  return WithLiveKey(key, 0, false, [&](sqlite3* db, KeyRef ref, Transaction&) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    int64_t found = 0;
    status = WalkPath(db, ref.id, subKey, found);
    if (status != ERROR_SUCCESS) return status;
    return MakeHandle(found, access, result);
  });
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  return WithLiveKey(key, KEY_QUERY_VALUE, false, [&](sqlite3* db, KeyRef ref, Transaction&) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    DWORD storedType = REG_NONE;
    std::vector<BYTE> stored;
    status = ReadValue(db, ref.id, name, storedType, stored);
    if (status != ERROR_SUCCESS) return status;
    return CopyData(storedType, stored, type, data, size);
  });
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
  // Null data with size 0 passes and stores an empty value.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // Comes before the handle is looked at, so a fault that is set hides errors such as
  // ERROR_INVALID_HANDLE.
  if (const LSTATUS fault = writeFault.load(); fault != ERROR_SUCCESS) return fault;
  return WithLiveKey(key, KEY_SET_VALUE, true, [&](sqlite3* db, KeyRef ref, Transaction& transaction) -> LSTATUS {
    const std::string valueName = name ? name : "";
    // A conflict on key and lowered name updates type and data but not `name`. Writing "PATH" over
    // an existing "Path" replaces the contents, and enumeration still shows "Path".
    Statement upsert(db,
                     "INSERT INTO registry_values(key, name, folded, type, data) VALUES (?, ?, ?, ?, ?)"
                     " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Bind(1, ref.id).Bind(2, valueName).Bind(3, AsciiLowered(valueName)).Bind(4, int64_t{type});
    upsert.BindBlob(5, data, size);
    const int code = upsert.Step();
    if (code != SQLITE_DONE) return StatusFromSqlite(code, true);
    return transaction.Commit();
  });
}

LSTATUS RegDeleteValueA(HKEY key, const char* name) {
  return WithLiveKey(key, KEY_SET_VALUE, true, [&](sqlite3* db, KeyRef ref, Transaction& transaction) -> LSTATUS {
    Statement erase(db, "DELETE FROM registry_values WHERE key = ? AND folded = ?");
    erase.Bind(1, ref.id).Bind(2, AsciiLowered(name ? name : ""));
    const int code = erase.Step();
    if (code != SQLITE_DONE) return StatusFromSqlite(code, true);
    // SQLite treats a DELETE that matches no row as a success, so the count of changed rows is
    // what tells a missing value apart. Nothing was changed, so nothing needs committing.
    if (sqlite3_changes(db) == 0) return ERROR_FILE_NOT_FOUND;
    return transaction.Commit();
  });
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) {
  // A path without parts would lead WalkPath to the handle's own key and delete that. A lone "\"
  // counts as such a path too.
  if (!subKey || SplitKeyPath(subKey).empty()) return ERROR_INVALID_PARAMETER;
  return WithLiveKey(key, 0, true, [&](sqlite3* db, KeyRef ref, Transaction& transaction) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    int64_t target = 0;
    status = WalkPath(db, ref.id, subKey, target);
    if (status != ERROR_SUCCESS) return status;
    bool hasChildren = false;
    // The test and the deletion share one writing transaction, so no sub-key can appear between
    // them. With no children, DeleteSubtree removes just this key and its values.
    status = HasChildren(db, target, hasChildren);
    if (status != ERROR_SUCCESS) return status;
    if (hasChildren) return ERROR_ACCESS_DENIED;
    status = DeleteSubtree(db, target, false);
    if (status != ERROR_SUCCESS) return status;
    return transaction.Commit();
  });
}

LSTATUS RegDeleteTreeA(HKEY key, const char* subKey) {
  return WithLiveKey(key, 0, true, [&](sqlite3* db, KeyRef ref, Transaction& transaction) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    int64_t target = 0;
    // With `subKey` null this gives the handle's own key, which `keepRoot` then spares.
    status = WalkPath(db, ref.id, subKey, target);
    if (status != ERROR_SUCCESS) return status;
    // A hive itself is never removed, only emptied.
    const bool keepRoot = !subKey || target == kClassesRootId || target == kCurrentUserId;
    status = DeleteSubtree(db, target, keepRoot);
    if (status != ERROR_SUCCESS) return status;
    return transaction.Commit();
  });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* /*className*/,
                      DWORD* classSize, void* /*lastWrite*/) {
  if (reserved || !name || !nameSize) return ERROR_INVALID_PARAMETER;
  return WithLiveKey(key, KEY_ENUMERATE_SUB_KEYS, false, [&](sqlite3* db, KeyRef ref, Transaction&) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    // Each call counts afresh from the start of the order, and no position is kept between calls.
    // If sub-key 0 is deleted, the former number 1 becomes 0, so a loop that deletes as it goes
    // should keep asking for index 0 or run from the end.
    Statement statement(db, "SELECT name FROM keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?");
    statement.Bind(1, ref.id).Bind(2, int64_t{index});
    const int code = statement.Step();
    if (code == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (code != SQLITE_ROW) return StatusFromSqlite(code, false);
    status = CopyName(statement.Text(0), name, nameSize);
    if (status == ERROR_SUCCESS && classSize) *classSize = 0;
    return status;
  });
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
  if (reserved || !name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  return WithLiveKey(key, KEY_QUERY_VALUE, false, [&](sqlite3* db, KeyRef ref, Transaction&) -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    Statement statement(db,
                        "SELECT name, type, data FROM registry_values WHERE key = ? ORDER BY folded LIMIT 1 OFFSET ?");
    statement.Bind(1, ref.id).Bind(2, int64_t{index});
    const int code = statement.Step();
    if (code == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (code != SQLITE_ROW) return StatusFromSqlite(code, false);
    // The name is copied before the data. If the data then does not fit, `*nameSize` already holds
    // the name length without its NUL, so the caller must set it to the buffer size again before
    // retrying.
    status = CopyName(statement.Text(0), name, nameSize);
    if (status != ERROR_SUCCESS) return status;
    return CopyData(static_cast<DWORD>(statement.Int(1)), statement.Blob(2), type, data, dataSize);
  });
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex());
  auto& handles = OpenHandles();
  auto found = handles.find(key);
  // The generation and the key row are not checked, so handles to a former file or a deleted key
  // can still be closed. A second close finds nothing in the set and is refused without touching
  // freed memory.
  if (found == handles.end()) return ERROR_INVALID_HANDLE;
  handles.erase(found);
  delete key;
  return ERROR_SUCCESS;
}
