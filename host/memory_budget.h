// How much memory a run may take, and whether the pages it opens fit in it. Opening a page and
// translating it take memory in proportion to its size; a page that would need more than the
// machine has is refused with a clear message instead of the system ending the run.
//
// Every page and frame of a run is opened before any is translated, so the documents stay in
// memory together; translating one takes more for as long as it runs. The factors are what the
// current parser and document model were measured to take per byte of a page (bench figures
// beside the page sizes: a 10 MB page held 520 MB opened, 890 MB at the peak in quick mode); the
// read-back check of a save, which parses the saved page again beside the document, counts as
// such a peak too. They are estimates, and err on the large side.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// What the system says is available now: MemAvailable, or less under a control group's limit.
// 0 when it cannot tell.
size_t AvailableMemory();
// "8G", "500M", "1.5G", "123456" (bytes); K, M, G, T are powers of 1024.
bool ParseMemorySize(const std::string& text, size_t& bytes);

class MemoryBudget {
 public:
  // `limit` 0: no limit known, nothing is refused. `sharedBy` > 1: the limit is this worker's
  // share of a site run's, which that many workers share.
  MemoryBudget(size_t limit, bool quickMode, bool limitGiven, int sharedBy = 1);

  // The largest document that may still be opened (for frames, whose size is known only then).
  size_t LargestDocument() const;
  // Whether a page of `bytes` may be opened and translated after the pages opened so far; when
  // not, `why` says so, with the limit and the option that raises it.
  bool Fits(size_t bytes, std::string& why) const;
  // Counts a page that was opened (the size of its largest document, and of all of them).
  void Opened(size_t largestDocument, size_t allDocuments);
  // What to tell a user whose document was refused for its size.
  std::string Advice() const;

 private:
  size_t Needed(size_t bytes) const;

  size_t limit_;
  bool quick_;
  bool limitGiven_;
  int sharedBy_;
  size_t resident_ = 0;
  size_t extra_ = 0;  // the most that translating one of the opened documents adds
};

}  // namespace host
