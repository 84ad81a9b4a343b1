#include "engines/run_tree.h"

#include <algorithm>
#include <cstdint>

namespace engines {
namespace {

constexpr size_t kLoose = SIZE_MAX;

// The parent of run d in the tree of the runs sent; kLoose when it names no earlier run.
size_t TreeParent(const std::vector<RunValues>& sent, size_t d) {
  LONG parent = sent[d].parent;
  return parent >= 0 && static_cast<size_t>(parent) < d ? static_cast<size_t>(parent) : kLoose;
}

// The runs of each parent, in the order sent (loose runs are nobody's).
std::vector<std::vector<size_t>> ChildrenOf(const std::vector<RunValues>& sent) {
  std::vector<std::vector<size_t>> children(sent.size());
  for (size_t d = 1; d < sent.size(); ++d) {
    if (size_t parent = TreeParent(sent, d); parent != kLoose) children[parent].push_back(d);
  }
  return children;
}

int64_t EndOf(const RunValues& run) { return static_cast<int64_t>(run.start) + run.length; }

std::string Shown(size_t d, const RunValues& run) {
  return "result run " + std::to_string(d) + " (start " + std::to_string(run.start) + ", length " +
         std::to_string(run.length) + ")";
}

// The runs of `family` ordered by start, the longer first where two start together.
void SortByStart(std::vector<size_t>& family, const std::vector<RunValues>& answer) {
  std::stable_sort(family.begin(), family.end(), [&](size_t a, size_t b) {
    if (answer[a].start != answer[b].start) return answer[a].start < answer[b].start;
    return answer[a].length > answer[b].length;
  });
}

// Finds the first two runs of `family` that overlap and parts them: where one lies inside the
// other, the outer one keeps the longer side of it (the earlier side when they are equal);
// otherwise the earlier one ends where the later begins; a run equal to another is emptied at
// its end. False when no two overlap.
bool MendOneOverlap(std::vector<size_t>& family, std::vector<RunValues>& answer) {
  SortByStart(family, answer);
  size_t reaching = kLoose;
  for (size_t d : family) {
    if (answer[d].length == 0) continue;
    if (reaching != kLoose && answer[d].start < EndOf(answer[reaching])) {
      RunValues& outer = answer[reaching];
      RunValues& inner = answer[d];
      const int64_t before = inner.start - outer.start;
      const int64_t after = EndOf(outer) - EndOf(inner);
      if (before == 0 && after == 0) {
        inner.start = static_cast<LONG>(EndOf(outer));
        inner.length = 0;
      } else if (after > before) {
        outer.start = static_cast<LONG>(EndOf(inner));
        outer.length = static_cast<LONG>(after);
      } else {
        outer.length = static_cast<LONG>(before);
      }
      return true;
    }
    if (reaching == kLoose || EndOf(answer[d]) > EndOf(answer[reaching])) reaching = d;
  }
  return false;
}

}  // namespace

std::string CheckRunsInText(const std::vector<RunValues>& sent, size_t textLength,
                            const std::vector<RunValues>& answer) {
  if (answer.size() != sent.size()) {
    return "the engine gave " + std::to_string(answer.size()) + " result runs for " + std::to_string(sent.size()) +
           " runs sent";
  }
  const int64_t length = static_cast<int64_t>(textLength);
  for (size_t d = 0; d < answer.size(); ++d) {
    if (answer[d].start < 0 || answer[d].length < 0 || EndOf(answer[d]) > length) {
      return Shown(d, answer[d]) + " does not fit a translation of " + std::to_string(textLength) + " characters";
    }
  }
  return {};
}

std::string CheckRunTree(const std::vector<RunValues>& sent, size_t textLength, const std::vector<RunValues>& answer) {
  if (std::string problem = CheckRunsInText(sent, textLength, answer); !problem.empty()) return problem;
  const int64_t length = static_cast<int64_t>(textLength);
  if (answer.empty()) return {};
  if (answer[0].start != 0 || answer[0].length != length) {
    return Shown(0, answer[0]) + " does not cover the whole translation of " + std::to_string(textLength) +
           " characters";
  }
  std::vector<std::vector<size_t>> children = ChildrenOf(sent);
  for (size_t parent = 0; parent < answer.size(); ++parent) {
    std::vector<size_t>& family = children[parent];
    for (size_t d : family) {
      if (answer[d].start < answer[parent].start || EndOf(answer[d]) > EndOf(answer[parent])) {
        return Shown(d, answer[d]) + " is not inside its parent, " + Shown(parent, answer[parent]);
      }
    }
    SortByStart(family, answer);
    size_t reaching = kLoose;  // the non-empty run that reaches furthest so far
    for (size_t d : family) {
      if (answer[d].length == 0) continue;
      if (reaching != kLoose && answer[d].start < EndOf(answer[reaching])) {
        return Shown(reaching, answer[reaching]) + " and " + Shown(d, answer[d]) + ", of one parent, overlap";
      }
      if (reaching == kLoose || EndOf(answer[d]) > EndOf(answer[reaching])) reaching = d;
    }
  }
  return {};
}

void FitRunsToTree(const std::vector<RunValues>& sent, size_t textLength, std::vector<RunValues>& answer) {
  if (answer.empty() || answer.size() != sent.size()) return;
  answer[0].start = 0;
  answer[0].length = static_cast<LONG>(textLength);
  auto clip = [&](size_t d, size_t parent) {
    const int64_t low = answer[parent].start, high = EndOf(answer[parent]);
    int64_t begin = std::clamp<int64_t>(answer[d].start, low, high);
    int64_t end = std::clamp<int64_t>(EndOf(answer[d]), begin, high);
    answer[d].start = static_cast<LONG>(begin);
    answer[d].length = static_cast<LONG>(end - begin);
  };
  for (size_t d = 1; d < answer.size(); ++d) {
    if (TreeParent(sent, d) == kLoose) clip(d, 0);
  }
  // Parents come before their runs, so each parent is final when its own runs are fitted.
  std::vector<std::vector<size_t>> children = ChildrenOf(sent);
  for (size_t parent = 0; parent < answer.size(); ++parent) {
    std::vector<size_t>& family = children[parent];
    for (size_t d : family) clip(d, parent);
    // Each mend makes one run a part of itself and parts two runs, so overlaps only go down.
    while (MendOneOverlap(family, answer)) {
    }
  }
}

}  // namespace engines
