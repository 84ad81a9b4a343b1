// The structured mode's tables: the element table of one job and the segment table of one
// sub-block. Every part of the structured mode includes this header and nothing of the others'.
//
// Ownership: a row owns `element`, `kindInterface`, `range` and `text` through its holders, so a
// copied row (a segment row is a copy of an element row with three fields replaced) holds
// references of its own and releasing it is always balanced. `bodyElement` is not a reference of
// its own; it is the body row's `kindInterface`, valid while the table lives.
#pragma once

#include <cstdint>
#include <vector>

#include "jobs/component_state.h"
#include "outside/document.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"

// The layout of a row, as the classification and the grouping give it: one of these at a time.
// The classification hands the number on as the style of the row's text, so the numbers stay.
enum class LayoutFlag : int32_t {
  Inline = 1,
  Pending = 2,  // an inline element whose text is not located yet
  Block = 8,
  Container = 16,
};
constexpr bool IsBlockOrContainer(LayoutFlag flags) {
  return flags == LayoutFlag::Block || flags == LayoutFlag::Container;
}

// Whether a row's content text is what gets translated: Tested when its text was located as the
// row was classified (or it is the body row), None otherwise. The numbers are kept as the rows
// have always held them.
enum class ContentText : int32_t {
  None = 0,
  Tested = 2,
};

// The class of element a row holds. The numbers are kept because they reach engines as run
// styles; 1, 2, 3, 14, 15 and 28 are never given.
enum class ElementKind : int32_t {
  Inline = 0,  // the catch-all class: A, B, FONT, SPAN, ...
  Area = 4,
  Image = 5,
  InputButton = 6,
  Table = 7,  // TABLE, TR, COL, COLGROUP, THEAD, TBODY, TFOOT
  TableCell = 8,
  Title = 9,
  Button = 10,
  Body = 11,
  Caption = 12,
  Paragraph = 13,
  UnorderedList = 16,
  ListItem = 17,
  Form = 18,
  Select = 19,
  OptionButton = 20,
  LineBreak = 21,
  Header = 22,
  Div = 23,
  Preformatted = 24,  // PRE, XMP, LISTING, PLAINTEXT, TT
  DefinitionTerm = 25,
  Definition = 26,
  List = 27,  // DL, OL
  TextArea = 29,
};

// Results of AppendRow and of the element walk.
enum class WalkResult {
  Dropped,  // also: the walk ended on a stop request
  Kept,
  OutOfMemory,
};

// Six signed 32-bit integers describing one format run; the element table's parallel rows use
// the same layout.
struct FormatRunInfo {
  int32_t start = -1;
  int32_t length = 0;
  int32_t style = 0;
  int32_t index = 0;
  int32_t parent = -1;
  int32_t childCount = 0;
};
using ElementTextInfo = FormatRunInfo;

struct ElementEntry {
  int32_t parentRow = -1;
  int32_t sourceIndex = 0;
  int32_t childCount = 0;
  LayoutFlag flags = LayoutFlag::Block;
  ElementKind kind = ElementKind::Inline;
  ContentText contentText = ContentText::None;
  int32_t elementRow = 0;
  ComPtr<IHTMLElement> element;
  // The interface the classification obtained for the row's kind (IHTMLSelectElement for a
  // select row, IHTMLBodyElement for the body row, ...), stored as IUnknown: cast back with
  // static_cast to the interface the kind names. May be null.
  ComPtr<IUnknown> kindInterface;
  ComPtr<IHTMLTxtRange> range;  // usually null
  Bstr text;                    // usually null
};

// Every row's direct children and the last row of its subtree, found in one pass over a table
// whose rows no longer change (phase 3), so that asking for them costs no walk over the rows.
struct RowIndex {
  std::vector<std::vector<int32_t>> children;  // at most the row's childCount, in table order
  std::vector<int32_t> lastRow;
  bool Holds(int32_t row) const { return row >= 0 && size_t(row) < lastRow.size(); }
};

struct ElementTable {
  std::vector<ElementEntry> elementRows;
  std::vector<ElementTextInfo> elementTextInfo;
  int32_t elementCount = 0;
  int32_t bodyRow = -1;
  IHTMLBodyElement* bodyElement = nullptr;
  RowIndex index;  // empty unless IndexRows made it; dropped with the rows
};

// Makes table.index for the rows as they are now; they must not change while it is kept.
void IndexRows(ElementTable& table);

using SegmentEntry = ElementEntry;

struct SegmentTable {
  std::vector<SegmentEntry> segments;
  std::vector<FormatRunInfo> sourceRuns;
  std::vector<FormatRunInfo> resultRuns;
  int32_t segmentCount = 0;
  Bstr translatedText;
};

// One structured job: the component state it works for and its two tables.
// The separator children of the block row that phase 3 is translating, found once for all its
// sub-blocks (the table's rows do not change in phase 3); `row` -1 when none is kept.
struct SubBlockSeparators {
  int32_t row = -1;
  std::vector<int32_t> separators;  // the separator children, in table order
  bool allChildrenFound = false;    // the table held all childCount children
  int32_t lastRow = -1;             // the last row of the block's subtree
};

struct StructuredJob {
  explicit StructuredJob(ComponentState& state) : state(state) {}
  ComponentState& state;
  ElementTable table;
  SegmentTable segmentTable;
  SubBlockSeparators blockSeparators;
  // Per row, whether its texts were translated or kept their source (structured/kept_source.h);
  // empty unless the page is to say its languages.
  std::vector<uint8_t> textOutcomes;
  // Every element's text walked for itself rather than read from the engine's one walk of the
  // page (structured/element_text.h): the way tests check that both agree.
  bool locateByWalking = false;
};

// Appends `info` and `entry` as the table's next row and counts it as a child of its parentRow.
// The row's references move into the table. Returns Kept, or OutOfMemory when the
// arrays cannot grow: the table is then unchanged and the entry's references are released (a
// body row that could not be added is forgotten: bodyRow -1, bodyElement null).
WalkResult AppendRow(ElementTable& table, const ElementTextInfo& info, ElementEntry& entry);
// For tests: makes AppendRow fail as if out of memory when it would add the row at `rowIndex`
// (counted from 0 in each table); -1 turns the failure off.
void FailAppendRowAt(int32_t rowIndex);

// Releases the row's interfaces and frees its text, setting each to null.
void ReleaseRow(ElementEntry& entry);
// ReleaseRow on every row, then empties both arrays, elementCount 0, bodyRow -1.
void DestroyElementTable(ElementTable& table);
// Empties the segment table (arrays, count and translatedText), releasing what it holds.
void ClearSegmentTable(SegmentTable& segmentTable);
