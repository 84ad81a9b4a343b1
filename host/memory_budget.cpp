#include "host/memory_budget.h"

#include "html/page_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace host {
namespace {

constexpr size_t kResidentPerByte = 56;         // an opened document
constexpr size_t kPeakPerByteQuick = 92;        // while it is translated in quick mode
constexpr size_t kPeakPerByteStructured = 100;  // and in structured mode
// The read-back check (html/save_check.h) parses the saved page again beside the document it
// holds, when the page is saved and when a page with MathML, SVG or nested forms is opened: a
// second tree, as large as an opened document, and the saved text in UTF-16 and UTF-8 (measured:
// the second tree took what the first did, 34 to 37 bytes a byte on flat and corpus pages).
constexpr size_t kCheckPerByte = kResidentPerByte + 4;
constexpr size_t kMaxDocumentBytes = size_t{1} << 30;

// What one document takes at its peak, per byte: translated or checked, whichever takes more.
size_t PeakPerByte(bool quick) {
  return std::max(quick ? kPeakPerByteQuick : kPeakPerByteStructured, kResidentPerByte + kCheckPerByte);
}

// Sums and products stop at the largest size_t instead of wrapping round, since a wrapped, small
// estimate would let a huge page pass the limit.
size_t Saturated(size_t a, size_t b) {
  return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

// The factor must not be 0, as it is divided by; the callers pass constants or their differences,
// the least being 92 - 56 = 36.
size_t Times(size_t bytes, size_t factor) {
  return bytes > std::numeric_limits<size_t>::max() / factor ? std::numeric_limits<size_t>::max() : bytes * factor;
}

// A number from a control group file: "max" and unreadable files give 0.
size_t CgroupNumber(const char* file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || text == "max") return 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

size_t AvailableMemory() {
  size_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      // The name with its colon is 13 characters long, and the figure is in units of 1024 bytes:
      // "MemAvailable: 2048 kB" gives 2097152.
      available = std::strtoull(line.c_str() + 13, nullptr, 10) * 1024;
      break;
    }
  }
  size_t limit = CgroupNumber("/sys/fs/cgroup/memory.max");
  if (limit > 0) {
    size_t used = CgroupNumber("/sys/fs/cgroup/memory.current");
    // Usage can be above the limit, where a plain unsigned subtraction would wrap to a huge room.
    // With a limit of 4 GiB, 3 GiB used and 8 GiB available on the machine, the result is 1 GiB.
    size_t room = limit > used ? limit - used : 0;
    available = available == 0 ? room : std::min(available, room);
  }
  return available;
}

bool ParseMemorySize(const std::string& text, size_t& bytes) {
  char* end = nullptr;
  double number = std::strtod(text.c_str(), &end);
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (text.empty() || end == text.c_str() || !(number > 0)) return false;
  std::string unit(end);
  double scale = 1;
  if (unit == "K" || unit == "k")
    scale = 1024.0;
  else if (unit == "M" || unit == "m")
    scale = 1024.0 * 1024;
  else if (unit == "G" || unit == "g")
    scale = 1024.0 * 1024 * 1024;
  else if (unit == "T" || unit == "t")
    scale = 1024.0 * 1024 * 1024 * 1024;
  else if (!unit.empty())
    return false;
  double value = number * scale;
  // A value under one byte would be cut to 0, which MemoryBudget takes as no limit. The upper
  // bound refuses infinity and keeps the cast in range. "1.5G" gives 1610612736.
  if (value < 1 || value > 1e18) return false;
  bytes = static_cast<size_t>(value);
  return true;
}

MemoryBudget::MemoryBudget(size_t limit, bool quickMode, bool limitGiven, int sharedBy)
    : limit_(limit), quick_(quickMode), limitGiven_(limitGiven), sharedBy_(std::max(1, sharedBy)) {}

size_t MemoryBudget::Needed(size_t bytes) const {
  const size_t peak = PeakPerByte(quick_);
  size_t extra = std::max(extra_, Times(bytes, peak - kResidentPerByte));
  return Saturated(Saturated(resident_, Times(bytes, kResidentPerByte)), extra);
}

size_t MemoryBudget::LargestDocument() const {
  if (limit_ == 0) return kMaxDocumentBytes;
  const size_t peak = PeakPerByte(quick_);
  size_t room = limit_ > Saturated(resident_, extra_) ? limit_ - Saturated(resident_, extra_) : 0;
  return std::min(kMaxDocumentBytes, room / peak);
}

std::string MemoryBudget::Advice() const {
  if (sharedBy_ > 1) {
    return "this page's worker has " + html::SizeText(limit_) + ", its share of what the run may take with --jobs " +
           std::to_string(sharedBy_) + "; fewer --jobs, or --max-memory SIZE for the whole run, give it more";
  }
  // The suggested size is always above the present limit: whole GiB are doubled and one is added,
  // so 3.5 GiB suggests 7G and anything under 1 GiB suggests 1G.
  return limitGiven_ ? "--max-memory SIZE sets how much the run may take (it is " + html::SizeText(limit_) + " now)"
                     : "if you know that more memory will be free, --max-memory SIZE raises the limit (for example "
                       "--max-memory " +
                           std::to_string((limit_ >> 30) * 2 + 1) +
                           "G), at the risk of the system "
                           "ending the run";
}

bool MemoryBudget::Fits(size_t bytes, std::string& why) const {
  if (limit_ == 0 || Needed(bytes) <= limit_) return true;
  const size_t peak = PeakPerByte(quick_);
  size_t room = limit_ > resident_ ? (limit_ - resident_) / peak : 0;
  why = html::SizeText(bytes) + ": translating it in " + (quick_ ? "quick" : "structured") + " mode would take about " +
        html::SizeText(Needed(bytes)) + " of memory" + (resident_ ? " with the pages opened before it" : "") +
        ", and " + (limitGiven_ && sharedBy_ == 1 ? "--max-memory allows " : "") + html::SizeText(limit_) +
        (limitGiven_ && sharedBy_ == 1 ? "" : " are available") + "; pages up to " +
        html::SizeText(std::min(room, kMaxDocumentBytes)) + " fit. Not opened; " + Advice();
  return false;
}

void MemoryBudget::Opened(size_t largestDocument, size_t allDocuments) {
  const size_t peak = PeakPerByte(quick_);
  resident_ = Saturated(resident_, Times(allDocuments, kResidentPerByte));
  extra_ = std::max(extra_, Times(largestDocument, peak - kResidentPerByte));
}

}  // namespace host
