// The options a page job reads (host/page_job.h): the mode, the charset, the engine with its
// timeout and languages, the streaming and the extensions. A run of pages and a site's worker
// read them with this one function, since they travel to the worker as the user gave them
// (host/option_table.h).
#pragma once

#include <string>

#include "engines/engine_choice.h"
#include "host/command_line.h"
#include "host/extension_settings.h"
#include "host/stream_options.h"

namespace host {

struct JobOptions {
  bool quick = false;  // --mode quick
  std::string charset;
  std::string engine;
  engines::EngineSettings engineSettings;  // the timeout, and the languages of the extensions
  StreamOptions stream;
  ExtensionChoice extensions;
};

// False with a usage message for a value that is not right.
bool ReadJobOptions(const ParsedArguments& parsed, JobOptions& options, std::string& problem);

}  // namespace host
