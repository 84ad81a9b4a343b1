#include "host/orphan_reaper.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace host {
namespace {

std::vector<pid_t> NumberedEntries(const std::string& folder) {
  std::vector<pid_t> numbers;
  DIR* listing = opendir(folder.c_str());
  if (!listing) return numbers;
  while (dirent* entry = readdir(listing)) {
    char* end = nullptr;
    long number = std::strtol(entry->d_name, &end, 10);
    if (number > 0 && *end == '\0') numbers.push_back(static_cast<pid_t>(number));
  }
  closedir(listing);
  return numbers;
}

// The parent named in /proc/PID/stat: the field after the command, which is in parentheses and
// may hold any byte, so read from the last ')'.
pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// This process's children: from each thread's list where the system keeps one, else from
// every process's parent.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  bool listed = false;
  for (pid_t thread : NumberedEntries("/proc/self/task")) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/children");
    if (!in) continue;
    listed = true;
    for (long child; in >> child;) children.push_back(static_cast<pid_t>(child));
  }
  if (!listed) {
    const pid_t self = getpid();
    for (pid_t pid : NumberedEntries("/proc")) {
      if (ParentOf(pid) == self) children.push_back(pid);
    }
  }
  return children;
}

}  // namespace

OrphanReaper::OrphanReaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void OrphanReaper::EndOrphans(const std::vector<pid_t>& workers) {
  const pid_t ownGroup = getpgrp();
  // A group killed hands its members' children over a moment later; a few rounds find them.
  for (int round = 0; round < 50; ++round) {
    bool found = false;
    for (pid_t child : Children()) {
      if (std::find(workers.begin(), workers.end(), child) != workers.end()) continue;
      found = true;
      if (getpgid(child) == child && child != ownGroup) kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (!found) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace host
