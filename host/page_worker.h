// The page worker: one page of a site run, translated in a process of its own.
//
// A site run starts the program again for every page, with the hidden command kPageWorkerCommand,
// a registry file of the worker's own (a copy of the user's, so that the host settings the
// component reads and writes, Busy among them, belong to this page alone), its own engine and
// its own component object. The worker opens the page with the frames that no other worker
// translates, translates it with TranslateAll2, writes its documents under the output folder
// (or over themselves in place), and reports on its standard output (host/worker_messages.h).
//
// Options: PAGE --root FOLDER (--out-dir DIR | --in-place) --name SHOWN --pages FILE --claims FOLDER,
// the run's memory (--memory FILE --memory-since ROW, or --no-memory) and share of memory
// (--memory-share), and every option of translate that travels as given (host/option_table.h),
// read as a run of one page reads them.
// FILE lists the pages of the run, one a line: frames among them are left to their own
// workers. A frame outside that list goes to the first worker that claims it, by creating a
// file named after it in FOLDER.
#pragma once

#include <string>
#include <vector>

namespace host {

int PageWorkerCommand(const std::vector<std::string>& arguments);

// The name of the claim file for `path` inside the claims folder.
std::string ClaimName(const std::string& path);

}  // namespace host
