// Where the files of a site come from and go to: the common folder of the inputs, and each
// file's place under the output folder at its path relative to that folder.
//
// Paths are absolute and normalised. Nothing here touches the file system except the
// containment test of a place to write, which resolves the links of the part that exists.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "html/page_io.h"

namespace host {

using html::IsInsideFolder;  // path in folder, component by component

// The deepest folder that holds every one of `folders`.
std::filesystem::path CommonFolder(const std::vector<std::filesystem::path>& folders);

// The output of `source` (which lies under `root`): `outDir` / its path relative to `root`.
// Empty with `error` set when the source lies outside `root`.
std::string OutputPathFor(const std::string& source, const std::filesystem::path& root,
                          const std::filesystem::path& outDir, std::string& error);

// True when writing `target` would put a file inside `outDir`, links of the existing part of
// the path resolved (a link inside the output folder may lead anywhere).
bool WritesInside(const std::string& target, const std::filesystem::path& outDir);

}  // namespace host
