// A copy of a registry file, for a worker to own: the class registration and the host
// settings as they stand, in a file that nobody else writes.
#pragma once

#include <string>

namespace host {

// Writes a consistent copy of the registry file `from` (a live SQLite file that other
// processes may be writing) to `to`, which must not exist yet.
bool CopyRegistryFile(const std::string& from, const std::string& to, std::string& error);

}  // namespace host
