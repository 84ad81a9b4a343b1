// Where a translation memory is: a file, or a PostgreSQL database named by its address
// ("postgresql://user:password@host:port/database?options", libpq's URI form).
//
//   IsDatabaseAddress("postgresql://orv@db/memory")        true
//   ShownAddress("postgresql://orv:s3cret@db/m?password=x") "postgresql://orv@db/m"
//
// An address may hold a password, which is never shown: every message names the database by
// its shown address.
#pragma once

#include <string>

namespace engines {

bool IsDatabaseAddress(const std::string& location);
// The address without any password (in the user part or as a password= option).
std::string ShownAddress(const std::string& address);

}  // namespace engines
