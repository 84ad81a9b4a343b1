// Where the translated documents of a page go, and writing them there.
//
// -o OUT: the top page to OUT, frames beside it under their relative paths. --out-dir DIR:
// every document under DIR at its relative path. --in-place: every document over its own
// file. "-" stands for standard output (frames of such a page are not saved, with a warning).
// A plan that would write over any input, or outside its folder, is refused before anything
// is translated.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "html/page_io.h"

namespace host {

struct OutputChoice {
  enum class Kind { File, Folder, InPlace } kind = Kind::File;
  std::string path;  // the file or folder; "-" for standard output
};

struct PlannedOutput {
  ComPtr<IHTMLDocument2> document;
  std::string path;  // "-" for standard output
};

// The key under which two names of one file compare equal (absolute, normalised, links
// resolved for the part that exists).
std::string SamePathKey(const std::string& path);

bool PlanOutputs(const html::OpenedPage& page, bool fromStandardInput, const OutputChoice& choice,
                 const std::set<std::string>& inputs, std::vector<PlannedOutput>& outputs, std::string& error);
// Writes the plan: folders made as needed, each file through a temporary file and a rename
// (html::SaveDocumentFile). `written` lists what was written, for the user.
bool SaveOutputs(const std::vector<PlannedOutput>& outputs, std::string& written, std::string& error);

}  // namespace host
