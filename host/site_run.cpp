#include "host/site_run.h"

#include <poll.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "engines/memory_location.h"
#include "host/asset_copy.h"
#include "host/commands.h"
#include "host/exit_status.h"
#include "host/known_settings.h"
#include "host/leftovers.h"
#include "host/memory_use.h"
#include "host/orphan_reaper.h"
#include "host/output_plan.h"
#include "host/page_worker.h"
#include "host/registry_copy.h"
#include "host/run_lock.h"
#include "host/run_refusal.h"
#include "host/run_report.h"
#include "host/session.h"
#include "host/site_layout.h"
#include "host/site_progress.h"
#include "host/site_walk.h"
#include "host/worker_messages.h"
#include "host/worker_process.h"
#include "html/page_io.h"
#include "platform/registry.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The run's own folder for the workers' registry files, the list of pages and the claims.
class RunFolder {
 public:
  bool Make(std::string& error) {
    // In memory where the system has such a folder: the workers' registry files are written at
    // every run of the component, and need not outlive the run.
    // Named with the run's process id: what a killed run left there is removed by the next.
    const std::string temporary = fs::temp_directory_path().string();
    for (const std::string& place : {std::string("/dev/shm"), temporary}) RemoveLeftovers(place, "orvhtml-run-");
    std::string pattern = "/dev/shm/" + NameForThisRun("orvhtml-run-") + "XXXXXX";
    if (access("/dev/shm", W_OK | X_OK) != 0 || !mkdtemp(pattern.data())) {
      pattern = temporary + "/" + NameForThisRun("orvhtml-run-") + "XXXXXX";
      if (!mkdtemp(pattern.data())) {
        error =
            "cannot make a folder for the run in " + fs::temp_directory_path().string() + ": " + std::strerror(errno);
        return false;
      }
    }
    path_ = pattern;
    std::error_code failed;
    fs::create_directory(path_ / "claims", failed);
    return true;
  }
  ~RunFolder() {
    std::error_code failed;
    if (!path_.empty()) fs::remove_all(path_, failed);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The stop signals, taken through a descriptor that the run's loop polls.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set_, signal);
    // The signals must be blocked, or their default action would end the process before the
    // descriptor could report them.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~StopSignals() {
    if (fd_ >= 0) close(fd_);
  }
  int Fd() const { return fd_; }
  // How many arrived since the last call.
  int Take() {
    // The count can be lower than the number of key presses, because a signal that arrives again
    // while it is still pending is merged with the first. Two different signals, such as SIGINT
    // and SIGTERM, count as two.
    int count = 0;
    signalfd_siginfo info;
    while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) ++count;
    return count;
  }

 private:
  sigset_t set_;
  int fd_ = -1;
};

struct RunningPage {
  const SiteFile* page = nullptr;
  int slot = 0;
  std::unique_ptr<WorkerProcess> process;
  std::string registry;
  std::optional<PageEnd> end;  // as its worker told it
  std::string lastError;       // the worker's last line on standard error
  bool killedSilent = false;
};

// SiteProgress::Message puts the same prefix in front of each line, so a worker's line would
// otherwise show it twice.
std::string StripPrefix(const std::string& line) {
  constexpr char kPrefix[] = "orvhtml: ";
  return line.rfind(kPrefix, 0) == 0 ? line.substr(sizeof kPrefix - 1) : line;
}

class SiteRun {
 public:
  explicit SiteRun(const SiteRequest& request) : request_(request), inPlace_(request.outDir.empty()) {}

  int Run();

 private:
  bool Prepare(std::string& error);
  void TakeShard();
  void PlaceAssets();
  bool StartPage(const SiteFile& page, int slot);
  void Handle(RunningPage& running, const std::string& line);
  void End(RunningPage& running);
  void StopAll(int signal);

  // The pages not yet started, biggest first, and the worker slots free to take them.
  struct PageQueue {
    std::vector<const SiteFile*> pending;
    size_t next = 0;  // the first page of `pending` not yet started
    std::set<int> freeSlots;
  };
  // What the workers' descriptors and the stop signals gave in one turn of the loop.
  enum class Watched { GoOn, CannotWatch, Interrupted };
  // The descriptors one poll watches: the stop signals', then each worker's two pipes.
  struct WatchList {
    std::vector<pollfd> fds;
    std::vector<std::pair<RunningPage*, int>> owners;  // per descriptor; {nullptr, -1} for the signals'
  };

  void StartProgress();
  PageQueue QueueBiggestFirst() const;
  void StartPages(PageQueue& queue);
  WatchList ListWatched(const StopSignals& signals) const;
  Watched WatchWorkers(StopSignals& signals);
  bool TakeStopSignals(StopSignals& signals);
  void ShowErrorLine(RunningPage& running, const std::string& line);
  bool IsOver(RunningPage& running, Clock::time_point now);
  void EndFinishedPages(PageQueue& queue);
  int ExitStatus() const;

  const SiteRequest& request_;
  const bool inPlace_;
  SiteContents site_;
  // Translated by other workers, or other runs: every page of the site, and the frames that are
  // another part's.
  std::vector<std::string> notFrames_;
  std::string shardLine_;  // for the summary: which part this run was
  fs::path outDir_;
  RunFolder folder_;
  RunLock lock_;
  std::string program_;
  std::string registryTemplate_;
  std::string memoryFile_;  // empty: the workers use no memory
  long long memoryRunStart_ = 0;
  std::unique_ptr<RunReport> report_;
  OrphanReaper reaper_;  // outlives the workers, to end what a killed one leaves behind
  std::vector<std::unique_ptr<RunningPage>> running_;
  int status_ = kExitTranslated;
  bool stopping_ = false;
  // Numbers the registry files. It goes up with each page, while slots are reused, so no two
  // workers of a run get the same file name.
  int nextWorker_ = 0;
};

bool SiteRun::Prepare(std::string& error) {
  WalkOptions walk;
  walk.sniff = request_.sniff;
  walk.outDir = request_.outDir;
  if (!WalkSite(request_.inputs, walk, site_, error)) return false;
  if (!request_.quiet) {
    for (const std::string& note : site_.notes) PrintError(note);
  }
  if (site_.pages.empty() && site_.assets.empty()) {
    error = "no page or file to translate in " + site_.root.string();
    return false;
  }
  for (const SiteFile& page : site_.pages) notFrames_.push_back(page.source);
  if (request_.shard.given) TakeShard();
  if (!inPlace_) {
    std::error_code failed;
    outDir_ = fs::absolute(request_.outDir, failed).lexically_normal();
    // Nothing may be written over an input: the walk leaves the output folder out, but an
    // input folder may lie inside it.
    std::set<std::string> sources;
    for (const auto* files : {&site_.pages, &site_.assets}) {
      for (const SiteFile& file : *files) sources.insert(html::RealPathKey(file.source));
    }
    for (const auto* files : {&site_.pages, &site_.assets}) {
      for (const SiteFile& file : *files) {
        std::string target = OutputPathFor(file.source, site_.root, outDir_, error);
        if (target.empty()) return false;
        if (sources.count(html::RealPathKey(target))) {
          error = "the output " + target + " would be written over an input; choose another --out-dir";
          return false;
        }
        PlannedFile::Way way;
        if (!CheckOutputTarget(target, target, false, way, error)) return false;
      }
    }
  }
  // The engine and the component are tried once here, so that a wrong choice is said once and
  // not by every worker; the component gets registered if it is not yet.
  {
    Session session;
    const engines::EngineSettings& settings = request_.job.engineSettings;
    int status = kExitTranslated;
    if (!session.MakeEngine(request_.job.engine, settings, error, status)) {
      status_ = status;
      return false;
    }
    if (!StartMemory(session, request_.memory, request_.job.engine, request_.quiet, status)) {
      status_ = status;
      error.clear();
      return false;
    }
    // A default memory that cannot be used has been warned about once; the workers go without.
    if (session.Memory() && request_.memory.use) memoryFile_ = request_.memory.path;
    memoryRunStart_ = session.MemoryRunStart();
    if (!session.MakeObject(request_.quiet, error)) {
      status_ = kExitComponentError;
      return false;
    }
  }
  // The lock a single run holds, for the whole site run: the workers' registries are copies of the
  // user's, made once here, and a single run beside them would find its Busy test passed by us.
  // A Busy that a dead run of ours left is cleared before it is copied, as a run of one page
  // clears it.
  const RunStart start = TakeRunLock(lock_);
  if (start.taken == RunLock::Taken::NotAFile) {
    error = "not translated: " + NotAFileProblem();
    return false;
  }
  if (start.refusal == Refusal::RunUnderWay) {
    status_ = kExitRefused;
    error = "the translation was refused: " + ExplainRefusal(start.refusal, lock_.OtherProcess());
    return false;
  }
  if (!folder_.Make(error)) return false;
  registryTemplate_ = (folder_.Path() / "registry.db").string();
  if (!CopyRegistryFile(RegistryFile(), registryTemplate_, error)) return false;
  std::ofstream pages(folder_.Path() / "pages");
  for (const std::string& page : notFrames_) pages << page << "\n";
  if (!pages.flush()) {
    error = "cannot write the list of pages in " + folder_.Path().string();
    return false;
  }
  std::error_code failed;
  // The workers run this process's own file, even when a new build has replaced it since.
  program_ = "/proc/self/exe";
  if (access(program_.c_str(), X_OK) != 0) {
    error = "cannot find this program's own file (" + program_ + "): " + std::strerror(errno);
    return false;
  }
  if (!inPlace_) {
    fs::create_directories(outDir_, failed);
    if (failed) {
      error = "cannot make the folder " + outDir_.string() + ": " + failed.message();
      return false;
    }
    std::ofstream marker(outDir_ / kOutputMarker);
    marker << "Written by orvhtml translate. A folder holding this file is its output, and is never taken as a "
              "source again.\n";
  }
  return true;
}

// Keeps this run's part of the site; the frames of the other parts are left to them.
void SiteRun::TakeShard() {
  const ShardChoice& shard = request_.shard;
  // One part is the whole site: nothing to open to learn its frames.
  std::vector<SitePart> parts(1);
  if (shard.count > 1) {
    parts = PartitionSite(site_, shard.count);
  } else {
    for (auto [files, chosen] :
         {std::pair{site_.pages.size(), &parts[0].pages}, std::pair{site_.assets.size(), &parts[0].assets},
          std::pair{site_.links.size(), &parts[0].links}}) {
      for (size_t i = 0; i < files; ++i) chosen->push_back(i);
    }
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    if (static_cast<int>(p) == shard.index) continue;
    notFrames_.insert(notFrames_.end(), parts[p].frames.begin(), parts[p].frames.end());
  }
  const SitePart& mine = parts[static_cast<size_t>(shard.index)];
  shardLine_ = "part " + ShownShard(shard) + " of the site: " + std::to_string(mine.pages.size()) + " of " +
               std::to_string(site_.pages.size()) + " pages, " + std::to_string(mine.assets.size()) + " of " +
               std::to_string(site_.assets.size()) + " other files";
  auto keep = [](auto& files, const std::vector<size_t>& chosen) {
    std::remove_reference_t<decltype(files)> kept;
    for (size_t at : chosen) kept.push_back(files[at]);
    files = std::move(kept);
  };
  keep(site_.pages, mine.pages);
  keep(site_.assets, mine.assets);
  keep(site_.links, mine.links);
}

void SiteRun::PlaceAssets() {
  if (inPlace_) return;
  std::string error;
  for (const SiteFile& asset : site_.assets) {
    std::string target = OutputPathFor(asset.source, site_.root, outDir_, error);
    if (target.empty() || !WritesInside(target, outDir_)) {
      PrintError(asset.relative +
                 ": not copied: " + (target.empty() ? error : target + " lies outside " + outDir_.string()));
      status_ = kExitInputOutput;
      continue;
    }
    switch (PlaceAsset(asset.source, target, error)) {
      case CopyResult::Linked:
      case CopyResult::Copied:
        ++report_->Totals().filesCopied;
        break;
      case CopyResult::AlreadyThere:
        ++report_->Totals().filesUnchanged;
        break;
      case CopyResult::Failed:
        PrintError(asset.relative + ": not copied: " + error);
        status_ = kExitInputOutput;
        break;
    }
  }
  for (const SiteLink& link : site_.links) {
    std::string target = (outDir_ / link.relative).lexically_normal().string();
    if (!WritesInside(target, outDir_) || !PlaceLink(link.target, target, error)) {
      PrintError(link.relative + ": link not made: " + (error.empty() ? "it would lie outside the output" : error));
      status_ = kExitInputOutput;
      continue;
    }
    ++report_->Totals().linksMade;
  }
}

bool SiteRun::StartPage(const SiteFile& page, int slot) {
  auto running = std::make_unique<RunningPage>();
  running->page = &page;
  running->slot = slot;
  running->registry = (folder_.Path() / ("worker-" + std::to_string(nextWorker_++) + ".db")).string();
  std::error_code failed;
  fs::copy_file(registryTemplate_, running->registry, failed);
  std::string error;
  if (failed) {
    error = "cannot copy the registry file for its worker: " + failed.message();
  } else {
    std::vector<std::string> arguments = {kPageWorkerCommand,
                                          page.source,
                                          "--root=" + site_.root.string(),
                                          "--name=" + page.relative,
                                          "--pages=" + (folder_.Path() / "pages").string(),
                                          "--claims=" + (folder_.Path() / "claims").string()};
    arguments.insert(arguments.end(), request_.workerArguments.begin(), request_.workerArguments.end());
    arguments.push_back(inPlace_ ? "--in-place" : "--out-dir=" + outDir_.string());
    if (request_.memoryLimit > 0) {
      const int jobs = std::max(1, request_.jobs);
      arguments.push_back("--memory-share=" + std::to_string(request_.memoryLimit / jobs) + "," + std::to_string(jobs));
    }
    std::vector<std::string> environment = {"ORV_REGISTRY_FILE=" + running->registry};
    // A database's address goes by the environment, so that its password is not on the command
    // line any user of the machine may list.
    if (engines::IsDatabaseAddress(memoryFile_)) {
      environment.push_back("ORV_MEMORY_URL=" + memoryFile_);
    } else {
      arguments.push_back(memoryFile_.empty() ? "--no-memory" : "--memory=" + memoryFile_);
    }
    if (!memoryFile_.empty()) arguments.push_back("--memory-since=" + std::to_string(memoryRunStart_));
    running->process = std::make_unique<WorkerProcess>();
    if (running->process->Start(program_, arguments, environment, error)) {
      report_->Progress().PageStarted(slot, page.relative, page.size);
      running_.push_back(std::move(running));
      return true;
    }
  }
  report_->Progress().PageStarted(slot, page.relative, page.size);
  PageEnd failedStart;
  failedStart.reason = error;
  report_->Ended(slot, failedStart);
  return false;
}

void SiteRun::Handle(RunningPage& running, const std::string& line) {
  WorkerMessage message;
  if (!ReadWorkerMessage(line, message)) return;
  if (message.kind == WorkerMessage::Kind::Status) {
    report_->Progress().PageStatus(running.slot, message.percent, message.phase);
  } else if (message.kind == WorkerMessage::Kind::End) {
    running.end = std::move(message.end);
  }
}

void SiteRun::End(RunningPage& running) {
  int wait = running.process->Reap();
  // A worker that was killed left its engines running, handed over to this process.
  std::vector<pid_t> workers;
  for (const auto& other : running_) workers.push_back(other->process->Pid());
  reaper_.EndOrphans(workers);
  std::error_code failed;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(running.registry + suffix, failed);
  PageEnd end = running.end.value_or(PageEnd());
  if (running.killedSilent) {
    end.outcome = PageOutcome::Failed;
    char text[96];
    std::snprintf(text, sizeof text, "its worker gave no sign of life for %.0f s and was ended",
                  request_.pageTimeoutSeconds);
    end.reason = text;
  } else if (!running.end) {
    end.outcome = stopping_ ? PageOutcome::Stopped : PageOutcome::Failed;
    end.reason = "its worker " + DescribeWaitStatus(wait) + " before it finished" +
                 (running.lastError.empty() ? "" : " (last message: " + running.lastError + ")");
  } else if (end.outcome == PageOutcome::Stopped && !stopping_) {
    // Stopped by a signal that came from elsewhere than this run: the page is missing, so it
    // failed, and the run says so in its status.
    end.outcome = PageOutcome::Failed;
    end.reason = "its worker was stopped by a signal from outside the run; nothing was written for this page";
  }
  if (end.outcome == PageOutcome::Refused) {
    if (!report_->Refused() && end.refusal == Refusal::Context) {
      // The component reset Context in the worker's copy; the user's settings follow, as they
      // would have in a run of its own.
      std::string error;
      WriteSetting(*FindSetting(kSettingContext), "0", error);
    }
    stopping_ = true;
  }
  report_->Ended(running.slot, end);
}

// Only sends the signal; the workers stay in running_.
void SiteRun::StopAll(int signal) {
  for (auto& running : running_) running->process->Signal(signal);
}

void SiteRun::StartProgress() {
  std::uintmax_t bytes = 0;
  for (const SiteFile& page : site_.pages) bytes += page.size;
  report_ = std::make_unique<RunReport>(request_.quiet ? ProgressStyle::Quiet : request_.progress, request_.job.quick,
                                        site_.pages.size(), bytes);
  report_->Totals().part = shardLine_;
}

// The biggest pages first, so that no long page starts last while the other workers idle.
SiteRun::PageQueue SiteRun::QueueBiggestFirst() const {
  PageQueue queue;
  for (const SiteFile& page : site_.pages) queue.pending.push_back(&page);
  // Stable, so pages of equal size keep the order of the walk.
  std::stable_sort(queue.pending.begin(), queue.pending.end(),
                   [](const SiteFile* a, const SiteFile* b) { return a->size > b->size; });
  const int jobs = std::max(1, request_.jobs);
  for (int slot = 0; slot < jobs; ++slot) queue.freeSlots.insert(slot);
  return queue;
}

// A page that cannot be started leaves its slot free for the next.
void SiteRun::StartPages(PageQueue& queue) {
  while (!stopping_ && queue.next < queue.pending.size() && !queue.freeSlots.empty()) {
    // The lowest free slot is taken, and the index moves on whether or not the start succeeds, so
    // each page is tried once and the loop ends even if no worker can be started.
    int slot = *queue.freeSlots.begin();
    if (StartPage(*queue.pending[queue.next++], slot)) queue.freeSlots.erase(slot);
  }
}

SiteRun::WatchList SiteRun::ListWatched(const StopSignals& signals) const {
  WatchList list;
  // The signals' descriptor must stay at index 0, where WatchWorkers looks for it. The two vectors
  // grow together, so an index into one fits the other. Pipes that are already closed are left
  // out.
  list.fds.push_back({signals.Fd(), POLLIN, 0});
  list.owners.push_back({nullptr, -1});
  for (auto& running : running_) {
    for (int fd : {running->process->OutputFd(), running->process->ErrorFd()}) {
      if (fd < 0) continue;
      list.fds.push_back({fd, POLLIN, 0});
      list.owners.push_back({running.get(), fd});
    }
  }
  return list;
}

// Waits a little for the workers or a stop signal, and takes what came: the workers' lines on
// standard output are their messages, those on standard error are shown.
SiteRun::Watched SiteRun::WatchWorkers(StopSignals& signals) {
  WatchList list = ListWatched(signals);
  // Waits at most 100 ms, so that silent workers are noticed and the bar is redrawn even when
  // nothing arrives. A wait cut short by a signal is not a fault.
  if (poll(list.fds.data(), list.fds.size(), 100) < 0 && errno != EINTR) {
    PrintError(std::string("cannot watch the workers: ") + std::strerror(errno));
    StopAll(SIGKILL);
    status_ = kExitInputOutput;
    return Watched::CannotWatch;
  }
  // Looked at before the workers' lines, so a second stop signal is not held up by a flood of
  // output.
  if (list.fds[0].revents && TakeStopSignals(signals)) return Watched::Interrupted;
  for (size_t i = 1; i < list.fds.size(); ++i) {
    // Any event counts, not just POLLIN, so that a pipe closed at the other end is read to its end
    // as well.
    if (!list.fds[i].revents) continue;
    auto [running, fd] = list.owners[i];
    std::vector<std::string> lines;
    // Asked before Read, because OutputFd turns negative once the pipe is closed and the last
    // lines would then pass for error output.
    bool isOutput = fd == running->process->OutputFd();
    running->process->Read(fd, lines);
    for (const std::string& line : lines) {
      if (isOutput) {
        Handle(*running, line);
      } else {
        ShowErrorLine(*running, line);
      }
    }
  }
  return Watched::GoOn;
}

// The first stop signal stops the workers and lets them end; a second one kills them and ends
// the run at once (true).
bool SiteRun::TakeStopSignals(StopSignals& signals) {
  int arrived = signals.Take();
  if (arrived > 0 && !stopping_ && !report_->Refused()) {
    stopping_ = true;
    status_ = kExitStopped;
    report_->Progress().Message(
        "stopping: the pages being translated are left as they were; press Ctrl-C again to "
        "quit at once");
    StopAll(SIGTERM);
    --arrived;
  }
  if (arrived <= 0) return false;
  StopAll(SIGKILL);
  // A worker may have written its page and said so just before: that page stays, whole.
  std::string written;
  for (auto& running : running_) {
    std::vector<std::string> outputLines, errorLines;
    running->process->Drain(outputLines, errorLines);
    for (const std::string& line : outputLines) Handle(*running, line);
    if (running->end && running->end->outcome == PageOutcome::Translated)
      written += (written.empty() ? "" : ", ") + running->page->relative;
  }
  report_->Progress().Finish();
  PrintError("interrupted; nothing written for the pages being translated" +
             (written.empty() ? std::string() : " (written whole before the end: " + written + ")"));
  return true;
}

void SiteRun::ShowErrorLine(RunningPage& running, const std::string& line) {
  if (line.empty()) return;
  running.lastError = StripPrefix(line);
  report_->Progress().Message(running.lastError);
}

// Kills a worker that was silent for longer than the page may take. Over when both pipes are
// closed; or once its own output is closed and it has ended, though a child of its engine may
// keep standard error open.
bool SiteRun::IsOver(RunningPage& running, Clock::time_point now) {
  // Checked at each turn, so a worker is killed soon after its limit. A killed one counts as over
  // straight away, without waiting for its pipes, which a surviving child could hold open.
  if (running.process->PipesOpen() && request_.pageTimeoutSeconds > 0 &&
      now - running.process->LastHeard() > std::chrono::duration<double>(request_.pageTimeoutSeconds)) {
    running.killedSilent = true;
    running.process->Signal(SIGKILL);
  }
  return !running.process->PipesOpen() || running.killedSilent ||
         (running.process->OutputFd() < 0 && running.process->Exited());
}

// Takes the last lines of every worker that is over, ends its page and frees its slot.
void SiteRun::EndFinishedPages(PageQueue& queue) {
  const auto now = Clock::now();
  for (auto it = running_.begin(); it != running_.end();) {
    RunningPage& running = **it;
    if (!IsOver(running, now)) {
      ++it;
      continue;
    }
    std::vector<std::string> outputLines, errorLines;
    // Lines may still lie in the pipes, the result among them, so they are taken before End judges
    // the page.
    running.process->Drain(outputLines, errorLines);
    for (const std::string& line : outputLines) Handle(running, line);
    for (const std::string& line : errorLines) ShowErrorLine(running, line);
    End(running);
    // Comes before the erase, which destroys the record that running refers to.
    queue.freeSlots.insert(running.slot);
    it = running_.erase(it);
  }
}

int SiteRun::ExitStatus() const {
  if (status_ == kExitStopped) return kExitStopped;
  if (report_->Refused()) return kExitRefused;
  if (report_->PageFailed() || status_ == kExitInputOutput) return kExitInputOutput;
  if (report_->Totals().texts.failed > 0) return kExitEngine;
  return kExitTranslated;
}

int SiteRun::Run() {
  const auto started = Clock::now();
  StopSignals signals;
  std::string error;
  if (!Prepare(error)) {
    if (!error.empty()) PrintError(error);
    return status_ != kExitTranslated ? status_ : kExitInputOutput;
  }
  StartProgress();
  PlaceAssets();
  // Each turn: start pages in the free slots, wait for the workers, end the pages that are over.
  PageQueue queue = QueueBiggestFirst();
  for (;;) {
    StartPages(queue);
    if (running_.empty()) break;
    const Watched watched = WatchWorkers(signals);
    if (watched == Watched::CannotWatch) break;
    if (watched == Watched::Interrupted) return kExitInterrupted;
    EndFinishedPages(queue);
    report_->Progress().Tick();
  }
  report_->Totals().pagesSkipped += static_cast<long>(queue.pending.size() - queue.next);
  report_->Summarise(std::chrono::duration<double>(Clock::now() - started).count(), request_.quiet);
  return ExitStatus();
}

}  // namespace

int DefaultJobs() {
  cpu_set_t cpus;
  // Counts the processors this process may run on, so a run bound to 2 of 16 starts 2 workers. The
  // call can fail where the system has more processors than cpu_set_t can hold, and the number
  // online is used then.
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int TranslateSite(const SiteRequest& request) {
  SiteRun run(request);
  return run.Run();
}

}  // namespace host
