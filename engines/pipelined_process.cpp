/*
 * Runs an outside program and sends it requests without waiting for the earlier answers, which are
 * matched to requests by their order. Submit queues a ticket, a writer thread sends the requests,
 * a reader thread cuts the output at the delimiter and settles the oldest ticket, and Wait sleeps
 * until its ticket is settled. The mutex guards the queues, tickets and flags the threads share. A
 * failure fails all pending tickets at once, and the next Submit starts the program anew.
 */
#include "engines/pipelined_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace engines {

namespace {
constexpr size_t kErrorTailBytes = 4096;
}

// Shared by the caller and the queues, so it outlives its place in them. Its fields are read and
// set under the mutex; writtenAt means something only once written is true.
struct PipelinedProcess::Ticket {
  enum class State { Waiting, Answered, Failed };
  State state = State::Waiting;
  uint64_t id = 0;
  bool taken = false;  // taken off the queue for writing
  bool written = false;
  std::chrono::steady_clock::time_point writtenAt;
  std::string answer;  // or, when failed, why
};

PipelinedProcess::PipelinedProcess(std::vector<std::string> arguments, char delimiter,
                                   std::chrono::milliseconds timeout, AnswerIds ids)
    : arguments_(std::move(arguments)), delimiter_(delimiter), timeout_(timeout), ids_(std::move(ids)) {}

PipelinedProcess::~PipelinedProcess() { Stop(); }

void PipelinedProcess::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  StopLocked(lock);
}

// The caller holds the lock, which is let go for the joins because both threads need it to finish.
// The process is stopped and the wake pipe closed only after the joins, as the threads use those
// descriptors until they end.
void PipelinedProcess::StopLocked(std::unique_lock<std::mutex>& lock) {
  if (!running_) return;
  Break("the engine was stopped");
  if (wake_[1] >= 0) {
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
  }
  lock.unlock();
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
  lock.lock();
  process_.Stop();
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    // Marks the descriptor as closed, so that a later Break does not write to it.
    fd = -1;
  }
  running_ = false;
}

bool PipelinedProcess::StartLocked(std::unique_lock<std::mutex>& lock, std::string& error) {
  // Clears up after a broken run, whose threads are still to be joined and whose pipes are still
  // open.
  StopLocked(lock);
  if (!process_.Start(arguments_, error)) return false;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    process_.Stop();
    error = "cannot make a pipe";
    return false;
  }
  ++starts_;
  running_ = true;
  broken_ = false;
  inputClosed_ = false;
  idsCopied_ = false;
  errorTail_.clear();
  lastAnswer_ = std::chrono::steady_clock::now();
  writer_ = std::thread(&PipelinedProcess::WriteRequests, this);
  reader_ = std::thread(&PipelinedProcess::ReadAnswers, this);
  return true;
}

// Needs the lock held. The first reason stands, as later calls return at once. It neither joins
// the threads nor stops the process, because the reader and writer call it themselves; StopLocked
// does that later.
void PipelinedProcess::Break(const std::string& why) {
  if (broken_) return;
  broken_ = true;
  std::string reason = why;
  if (size_t begin = errorTail_.find_first_not_of(" \t\r\n"); begin != std::string::npos) {
    reason += ": " + errorTail_.substr(begin, errorTail_.find_last_not_of(" \t\r\n") + 1 - begin);
  }
  // Submit puts each ticket here as well as in the write queue, so requests not yet written fail
  // too and none is left waiting.
  for (const TicketPtr& ticket : awaiting_) {
    ticket->state = Ticket::State::Failed;
    ticket->answer = reason;
  }
  awaiting_.clear();
  toWrite_.clear();
  if (wake_[1] >= 0) {
    // Nobody reads this byte, so the pipe stays readable and wakes both threads, whichever polls
    // first.
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
  }
  changed_.notify_all();
}

PipelinedProcess::TicketPtr PipelinedProcess::Submit(const std::string& request, std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if ((!running_ || broken_) && !StartLocked(lock, error)) return nullptr;
  auto ticket = std::make_shared<Ticket>();
  // StartLocked leaves the counter alone, so ids are not used again after a restart.
  ticket->id = nextId_++;
  toWrite_.push_back({ids_.tag ? ids_.tag(request, ticket->id) : request, ticket});
  // Both queues grow under one lock and so keep the same order, which matching answers by position
  // relies on.
  awaiting_.push_back(ticket);
  changed_.notify_all();
  return ticket;
}

// Needs a ticket that is not null, and Submit gives null when the start fails. It has no time
// limit of its own: the reader's deadline or a Break settles the ticket.
bool PipelinedProcess::Wait(const TicketPtr& ticket, std::string& answer, std::string& why) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return ticket->state != Ticket::State::Waiting; });
  if (ticket->state == Ticket::State::Failed) {
    why = ticket->answer;
    return false;
  }
  answer = ticket->answer;
  return true;
}

size_t PipelinedProcess::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return awaiting_.size();
}

void PipelinedProcess::WriteRequests() {
  // A write to a program that has gone away gives EPIPE here, never a signal.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
  const int input = process_.InputPipe();
  for (;;) {
    std::string request;
    TicketPtr ticket;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A program that does not give ids back gets its next request once it answered the last.
      changed_.wait(lock, [&] {
        // Without idOf requests go out freely. With it, and requests 1, 2 and 3 queued, 1 goes as
        // the oldest unanswered, and 2 waits for its answer; if that carries an id, 2 and 3 then
        // go without waiting.
        return broken_ || (!toWrite_.empty() && (!ids_.idOf || idsCopied_ || awaiting_.empty() ||
                                                 awaiting_.front() == toWrite_.front().second));
      });
      if (broken_) return;
      request = std::move(toWrite_.front().first);
      ticket = std::move(toWrite_.front().second);
      // Set before the first byte goes out, because an answer can arrive before the writer gets to
      // set written below.
      ticket->taken = true;
      toWrite_.pop_front();
    }
    // Runs without the lock, so answers are still taken while the program is slow to read. A
    // partial write goes on where it stopped, and polling the wake pipe lets Stop end a wait on a
    // program that does not read.
    for (size_t written = 0; written < request.size();) {
      pollfd fds[2] = {{input, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        Break("cannot wait for the engine");
        return;
      }
      if (fds[1].revents) return;
      ssize_t put = write(input, request.data() + written, request.size() - written);
      if (put > 0) {
        written += static_cast<size_t>(put);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        // The program may have answered what it read before it went: the reader takes those
        // answers to the end of its output, and fails only the requests never written.
        std::lock_guard<std::mutex> lock(mutex_);
        inputClosed_ = true;
        changed_.notify_all();
        return;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Starts the clock for this request; until then the reader applies no deadline to it.
    ticket->written = true;
    ticket->writtenAt = std::chrono::steady_clock::now();
  }
}

void PipelinedProcess::ReadAnswers() {
  errorLine_.clear();
  ReadUntilBroken();
  // Whichever way the reading ended, this hands over what is left of a last line without a line
  // break.
  if (errorLines_) PassLines(errorLine_, true, errorLines_);
}

void PipelinedProcess::ReadUntilBroken() {
  const int output = process_.OutputPipe();
  const int errors = process_.ErrorPipe();
  const int ended = process_.ExitWatch();
  std::string pending;
  char buffer[65536];
  for (;;) {
    // At most 100 ms a round, since nothing wakes this poll when the writer sets written or
    // inputClosed_.
    int wait = 100;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (broken_) return;
      if (inputClosed_ && !awaiting_.empty() && !awaiting_.front()->written) {
        Break("the engine stopped reading");
        return;
      }
      if (!awaiting_.empty() && awaiting_.front()->written) {
        // Counted from the later of the two times, so a request does not pay for those before it:
        // with a timeout of 5000 ms, written at 0 and the last answer at 3000, it has until 8000.
        auto deadline = std::max(lastAnswer_, awaiting_.front()->writtenAt) + timeout_;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          Break("no answer within " + std::to_string(timeout_.count()) + " ms");
          return;
        }
        // The time left was rounded down, so one millisecond more keeps the poll from ending just
        // short of the deadline: 40 left waits 41, 3000 left waits 100.
        wait = static_cast<int>(std::min<int64_t>(left.count() + 1, wait));
      }
    }
    pollfd fds[4] = {{output, POLLIN, 0}, {errors, POLLIN, 0}, {wake_[0], POLLIN, 0}, {ended, POLLIN, 0}};
    if (poll(fds, 4, wait) < 0) {
      if (errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      Break("cannot wait for the engine");
      return;
    }
    if (fds[2].revents) return;
    // Reads what waits on the error pipe (when `drain`, what is there now, up to a bound a
    // program that keeps writing cannot hold us past) into the tail that failures cite.
    // Each line also goes to the listener whole, outside the lock.
    auto takeErrors = [&](bool drain) {
      ssize_t got = 0;
      // Sixteen reads of 64 KiB limit a drain to 1 MiB.
      for (int reads = 0; reads < 16 && (got = read(errors, buffer, sizeof buffer)) > 0; ++reads) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          errorTail_.append(buffer, static_cast<size_t>(got));
          if (errorTail_.size() > kErrorTailBytes) errorTail_.erase(0, errorTail_.size() - kErrorTailBytes);
        }
        if (errorLines_) {
          errorLine_.append(buffer, static_cast<size_t>(got));
          PassLines(errorLine_, false, errorLines_);
        }
        if (!drain) break;
      }
    };
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) takeErrors(false);
    // Ended, with all it wrote read: a helper it left may hold the output open, but no answer
    // comes any more.
    const bool gone = fds[3].revents && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    if (!gone && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t got = gone ? 0 : read(output, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      // The program's last words may still wait behind its closed output: they say why it went.
      takeErrors(true);
      std::lock_guard<std::mutex> lock(mutex_);
      Break("the engine stopped");
      return;
    }
    if (got < 0) continue;
    pending.append(buffer, static_cast<size_t>(got));
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before any is handed out: an answer too many means that every answer may belong
    // to another request.
    const size_t answers = static_cast<size_t>(std::count(pending.begin(), pending.end(), delimiter_));
    // With three tickets waiting and two of them taken for writing, a third answer breaks the run.
    // This check also ensures that the loop below finds a ticket at the front for each answer.
    if (answers > 0 && (answers > awaiting_.size() || !awaiting_[answers - 1]->taken)) {
      Break("the engine answered more often than it was asked");
      return;
    }
    size_t begin = 0;
    for (size_t found; (found = pending.find(delimiter_, begin)) != std::string::npos; begin = found + 1) {
      std::string answer = pending.substr(begin, found - begin);
      if (ids_.idOf) {
        const std::optional<uint64_t> id = ids_.idOf(answer);
        if (id && *id != awaiting_.front()->id) {
          Break("the engine gave the answer to request " + std::to_string(*id) + " in the place of request " +
                std::to_string(awaiting_.front()->id));
          return;
        }
        // Answers without ids are accepted until the first one with an id; from then on requests
        // overlap, and a missing id could hide a shift.
        if (!id && idsCopied_) {
          Break("the engine gave an answer without its request's id");
          return;
        }
        if (id) idsCopied_ = true;
      }
      TicketPtr ticket = std::move(awaiting_.front());
      awaiting_.pop_front();
      ticket->answer = std::move(answer);
      ticket->state = Ticket::State::Answered;
      lastAnswer_ = std::chrono::steady_clock::now();
    }
    if (begin > 0) {
      // Keeps the start of an answer whose delimiter has not come yet for the next read.
      pending.erase(0, begin);
      changed_.notify_all();
    }
  }
}

}  // namespace engines
