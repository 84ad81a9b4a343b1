// Putting the files that are not translated beside the translated pages.
//
// An asset goes through a temporary name beside its target and a rename, so that the target is
// either the old file or the whole new one: first as a hard link to the source (no bytes
// copied), and where the file system refuses that (another device, no links), as a copy. A
// target that already is the source's file is left alone.
#pragma once

#include <string>

namespace host {

enum class CopyResult { Linked, Copied, AlreadyThere, Failed };

CopyResult PlaceAsset(const std::string& source, const std::string& target, std::string& error);

// Makes `target` a symbolic link holding `contents`, through a temporary name and a rename.
bool PlaceLink(const std::string& contents, const std::string& target, std::string& error);

}  // namespace host
