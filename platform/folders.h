// Making the folders a file is to live in, for the two SQLite files the system keeps (the
// registry store and the translation memory). Keeps no state.
#pragma once

#include <string>

namespace orv {

// mkdir -p for the folders above `file` (mode 0700: both files hold a user's own data); true when
// they all exist afterwards.
bool MakeParentFolders(const std::string& file);

}  // namespace orv
