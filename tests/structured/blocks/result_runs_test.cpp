// Fitting a translation's result runs onto the tree of segments, and the order of a parent's
// children in the translation, on small segment tables with no document behind them.
#include "structured/result_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/engine.h"

namespace {

// One segment: its element row, its parent's row, its source run and its result run. Segment 0
// is the sub-block (row 0, no parent).
struct Segment {
  // In the case tables a segment's row is also its index, and a parent comes before its children.
  int32_t row;
  int32_t parentRow;
  // Both runs are a start and a length in characters, with » counted as one: in "Read » now" the
  // sign is at 5 and "now" begins at 7.
  int32_t sourceStart, sourceLength;
  int32_t resultStart, resultLength;
  // Last and with a default, so that the case tables can leave it out.
  bool kept = false;
};

// Fills segments, sourceRuns and resultRuns in step, so that one index means the same segment in
// all three. It needs at least one segment, because segment 0 is written to after the loop.
SegmentTable MakeTable(const char* source, const char* translation, const std::vector<Segment>& segments) {
  SegmentTable table;
  for (const Segment& given : segments) {
    SegmentEntry entry;
    entry.elementRow = given.row;
    entry.parentRow = given.parentRow;
    table.segments.push_back(std::move(entry));
    FormatRunInfo sourceRun;
    sourceRun.start = given.sourceStart;
    sourceRun.length = given.sourceLength;
    sourceRun.style = given.kept ? int32_t(kRunStyleKeep) : 0;
    table.sourceRuns.push_back(sourceRun);
    FormatRunInfo resultRun;
    resultRun.start = given.resultStart;
    resultRun.length = given.resultLength;
    table.resultRuns.push_back(resultRun);
  }
  table.segmentCount = int32_t(segments.size());
  // Only the sub-block gets a text. What a leaf says has to be cut from this string by its source
  // run: 5 and 1 in "Read » now" give "»".
  table.segments[0].text = Bstr(source);
  table.translatedText = Bstr(translation);
  return table;
}

struct Slice {
  int32_t start, length;
  bool operator==(const Slice& other) const { return start == other.start && length == other.length; }
};
// GoogleTest calls this for failure messages. The second number is the length, not the end: {8, 2}
// prints as [8,2).
void PrintTo(const Slice& run, std::ostream* out) { *out << "[" << run.start << "," << run.length << ")"; }

struct FitCase {
  const char* name;
  const char* source;
  const char* translation;
  std::vector<Segment> segments;
  std::vector<Slice> fitted;       // the result runs afterwards
  // True only for a lost leaf whose text was looked for and has no free place in the translation,
  // or for none at all when that text still stands inside a sibling's slice.
  std::vector<bool> keepsOwnText;  // per segment
};

// A run is cut to its parent first: {8, 5} under {0, 10} becomes {8, 2}. Then siblings share out
// what overlaps: {4, 6} beside {0, 6} starts at 6 and becomes {6, 4}. The parent's fitted run is
// the one that counts for a grandchild: {3, 7} is fitted to {5, 5}, so {4, 3} below it, which ends
// at 7, becomes {5, 2}.
TEST(ResultRunFitting, RunsFitTheTreeAndLostLeavesTakeTheirText) {
  // A leaf is lost when its result run came in empty, not when fitting emptied it, as with {2, 3}
  // inside {0, 8}, which ends as {5, 0}. In "» X » Y » Z" the sign stands at 0, 4 and 8; the run
  // starts at 5, so 4 wins.
  const std::vector<FitCase> cases = {
      {"runs that fit stay",
       "ab cd",
       "AB CD",
       {{0, -1, 0, 5, 0, 5}, {1, 0, 0, 2, 0, 2}, {2, 0, 3, 2, 3, 2}},
       {{0, 5}, {0, 2}, {3, 2}},
       {false, false, false}},
      {"a child past its parent's end is cut at it",
       "abcdefghij",
       "ABCDEFGHIJ",
       {{0, -1, 0, 10, 0, 10}, {1, 0, 8, 2, 8, 5}},
       {{0, 10}, {8, 2}},
       {false, false}},
      {"a child before its parent's start begins at it",
       "abcdefghij",
       "xxABCDEFGHIJ",
       {{0, -1, 0, 10, 2, 10}, {1, 0, 0, 3, 0, 4}},
       {{2, 10}, {2, 2}},
       {false, false}},
      {"the sibling that begins first keeps the part both hold",
       "abcdefghij",
       "ABCDEFGHIJ",
       {{0, -1, 0, 10, 0, 10}, {1, 0, 0, 5, 4, 6}, {2, 0, 5, 5, 0, 6}},
       {{0, 10}, {6, 4}, {0, 6}},
       {false, false, false}},
      {"a sibling inside another is emptied, and not taken for lost",
       "abcdefghij",
       "ABCDEFGHIJ",
       {{0, -1, 0, 10, 0, 10}, {1, 0, 0, 8, 0, 8}, {2, 0, 8, 2, 2, 3}},
       {{0, 10}, {0, 8}, {5, 0}},
       {false, false, false}},
      {"a grandchild fits its parent as fitted",
       "abcdefghij",
       "ABCDEFGHIJ",
       {{0, -1, 0, 10, 0, 10}, {1, 0, 0, 5, 0, 5}, {2, 0, 5, 5, 3, 7}, {3, 2, 6, 2, 4, 3}},
       {{0, 10}, {0, 5}, {5, 5}, {5, 2}},
       {false, false, false, false}},
      {"a lost leaf takes its text where no sibling has it",
       "Read » now",
       "Lea » ahora",
       {{0, -1, 0, 10, 0, 11}, {1, 0, 0, 4, 0, 3}, {2, 0, 5, 1, 0, 0}, {3, 0, 7, 3, 6, 5}},
       {{0, 11}, {0, 3}, {4, 1}, {6, 5}},
       {false, false, false, false}},
      {"of two places the one nearest the run wins",
       "x » y » z",
       "» X » Y » Z",
       {{0, -1, 0, 9, 0, 11}, {1, 0, 2, 1, 5, 0}},
       {{0, 11}, {4, 1}},
       {false, false}},
      {"a lost leaf's text only inside a sibling's slice stays there",
       "go » on",
       "VA»ON",
       {{0, -1, 0, 7, 0, 5}, {1, 0, 0, 2, 0, 3}, {2, 0, 3, 1, 0, 0}, {3, 0, 5, 2, 2, 3}},
       {{0, 5}, {0, 3}, {0, 0}, {3, 2}},
       {false, false, false, false}},
      {"a lost leaf whose text the translation lacks keeps it",
       "Read » now",
       "Lea ahora",
       {{0, -1, 0, 10, 0, 9}, {1, 0, 5, 1, 0, 0}},
       {{0, 9}, {0, 0}},
       {false, true}},
      {"a leaf of blanks only is not looked for",
       "a   b",
       "A B",
       {{0, -1, 0, 5, 0, 3}, {1, 0, 1, 3, 0, 0}},
       {{0, 3}, {0, 0}},
       {false, false}},
      {"a kept run answered empty is left to the kept rule",
       "a » b",
       "A B",
       {{0, -1, 0, 5, 0, 3}, {1, 0, 2, 1, 0, 0, true}},
       {{0, 3}, {0, 0}},
       {false, false}},
      {"a lost parent is not a leaf",
       "a »x« b",
       "A B",
       {{0, -1, 0, 7, 0, 3}, {1, 0, 2, 3, 0, 0}, {2, 1, 3, 1, 0, 0}},
       {{0, 3}, {0, 0}, {0, 0}},
       {false, false, true}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentTable table = MakeTable(c.source, c.translation, c.segments);
    // The fitted runs are written back into the table, while the return value holds only the
    // flags, so both have to be checked.
    const std::vector<bool> keepsOwnText = FitResultRuns(table, SegmentChildren(table));
    std::vector<Slice> fitted;
    for (const FormatRunInfo& run : table.resultRuns) fitted.push_back({run.start, run.length});
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_EQ(keepsOwnText, c.keepsOwnText);
  }
}

struct OrderCase {
  const char* name;
  std::vector<Segment> segments;
  // Index of the segment whose direct children are put in order; grandchildren do not appear in
  // the lists.
  int32_t parent;
  std::vector<int32_t> docOrder, transOrder;
  // True exactly when the two orders differ.
  bool moved;
};

// Only children with a slice of some length change places. With starts 18 (empty), 20 and 15,
// child 3 goes before child 2 and not before the empty child 1, which gives 1, 3, 2. With starts
// 10, 2 (empty) and 0, child 3 goes to the front and child 2 stays behind child 1, although 2 is
// less than 10.
TEST(ResultRunFitting, ChildrenTakeTheOrderOfTheirSlices) {
  const std::vector<OrderCase> cases = {
      {"the translation keeps the order",
       {{0, -1, 0, 20, 0, 20}, {1, 0, 0, 3, 0, 3}, {2, 0, 5, 3, 5, 3}, {3, 0, 10, 3, 10, 3}},
       0,
       {1, 2, 3},
       {1, 2, 3},
       false},
      {"two children exchanged",
       {{0, -1, 0, 20, 0, 20}, {1, 0, 0, 3, 10, 3}, {2, 0, 10, 3, 0, 3}},
       0,
       {1, 2},
       {2, 1},
       true},
      {"a moved child goes before the first slice after its own",
       {{0, -1, 0, 20, 0, 20}, {1, 0, 0, 3, 0, 3}, {2, 0, 5, 3, 10, 3}, {3, 0, 10, 3, 5, 2}},
       0,
       {1, 2, 3},
       {1, 3, 2},
       true},
      {"an empty slice is no place to go before",
       {{0, -1, 0, 30, 0, 30}, {1, 0, 0, 3, 18, 0}, {2, 0, 5, 3, 20, 3}, {3, 0, 10, 3, 15, 2}},
       0,
       {1, 2, 3},
       {1, 3, 2},
       true},
      {"an empty slice stays after the child before it",
       {{0, -1, 0, 20, 0, 20}, {1, 0, 0, 3, 10, 3}, {2, 0, 5, 3, 2, 0}, {3, 0, 10, 3, 0, 3}},
       0,
       {1, 2, 3},
       {3, 1, 2},
       true},
      {"only the parent's own children, below it",
       {{0, -1, 0, 20, 0, 20}, {1, 0, 0, 9, 0, 9}, {2, 1, 0, 3, 5, 3}, {3, 1, 5, 3, 0, 3}, {4, 0, 10, 3, 10, 3}},
       1,
       {2, 3},
       {3, 2},
       true},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The runs go in as given, without fitting, and the texts are empty: the order has to come
    // from the slices alone.
    const SegmentTable table = MakeTable("", "", c.segments);
    const ChildOrders orders = OrderChildren(table, SegmentChildren(table), c.parent);
    EXPECT_EQ(orders.docOrder, c.docOrder);
    EXPECT_EQ(orders.transOrder, c.transOrder);
    EXPECT_EQ(orders.moved, c.moved);
  }
}

TEST(ResultRunFitting, SlicesAreClampedIntoTheTranslation) {
  const std::u16string_view translation = u"abcdef";
  // The two numbers are a start and an end, unlike the start and length of a run: 1 and 3 give the
  // characters at 1 and 2.
  EXPECT_EQ(TranslatedSlice(translation, 1, 3), u"bc");
  EXPECT_EQ(TranslatedSlice(translation, -2, 2), u"ab");
  EXPECT_EQ(TranslatedSlice(translation, 4, 99), u"ef");
  // An end before the start gives an empty slice, and so does a range wholly past the text, where
  // 9 and 12 both come down to 6.
  EXPECT_EQ(TranslatedSlice(translation, 4, 2), u"");
  EXPECT_EQ(TranslatedSlice(translation, 9, 12), u"");
}

}  // namespace
