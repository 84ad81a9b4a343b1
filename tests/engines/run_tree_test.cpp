// Mending answers to the tree of the runs sent: each mended answer passes the check, and each
// run gives up only what it must.
#include "engines/run_tree.h"

#include <gtest/gtest.h>

namespace {

using engines::RunValues;

// Runs sent: 1 and 3 beside each other in run 0, 2 inside 1, 4 loose.
const std::vector<RunValues> kSent = {
    {0, 8, 0, 0, -1, 2}, {0, 5, 0, 1, 0, 1}, {3, 2, 0, 2, 1, 0}, {6, 2, 0, 3, 0, 0}, {6, 1, 0, 4, -1, 0}};

struct Span {
  LONG start, length;
  bool operator==(const Span&) const = default;
};

std::vector<RunValues> Answer(const std::vector<Span>& spans) {
  std::vector<RunValues> runs = kSent;
  for (size_t d = 0; d < spans.size(); ++d) runs[d].start = spans[d].start, runs[d].length = spans[d].length;
  return runs;
}

std::vector<Span> Spans(const std::vector<RunValues>& runs) {
  std::vector<Span> spans;
  for (const RunValues& run : runs) spans.push_back({run.start, run.length});
  return spans;
}

TEST(RunTree, MendsAnswersSoThatTheyFitGivingUpOnlyWhatOverlaps) {
  struct Case {
    const char* what;
    std::vector<Span> answer;
    std::vector<Span> mended;
  };
  const Case cases[] = {
      {"fits already", {{0, 20}, {0, 9}, {2, 3}, {12, 4}, {12, 1}}, {{0, 20}, {0, 9}, {2, 3}, {12, 4}, {12, 1}}},
      {"run 0 short, a child past its parent",
       {{0, 3}, {0, 9}, {6, 5}, {12, 4}, {12, 1}},
       {{0, 20}, {0, 9}, {6, 3}, {12, 4}, {12, 1}}},
      // A run whose marks came back around its sibling keeps its longer side.
      {"a run around its sibling",
       {{0, 20}, {0, 20}, {0, 2}, {3, 5}, {3, 1}},
       {{0, 20}, {8, 12}, {8, 0}, {3, 5}, {3, 1}}},
      {"a run reaching into the next",
       {{0, 20}, {0, 10}, {2, 3}, {6, 8}, {6, 1}},
       {{0, 20}, {0, 6}, {2, 3}, {6, 8}, {6, 1}}},
      {"every run the whole text",
       {{0, 20}, {0, 20}, {0, 20}, {0, 20}, {0, 20}},
       {{0, 20}, {0, 20}, {0, 20}, {20, 0}, {0, 20}}},
  };
  for (const Case& c : cases) {
    std::vector<RunValues> runs = Answer(c.answer);
    engines::FitRunsToTree(kSent, 20, runs);
    EXPECT_EQ(Spans(runs), c.mended) << c.what;
    EXPECT_EQ(engines::CheckRunTree(kSent, 20, runs), "") << c.what;
    for (size_t d = 0; d < runs.size(); ++d) EXPECT_EQ(runs[d].parent, kSent[d].parent) << c.what;
  }
}

TEST(RunTree, ManySiblingsOverlappingEachOtherAreAllParted) {
  // Run 0 and eight runs of it, each reaching over the next ones.
  std::vector<RunValues> sent = {{0, 40, 0, 0, -1, 8}};
  std::vector<RunValues> answer = {{0, 40, 0, 0, -1, 8}};
  for (LONG d = 1; d <= 8; ++d) {
    sent.push_back({d * 4, 3, 0, d, 0, 0});
    answer.push_back({(8 - d) * 3, 12 + d, 0, d, 0, 0});
  }
  engines::FitRunsToTree(sent, 40, answer);
  EXPECT_EQ(engines::CheckRunTree(sent, 40, answer), "");
}

}  // namespace
