// The translation memory's store in an SQLite file (see memory_store.h).
//
// Several processes may share one file: it is opened in WAL mode with a busy timeout, and each
// batch is written in one IMMEDIATE transaction. A file that holds anything but a memory is
// refused, never altered. A file this process may not write (a read-only file, folder or
// medium) is opened to be read as it is.
#pragma once

#include <memory>
#include <string>

#include "engines/memory_store.h"

namespace engines {

// Opens (or creates) the memory file `path` (":memory:" for one that lives with the object);
// null with a message when it cannot be used. The file's folder must exist.
std::unique_ptr<MemoryStore> OpenSqliteStore(const std::string& path, std::string& error);

}  // namespace engines
