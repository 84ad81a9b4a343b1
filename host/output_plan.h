// Where the translated documents of a run go, planned for every page at once before anything is
// translated, and writing one page's files there.
//
// -o OUT: the top page to OUT, frames beside it under their relative paths. --out-dir DIR:
// every document under DIR at its path relative to the common folder of the pages. --in-place:
// every document over its own file. "-" (or /dev/stdout) stands for standard output, whatever it
// is (a pipe too); a character device named by -o (/dev/null, a terminal) is written into. The
// frames of a page that goes to a stream are not saved, with a warning. Outputs are the real files their names lead to:
// a link is followed and kept.
//
// The plan is refused, before anything is translated, when an output is an input (but for
// --in-place, its own), when two documents would go to the same file, when a document would
// leave its folder, or when an output exists and is neither a regular file nor a device that
// -o names.
#pragma once

#include <string>
#include <vector>

#include "html/page_io.h"

namespace host {

struct OutputChoice {
  enum class Kind { File, Folder, InPlace } kind = Kind::File;
  std::string path;  // the file or folder; "-" for standard output
};

struct PlannedFile {
  enum class Way {
    Replace,    // through a temporary file beside it and a rename
    WriteInto,  // an existing character device, opened and written
    StandardOutput,
  };
  ComPtr<IHTMLDocument2> document;
  std::string path;   // the file written (links resolved), or "-"
  std::string shown;  // the name the user gave or would give it
  Way way = Way::Replace;
};

// One page of the run, as opened (borrowed for the planning call).
struct PageToPlan {
  std::string name;  // as given on the command line; "-" for standard input
  const html::OpenedPage* page = nullptr;
};

struct PagePlan {
  std::string name;
  std::vector<PlannedFile> files;
};

// The one rule for what a run may write at an output's place, checked before anything is
// translated and again when it is saved: nothing yet (with folders, or room for them, above it) or
// a regular file, which is replaced; with `device`, a character device, which is written into.
// `real` is the place with its links resolved; `shown` names it in the error.
bool CheckOutputTarget(const std::string& shown, const std::string& real, bool device, PlannedFile::Way& way,
                       std::string& error);

// Plans every page's outputs; false with `error` (naming the files) when the plan is refused.
bool PlanOutputs(const std::vector<PageToPlan>& pages, const OutputChoice& choice, std::vector<PagePlan>& plans,
                 std::vector<std::string>& warnings, std::string& error);

// Writes one page's files: every document is serialised and written to a temporary file first;
// only when all are written are they renamed into place, one by one, and otherwise the
// temporaries (and folders made for them) are removed. A failed write leaves every old file as
// it was; a rename that fails part way (rare: the folder is the temporaries' own) leaves the
// files renamed before it in place and stops there. `written` lists the files for the user.
bool SavePage(const PagePlan& plan, std::string& written, std::string& error);

// Writes `bytes` to the file `name` as a page's output is written: "-" is standard output, a
// character device is written into, a link is followed, and a file is replaced through a fresh
// temporary file beside it; anything else at that place is refused. False with the cause.
bool SaveFile(const std::string& name, const std::string& bytes, std::string& error);

}  // namespace host
