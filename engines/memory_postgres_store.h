// The translation memory's store in a PostgreSQL database, through libpq (see memory_store.h):
// one memory shared live by every machine of a run.
//
// The tables (orv_memory_entries, orv_memory_uses) are made when missing, under a lock, so that
// processes starting at once make them once. An entry's key is unique in the table, and each
// batch is written in one transaction whose upsert keeps a reviewed entry against a machine
// answer racing it, so that writers on many machines lose no entry and make none twice; a
// batch's statements go in pipelines of a few hundred, not one round trip each. A connection
// that drops is made again and the batch written again, with waits growing up to about half a
// minute, before the failure is reported (the batch then stays with the caller); opening waits
// as long for a server that is starting or stopping, and about 11 s for one that does not answer.
// Messages name the database by its address without the password.
#pragma once

#include <memory>
#include <string>

#include "engines/memory_store.h"

namespace engines {

// Connects to the database at `address` and makes the memory's tables there when missing; null
// with a message when it cannot be used.
std::unique_ptr<MemoryStore> OpenPostgresStore(const std::string& address, std::string& error);

}  // namespace engines
