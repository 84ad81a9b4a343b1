// Translating a whole site: folders and pages walked (host/site_walk.h), the other files put
// beside the outputs (host/asset_copy.h), and the pages translated several at once, each by a
// worker process of its own (host/page_worker.h), while the user sees where the run stands
// (host/site_progress.h) and, at the end, what it did (host/run_summary.h).
//
// A page that fails, or whose worker crashes or stops answering, fails alone; its earlier output
// stays as it was. Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) stops every worker, which writes nothing
// for its page; the pages already written stay. A second one ends the run at once.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/job_options.h"
#include "host/memory_choice.h"
#include "host/site_progress.h"
#include "host/site_shards.h"

namespace host {

struct SiteRequest {
  std::vector<std::string> inputs;  // pages and folders
  // The options that every worker reads as the user gave them (host/option_table.h: AsGiven).
  std::vector<std::string> workerArguments;
  JobOptions job;      // as the workers read them: the run tries the engine once with them
  std::string outDir;  // empty: each page over itself
  bool sniff = false;
  int jobs = 1;
  double pageTimeoutSeconds = 0;  // how long a worker may go without a sign of life
  ProgressStyle progress = ProgressStyle::Plain;
  bool quiet = false;
  MemoryChoice memory;     // shared by every worker
  size_t memoryLimit = 0;  // what the whole run may take (0: no limit); each worker gets its share
  ShardChoice shard;       // the part of the site this run translates (host/site_shards.h)
};

// The exit status of the run (host/exit_status.h).
int TranslateSite(const SiteRequest& request);

// The default for --jobs: the cores this process may run on.
int DefaultJobs();

}  // namespace host
