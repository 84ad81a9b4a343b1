/*
 * Shows how far a run has come, as a bar redrawn in place or as one line for each page.
 * PageStarted, PageStatus and PageEnded update the page held under a slot and mark the display as
 * changed; Tick then redraws it at a limited rate. Messages first erase the bar and put it back
 * below themselves, so the two never mix. Erase depends on the line count that Draw leaves behind,
 * so nothing else should write to the terminal between them without clearing the bar's line.
 */
#include "host/site_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

namespace host {

namespace {

std::string Clock(double seconds) {
  // Rounded before it is split, so 59.6 becomes 1:00 and not 0:60; 3725 gives 1:02:05.
  long whole = std::lround(seconds);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

std::string Size(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMegabyte = std::uintmax_t{1024} * 1024;
  char text[32];
  if (bytes >= kMegabyte) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.0f kB", bytes / 1024.0);
  }
  return text;
}

int TerminalWidth(FILE* out) {
  winsize size{};
  // A pipe or file has no window size, and a very narrow one is not believed; both get 80 columns.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
  return 80;
}

double Seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

SiteProgress::SiteProgress(ProgressStyle style, bool quickMode, size_t pages, std::uintmax_t bytes, FILE* out)
    : style_(style),
      quickMode_(quickMode),
      out_(out),
      pages_(pages),
      bytes_(bytes),
      started_(std::chrono::steady_clock::now()) {}

std::string SiteProgress::Elapsed() const { return Clock(Seconds(std::chrono::steady_clock::now() - started_)); }

void SiteProgress::PageStarted(int slot, const std::string& name, std::uintmax_t size) {
  // Replaces whatever the slot held. Phase 0 is shown as "opening" until the first status arrives.
  current_[slot] = Current{name, size, 0, 0, std::chrono::steady_clock::now()};
  dirty_ = true;
}

void SiteProgress::PageStatus(int slot, int percent, int phase) {
  auto found = current_.find(slot);
  if (found == current_.end()) return;
  found->second.percent = percent;
  found->second.phase = phase;
  dirty_ = true;
}

void SiteProgress::PageEnded(int slot, PageOutcome outcome, const std::string& detail, const std::string& written) {
  auto found = current_.find(slot);
  // An end without a start is ignored: it is neither counted nor shown.
  if (found == current_.end()) return;
  // Copied because the erase below destroys the entry, while its name and start time are still
  // needed.
  Current page = found->second;
  current_.erase(found);
  ++done_;
  // The full size counts even for a failed page, so the bar can still reach its end.
  bytesDone_ += page.size;
  dirty_ = true;
  std::string seconds = std::to_string(Seconds(std::chrono::steady_clock::now() - page.started));
  // Keeps one decimal by cutting, not rounding: "3.456789" becomes "3.4 s".
  seconds = seconds.substr(0, seconds.find('.') + 2) + " s";
  std::string counter = "[";  // appended: gcc 12 wrongly warns (-Wrestrict) on "[" + std::string&&
  counter += std::to_string(done_) + "/" + std::to_string(pages_) + "] ";
  switch (outcome) {
    case PageOutcome::Translated:
      if (style_ == ProgressStyle::Plain) {
        Message(counter + page.name + ": translated (" + detail + ", " + seconds + ")" +
                (written.empty() ? std::string() : " -> " + written));
      }
      break;
    case PageOutcome::Stopped:
      if (style_ != ProgressStyle::Quiet) Message(counter + page.name + ": stopped; nothing written for it");
      break;
    // Refused and failed pages are reported in every style, Quiet included.
    default:
      Message(counter + page.name + ": " + OutcomeWord(outcome) + ": " + detail);
      break;
  }
}

void SiteProgress::Message(const std::string& line) {
  Erase();
  std::fprintf(out_, "orvhtml: %s\n", line.c_str());
  if (style_ == ProgressStyle::Bar) Draw();
  std::fflush(out_);
}

void SiteProgress::Tick() {
  if (style_ != ProgressStyle::Bar || !dirty_) return;
  auto now = std::chrono::steady_clock::now();
  // Too early a call leaves dirty_ set, so the change is drawn by a later Tick.
  if (now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  Erase();
  Draw();
  std::fflush(out_);
}

void SiteProgress::Finish() {
  Erase();
  std::fflush(out_);
}

const char* SiteProgress::PhaseName(int phase) const {
  if (quickMode_) {
    switch (phase) {
      case 1:
        return "attributes";
      case 3:
        return "body text";
    }
  } else {
    switch (phase) {
      case 1:
        return "collecting elements";
      case 2:
        return "grouping";
      case 3:
        return "translating";
    }
  }
  return "working";
}

void SiteProgress::Erase() {
  // Zero when no bar stands, which makes this harmless in the other styles and when called twice.
  if (linesDrawn_ == 0) return;
  // Back to the first line of the bar, then clear to the end of the screen.
  if (linesDrawn_ > 1) std::fprintf(out_, "\x1b[%dA", linesDrawn_ - 1);
  std::fprintf(out_, "\r\x1b[J");
  linesDrawn_ = 0;
}

std::string SiteProgress::OverallLine() const {
  // Bytes of the pages being translated count by how far they have gone.
  double done = static_cast<double>(bytesDone_);
  for (const auto& [slot, page] : current_) {
    // Outside quick mode the phases before 3 add nothing. A page of 1000 kB at 40% of phase 3 adds
    // 400 kB.
    if (page.phase >= 3 || quickMode_) done += page.size * (page.percent / 100.0) * (page.phase >= 3 ? 1.0 : 0.5);
  }
  // When no bytes are known, pages are counted instead, and a run without pages is complete.
  double fraction = bytes_ > 0 ? done / static_cast<double>(bytes_) : (pages_ ? double(done_) / pages_ : 1);
  // Keeps the count of dots below from going negative.
  if (fraction > 1) fraction = 1;
  constexpr int kWidth = 24;
  int filled = static_cast<int>(fraction * kWidth);
  double elapsed = Seconds(std::chrono::steady_clock::now() - started_);
  std::string line = "[";  // (appended, as above)
  line += std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " + std::to_string(done_) + "/" +
          std::to_string(pages_) + " pages, " + Size(static_cast<std::uintmax_t>(done)) + " of " + Size(bytes_) + ", " +
          Clock(elapsed);
  // Assumes the pace so far holds: a quarter done after 30 s means 120 s in all, so 1:30 left. The
  // thresholds avoid wild early guesses and a division by zero.
  if (fraction > 0.02 && elapsed > 1) line += ", about " + Clock(elapsed / fraction - elapsed) + " left";
  return line;
}

void SiteProgress::Draw() {
  // One column is left free so that a full line does not wrap, which would upset the line count
  // Erase goes by.
  int width = TerminalWidth(out_) - 1;
  auto put = [&](std::string line, bool last) {
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(width));
    std::fprintf(out_, "%s%s", line.c_str(), last ? "" : "\n");
  };
  constexpr size_t kShown = 8;
  // Worked out beforehand so that the last line can go without a newline: 10 pages take 1 + 8 + 1
  // = 10 lines.
  size_t lines = 1 + std::min(current_.size(), kShown) + (current_.size() > kShown ? 1 : 0);
  put(OverallLine(), lines == 1);
  size_t shown = 0;
  for (const auto& [slot, page] : current_) {
    if (shown == kShown) break;
    ++shown;
    put("  " + page.name + "  " + (page.phase ? PhaseName(page.phase) : "opening") + " " +
            std::to_string(page.percent) + "%",
        shown + 1 == lines);
  }
  if (current_.size() > kShown) put("  and " + std::to_string(current_.size() - kShown) + " more", true);
  linesDrawn_ = static_cast<int>(lines);
  lastDrawn_ = std::chrono::steady_clock::now();
  dirty_ = false;
}

}  // namespace host
