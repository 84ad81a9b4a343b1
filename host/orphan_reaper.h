// What a worker leaves behind when it is killed: the run makes itself the subreaper of its
// descendants, so that a killed worker's engines (and whatever they started) become the run's
// own children instead of living on under init, and ends them here.
//
// Ownership: one object per site run, created before its first worker; destroying it ends every
// child still there, so it must outlive the run's WorkerProcess objects.
#pragma once

#include <sys/types.h>
#include <vector>

namespace host {

class OrphanReaper {
 public:
  OrphanReaper();
  ~OrphanReaper() { EndOrphans({}); }
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;

  // Kills (with its process group, when it leads one) and reaps every child of this process but
  // those in `workers`, until none is left: killing one may hand its own children over.
  void EndOrphans(const std::vector<pid_t>& workers);
};

}  // namespace host
