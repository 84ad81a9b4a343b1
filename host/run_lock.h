// The lock that a whole-page run of ours holds, on a file beside the registry file, for as long
// as TranslateAll2 runs; registration takes it too. It makes the component's Busy test, which
// reads and then writes the registry with nothing between, safe between our own processes, and
// it tells a Busy that a run of ours left behind when it died from one that someone else set.
//
// The file holds the process id of the run that holds it, and is emptied when the run ends; the
// system drops the lock of a process that dies. A lock taken over a file that still holds a
// process id therefore follows a run that ended without cleaning up. Where the file cannot be
// made (a read-only folder), runs go on without it; where something else than a file is at its place
// (a symbolic link, a FIFO, a device), it is never opened for writing, and runs are refused.
#pragma once

#include <string>

namespace host {

class RunLock {
 public:
  enum class Taken {
    Held,         // ours until Release or destruction
    HeldByOther,  // a live run of ours holds it: OtherProcess() says which
    Unavailable,  // no lock file can be had; the run goes on without one
    NotAFile,     // a link or anything but a regular file is at its place: left alone, and no run goes on
  };

  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // `forRun`: a translation, which records its process id; registration waits for the lock and
  // records nothing.
  Taken Take(bool forRun);
  void Release();

  // After Held: the process id that an earlier run left in the file, when it died holding the
  // lock (0 when it ended cleanly). After HeldByOther: the process that holds it (0 unknown).
  long LeftByProcess() const { return leftBy_; }
  long OtherProcess() const { return other_; }

 private:
  int fd_ = -1;
  bool forRun_ = false;
  long leftBy_ = 0;
  long other_ = 0;
};

std::string RunLockFile();
// Why a run cannot go on after NotAFile, for the user.
std::string NotAFileProblem();

}  // namespace host
