#include "structured/write_back.h"
#include "jobs/message_pump.h"
#include "jobs/trim_blank.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "jobs/collection_item.h"
#include "structured/element_text.h"
#include "structured/kept_segments.h"
#include "structured/result_runs.h"
#include "structured/segment_children.h"
#include "structured/sub_block.h"

namespace {

int64_t RunEnd(const FormatRunInfo& run) { return int64_t(run.start) + run.length; }

VARIANT TrueVariant() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = 1;
  return value;
}

// Inserts `text` beside `element` ("BeforeBegin", "AfterEnd") as a range write stores it: a line
// break that the ranges read as CR LF is one LF in the page (a CR would be saved as "&#xD;").
void InsertBeside(IHTMLElement* element, std::u16string_view where, const Bstr& text) {
  std::u16string stored;
  const std::u16string_view view = text.View();
  for (size_t i = 0; i < view.size(); ++i) {
    if (view[i] == u'\r' && i + 1 < view.size() && view[i + 1] == u'\n') continue;
    stored += view[i];
  }
  element->insertAdjacentText(Bstr(where).Get(), Bstr(stored).Get());
}

// Locates the row's element text and takes its range out of the row; the row's `range` and
// `text` are null again afterwards either way.
bool TakeLocatedRange(StructuredJob& job, int32_t row, ComPtr<IHTMLTxtRange>& range) {
  range.Reset();
  if (!LocateElementText(job, row, nullptr, nullptr, LocatedText::RangeOnly)) return false;
  ElementEntry& entry = job.table.elementRows[row];
  range = std::move(entry.range);
  entry.range.Reset();
  entry.text.Reset();
  return static_cast<bool>(range);
}

// The sub-block's narrowed range (its text is not needed).
bool TakeSubBlockRange(StructuredJob& job, int32_t k, int32_t row, ComPtr<IHTMLTxtRange>& range) {
  const SubBlockBounds bounds = FindSubBlockBounds(job, k, row);
  Bstr text;
  return GetSubBlockRange(job, row, bounds.before, bounds.after, range, text);
}

bool NarrowInPlace(StructuredJob& job, ComPtr<IHTMLTxtRange>& range) {
  Bstr text;
  return NarrowRangeToText(job, range, text);
}

// The kept elements of the sub-block being written back; their rows follow an exchange to the
// copies the page shows.
struct KeptWalls {
  StructuredJob* job = nullptr;
  std::vector<int32_t> rows;  // in document order
};

// What the write-back of one sub-block carries from segment to segment, made once for it by
// WriteBackSubBlock and passed down.
struct WriteBack {
  WriteBack(StructuredJob& job, int32_t k)
      : job(job),
        k(k),
        table(job.segmentTable),
        translation(table.translatedText.Get(), TextLength(table.translatedText.Get())),
        children(table) {}

  // A slice of the translation, as the range writes take it.
  Bstr Slice(int64_t from, int64_t to) const { return Bstr(TranslatedSlice(translation, from, to)); }

  StructuredJob& job;
  const int32_t k;
  SegmentTable& table;
  // Its length (a scan up to its first NUL) taken once rather than once per slice: the
  // translation does not change meanwhile.
  const std::u16string_view translation;
  const SegmentChildren children;  // segment rows do not change during the write-back
  std::vector<bool> keepsOwnText;  // per segment: a leaf whose text the translation lost
  KeptWalls walls;                 // what every write of the sub-block goes around
};

// Whether end `how` ("StartToEnd": this range's start against the other's end, ...) of `range`
// comes before that of `other`.
bool Before(IHTMLTxtRange* range, std::u16string_view how, IHTMLTxtRange* other) {
  LONG order = 0;
  return SUCCEEDED(range->compareEndPoints(Bstr(how).Get(), other, &order)) && order < 0;
}

bool IsEmptyRange(IHTMLTxtRange* range) { return !Before(range, u"StartToEnd", range); }

// A range over `element`'s text made from `like` (any range of the same body); null when the
// element has none.
ComPtr<IHTMLTxtRange> RangeOfElement(IHTMLTxtRange* like, IHTMLElement* element) {
  ComPtr<IHTMLTxtRange> range;
  if (!element || FAILED(like->duplicate(range.Out())) || !range || FAILED(range->moveToElementText(element))) {
    range.Reset();
  }
  return range;
}

ComPtr<IHTMLElementCollection> ChildrenOf(IHTMLElement* element) {
  ComPtr<IDispatch> children;
  ComPtr<IHTMLElementCollection> collection;
  if (element && SUCCEEDED(element->get_children(children.Out())) && children) children.As(collection);
  return collection;
}

// An element that a write goes around, with a range over its text.
struct Wall {
  ComPtr<IHTMLTxtRange> range;
  ComPtr<IHTMLElement> element;
};

// The elements below `parent` that overlap `range` and whose text is blanks only by the modes'
// blank rule, as ranges over their text. Such an element has no row (nothing in it is worth
// translating), yet the ranges count its characters, so that a write over the text around it
// would take it away, or empty it. Elements without text hold no character that a write could
// take; those with words are looked into.
void FindBlankOnlyElements(IHTMLTxtRange* range, IHTMLElement* parent, std::vector<Wall>& found) {
  ComPtr<IHTMLElementCollection> children = ChildrenOf(parent);
  LONG length = 0;
  if (!children || FAILED(children->get_length(&length))) return;
  // The children stand in document order, so the first that ends after the range starts is
  // found by halving, and the walk ends at the first that starts after the range ends: a write
  // between two of a paragraph's thousands of children looks at a few of them, not all.
  LONG first = 0;
  for (LONG low = 0, high = length; low < high;) {
    const LONG middle = low + (high - low) / 2;
    ComPtr<IHTMLTxtRange> own = RangeOfElement(range, ElementAt(children.Get(), middle).Get());
    if (!own) {  // a child without a place: no order to halve by, so every child is looked at
      first = 0;
      break;
    }
    if (Before(range, u"StartToEnd", own.Get())) {
      high = middle;
    } else {
      low = middle + 1;
    }
    first = low;
  }
  for (LONG i = first; i < length; ++i) {
    ComPtr<IHTMLElement> child = ElementAt(children.Get(), i);
    ComPtr<IHTMLTxtRange> own = RangeOfElement(range, child.Get());
    if (!own) continue;
    if (!Before(own.Get(), u"StartToEnd", range)) break;  // this child and the rest start after the range
    if (!Before(range, u"StartToEnd", own.Get())) continue;
    Bstr text;
    if (FAILED(own->get_text(text.Out())) || TextLength(text.Get()) == 0) continue;
    if (HasNonBlank(text)) {
      FindBlankOnlyElements(range, child.Get(), found);
    } else {
      found.push_back({std::move(own), child});
    }
  }
}

// What a write over `range` must go around, in document order, an element before the ones
// inside it: the kept elements of the sub-block (`kept` may be null) and the elements of blanks
// only.
std::vector<Wall> WallsIn(IHTMLTxtRange* range, const KeptWalls* kept) {
  std::vector<Wall> walls;
  if (kept && kept->job) {
    for (int32_t row : kept->rows) {
      const ComPtr<IHTMLElement>& element = kept->job->table.elementRows[size_t(row)].element;
      ComPtr<IHTMLTxtRange> wall = RangeOfElement(range, element.Get());
      if (wall) walls.push_back({std::move(wall), element});
    }
  }
  // A range whose markup holds no tag has no element inside it (most writes: the text between a
  // paragraph's formatted words), and looking among its parent's children would cost a pass over
  // them for each such write.
  Bstr markup;
  const bool holdsTags = SUCCEEDED(range->get_htmlText(markup.Out())) &&
                         std::u16string_view(markup.Get() ? markup.Get() : u"", TextLength(markup.Get())).find(u'<') !=
                             std::u16string_view::npos;
  ComPtr<IHTMLElement> parent;
  if (holdsTags && SUCCEEDED(range->parentElement(parent.Out())) && parent) {
    FindBlankOnlyElements(range, parent.Get(), walls);
  }
  std::stable_sort(walls.begin(), walls.end(), [](const Wall& a, const Wall& b) {
    if (Before(a.range.Get(), u"StartToStart", b.range.Get())) return true;
    return !Before(b.range.Get(), u"StartToStart", a.range.Get()) && Before(b.range.Get(), u"EndToEnd", a.range.Get());
  });
  return walls;
}

// `text` cut into one piece per part of a range that walls divide (`parts` and `walls`: the
// source texts, in order, one part more than walls). Each wall keeps its own text, so where the
// translation holds that text too, nearest to where the source has it (by the share of the text
// before it), it is cut out there and the pieces on either side go to the parts on either side:
// blank-only elements stay in their places among the words, as PRE's highlighted spacing needs.
// From a wall whose text the translation does not hold, the rest goes to the part before it.
std::vector<std::u16string_view> CutAroundWalls(std::u16string_view text, const std::vector<std::u16string>& parts,
                                                const std::vector<std::u16string>& walls) {
  std::vector<std::u16string_view> pieces(parts.size());
  size_t sourceLength = 0;
  for (const std::u16string& part : parts) sourceLength += part.size();
  for (const std::u16string& wall : walls) sourceLength += wall.size();
  size_t cursor = 0;
  size_t sourceAt = 0;
  size_t i = 0;
  for (; i < walls.size(); ++i) {
    sourceAt += parts[i].size();
    const std::u16string& wall = walls[i];
    const double share = sourceLength ? double(sourceAt) / double(sourceLength) : 0.0;
    const double wanted = share * double(text.size());
    size_t best = std::u16string_view::npos;
    if (!wall.empty()) {
      for (size_t at = text.find(wall, cursor); at != std::u16string_view::npos; at = text.find(wall, at + 1)) {
        if (best == std::u16string_view::npos || std::abs(double(at) - wanted) < std::abs(double(best) - wanted)) {
          best = at;
        }
        if (double(at) > wanted) break;
      }
    }
    if (best == std::u16string_view::npos) break;
    pieces[i] = text.substr(cursor, best - cursor);
    cursor = best + wall.size();
    sourceAt += wall.size();
  }
  pieces[i] = text.substr(std::min(cursor, text.size()));
  return pieces;
}

// Writes `text` over `range`, but never into the text of a wall (WallsIn): where the range
// spans walls, the text is cut around them (CutAroundWalls) and each part between them gets its
// piece, so that the walls stay as they are.
void PutTextAround(IHTMLTxtRange* range, const Bstr& text, const KeptWalls* kept) {
  const std::vector<Wall> walls = WallsIn(range, kept);
  ComPtr<IHTMLTxtRange> rest;
  if (walls.empty() || FAILED(range->duplicate(rest.Out())) || !rest) {
    range->put_text(text.Get());
    return;
  }
  // The parts of the range between the walls that stand in it (part i ends where wall i
  // begins), and the walls' texts.
  std::vector<ComPtr<IHTMLTxtRange>> parts;
  std::vector<const Wall*> standing;
  std::vector<std::u16string> wallTexts;
  bool restLeft = true;
  for (const Wall& wall : walls) {
    IHTMLTxtRange* own = wall.range.Get();
    // Only a wall that the rest of the range overlaps stands in the way.
    if (!Before(rest.Get(), u"StartToEnd", own) || !Before(own, u"StartToEnd", rest.Get())) continue;
    if (!Before(rest.Get(), u"StartToStart", own) && !Before(own, u"EndToEnd", rest.Get())) {
      if (parts.empty()) return;  // the range lies inside the wall
      restLeft = false;
      break;
    }
    ComPtr<IHTMLTxtRange> part;
    if (FAILED(rest->duplicate(part.Out())) || !part) return;
    part->setEndPoint(Bstr(u"EndToStart").Get(), own);
    parts.push_back(std::move(part));
    standing.push_back(&wall);
    Bstr wallText;
    own->get_text(wallText.Out());
    wallTexts.push_back(wallText.Str());
    if (!Before(own, u"EndToEnd", rest.Get())) {
      restLeft = false;
      break;
    }
    rest->setEndPoint(Bstr(u"StartToEnd").Get(), own);
  }
  if (parts.empty()) {
    range->put_text(text.Get());
    return;
  }
  if (restLeft) {
    parts.push_back(rest);
  } else {
    wallTexts.pop_back();  // the range ends inside the last wall: nothing after it takes a piece
  }
  std::vector<std::u16string> partTexts;
  for (const ComPtr<IHTMLTxtRange>& part : parts) {
    Bstr partText;
    part->get_text(partText.Out());
    partTexts.push_back(partText.Str());
  }
  const std::vector<std::u16string_view> pieces = CutAroundWalls(text.View(), partTexts, wallTexts);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool emptyPart = IsEmptyRange(parts[i].Get());
    if (i == 0) {
      if (!pieces[i].empty() || !emptyPart) parts[i]->put_text(Bstr(pieces[i]).Get());
      continue;
    }
    // A part after a wall begins where the wall's text ends, inside the wall's element, where a
    // write would put its words: it is emptied, and its piece goes right after the element.
    if (!emptyPart) parts[i]->put_text(Bstr(u"").Get());
    if (!pieces[i].empty()) {
      InsertBeside(standing[i - 1]->element.Get(), u"AfterEnd", Bstr(pieces[i]));
    }
  }
}

// Inside a sub-block's write-back, its kept elements are walls too.
void PutText(const WriteBack& writeBack, IHTMLTxtRange* range, const Bstr& text) {
  PutTextAround(range, text, &writeBack.walls);
}

// Whether the source text of `range` (before it is narrowed) begins with a blank; such a blank
// stays in the document beside the narrowed range that is written.
bool BeginsWithBlank(IHTMLTxtRange* range) {
  Bstr text;
  if (FAILED(range->get_text(text.Out()))) return false;
  return TextLength(text.Get()) > 0 && IsBlankUnit(text.Get()[0]);
}

// Whether the text of `element` (over a range made from `like`) begins, or ends, with a blank.
// Such a blank stays inside the element, and so goes with it when the element is exchanged.
bool ElementTextHasBlankAt(IHTMLTxtRange* like, IHTMLElement* element, bool atEnd) {
  ComPtr<IHTMLTxtRange> range = RangeOfElement(like, element);
  Bstr text;
  if (!range || FAILED(range->get_text(text.Out()))) return false;
  const UINT length = TextLength(text.Get());
  return length > 0 && IsBlankUnit(text.Get()[atEnd ? length - 1 : 0]);
}

bool EndsWithBlank(IHTMLTxtRange* range) {
  Bstr text;
  if (FAILED(range->get_text(text.Out()))) return false;
  const UINT length = TextLength(text.Get());
  return length > 0 && IsBlankUnit(text.Get()[length - 1]);
}

// `slice` without its leading blanks when `dropLeading`, and without its trailing ones when
// `dropTrailing`: a blank that the source keeps on that side is not written a second time.
Bstr WithoutBlanksBeside(const Bstr& slice, bool dropLeading, bool dropTrailing) {
  std::u16string_view text(slice.Get(), TextLength(slice.Get()));
  if (dropLeading) {
    while (!text.empty() && IsBlankUnit(text.front())) text.remove_prefix(1);
  }
  if (dropTrailing) {
    while (!text.empty() && IsBlankUnit(text.back())) text.remove_suffix(1);
  }
  return Bstr(text);
}

// Whether narrowing `range` would succeed, which it does exactly when the range's text holds a
// character that is not blank. Looked for one character at a time from the start, so that it
// costs the blanks before the first such character rather than the whole text.
bool HoldsNonBlankText(IHTMLTxtRange* range) {
  ComPtr<IHTMLTxtRange> probe;
  if (!range || FAILED(range->duplicate(probe.Out())) || !probe) return false;
  probe->collapse(VARIANT_TRUE);
  const Bstr character(u"Character");
  const Bstr endToEnd(u"EndToEnd");
  for (;;) {
    LONG moved = 0;
    if (FAILED(probe->moveEnd(character.Get(), 1, &moved)) || moved == 0) return false;
    LONG past = 0;
    if (FAILED(probe->compareEndPoints(endToEnd.Get(), range, &past)) || past > 0) return false;
    Bstr unit;
    if (FAILED(probe->get_text(unit.Out()))) return false;
    for (UINT i = 0; i < TextLength(unit.Get()); ++i) {
      if (!IsBlankUnit(unit.Get()[i])) return true;
    }
    if (past == 0) return false;
    probe->collapse(VARIANT_FALSE);
  }
}

enum class GapMode { Replace, Erase, Insert };

bool SameObject(IUnknown* first, IUnknown* second) {
  ComPtr<IUnknown> a;
  ComPtr<IUnknown> b;
  return QueryInterfaceFor(first, a) && QueryInterfaceFor(second, b) && a == b;
}

// Position of `child` among the element children of `parent`; -1 when it is not one of them.
LONG IndexAmongChildren(IHTMLElement* parent, IHTMLElement* child) {
  ComPtr<IHTMLElementCollection> children = ChildrenOf(parent);
  LONG length = 0;
  if (!children || FAILED(children->get_length(&length))) return -1;
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IHTMLElement> item = ElementAt(children.Get(), i);
    if (item && SameObject(item.Get(), child)) return i;
  }
  return -1;
}

// The child positions that lead from `root` down to `element`; false when it is not inside.
bool PathFrom(IHTMLElement* root, IHTMLElement* element, std::vector<LONG>& path) {
  path.clear();
  ComPtr<IHTMLElement> current(element);
  while (!SameObject(current.Get(), root)) {
    ComPtr<IHTMLElement> parent;
    if (FAILED(current->get_parentElement(parent.Out())) || !parent) return false;
    const LONG index = IndexAmongChildren(parent.Get(), current.Get());
    if (index < 0) return false;
    path.push_back(index);
    current = parent;
  }
  std::reverse(path.begin(), path.end());
  return true;
}

ComPtr<IHTMLElement> FollowPath(IHTMLElement* root, const std::vector<LONG>& path) {
  ComPtr<IHTMLElement> current(root);
  for (LONG index : path) {
    current = ElementAt(ChildrenOf(current.Get()).Get(), index);
    if (!current) break;
  }
  return current;
}

std::u16string TagOf(IHTMLElement* element) {
  Bstr tag;
  if (element) element->get_tagName(tag.Out());
  return tag.Str();
}

// An exchanged element is replaced by a copy made from another element's outer HTML, which
// leaves that other element's rows (and those of the inline elements inside it) naming nodes
// that are no longer shown, so that what phase 3 still does on them (their titles) would be
// lost. They are pointed at the matching elements of the copy. Rows with a kind interface are
// left alone (inline rows have none).
void FollowCopiedSubtree(ElementTable& table, int32_t row, IHTMLElement* original, IHTMLElement* copy) {
  std::vector<std::pair<int32_t, ComPtr<IHTMLElement>>> moves;
  const int32_t last = LastRowOfSubtree(table, row);
  for (int32_t r = row; r <= last; ++r) {
    const ElementEntry& entry = table.elementRows[r];
    if (!entry.element || entry.kindInterface) continue;
    std::vector<LONG> path;
    if (!PathFrom(original, entry.element.Get(), path)) continue;
    ComPtr<IHTMLElement> moved = FollowPath(copy, path);
    if (moved && TagOf(moved.Get()) == TagOf(entry.element.Get())) moves.emplace_back(r, std::move(moved));
  }
  for (auto& [r, element] : moves) table.elementRows[r].element = std::move(element);
}

// What a kept element of the sub-block held before the write-back.
struct KeptContent {
  int32_t row = -1;  // its element row, which an exchange points at the copy the page shows
  Bstr html;
  Bstr text;
};

std::vector<KeptContent> RecordKeptContent(const SegmentTable& segmentTable) {
  std::vector<KeptContent> kept;
  for (int32_t s = 1; s < segmentTable.segmentCount; ++s) {
    if (!IsKeptSegment(segmentTable, s) || !segmentTable.segments[s].element) continue;
    KeptContent content;
    content.row = segmentTable.segments[s].elementRow;
    IHTMLElement* element = segmentTable.segments[s].element.Get();
    if (FAILED(element->get_innerHTML(content.html.Out())) || FAILED(element->get_innerText(content.text.Out())))
      continue;
    kept.push_back(std::move(content));
  }
  return kept;
}

// A range written next to a kept element can begin or end inside it, where its text ends, and
// so put the words of the gap beside it into it (or write over it). Whatever came in is put
// back where the page shows it: before or after the element, or dropped when it did not just
// add to the kept text; the element gets its own content back.
void RestoreKeptContent(ElementTable& table, const std::vector<KeptContent>& kept) {
  for (const KeptContent& content : kept) {
    IHTMLElement* element = table.elementRows[size_t(content.row)].element.Get();
    Bstr html;
    if (!element || FAILED(element->get_innerHTML(html.Out())) || html.View() == content.html.View()) continue;
    Bstr text;
    element->get_innerText(text.Out());
    const std::u16string_view now = text.View();
    const std::u16string_view was = content.text.View();
    element->put_innerHTML(content.html.Get());
    if (now.size() <= was.size()) continue;
    if (now.substr(0, was.size()) == was) {
      element->insertAdjacentText(Bstr(u"AfterEnd").Get(), Bstr(now.substr(was.size())).Get());
    } else if (now.substr(now.size() - was.size()) == was) {
      element->insertAdjacentText(Bstr(u"BeforeBegin").Get(), Bstr(now.substr(0, now.size() - was.size())).Get());
    }
  }
}

// Writing one parent segment whose child segments are written already: the parent's text
// around its children, then the exchange of the children the translation reorders.
class ParentWrite {
 public:
  ParentWrite(const WriteBack& writeBack, int32_t s, int32_t n)
      : writeBack_(writeBack),
        job_(writeBack.job),
        table_(writeBack.table),
        segments_(table_.segments),
        source_(table_.sourceRuns),
        result_(table_.resultRuns),
        k_(writeBack.k),
        s_(s),
        parentRow_(segments_[s].elementRow),
        orders_(OrderChildren(table_, writeBack.children, s)),
        children_(std::min<int32_t>(n, int32_t(orders_.docOrder.size()))) {
    if (s_ == 0) bounds_ = FindSubBlockBounds(job_, k_, parentRow_);
  }

  // Text before and between the children: the gap before document child j receives the
  // translated text before the j-th slice of the translation. Returns the position, among the
  // children, of the last child a gap was written before (-1 for none); a child that cannot
  // be had ends the walk early.
  int32_t WriteTextBeforeChildren() {
    int32_t prev = -1;
    for (int32_t j = 0; j < children_; ++j) {
      const int32_t a = orders_.docOrder[j];
      const int32_t b = orders_.transOrder[j];
      if (source_[a].length <= 0 || result_[b].length <= 0) continue;
      if (!WriteGapBefore(j, prev)) break;
      prev = j;
    }
    return prev;
  }

  // Text after the last child, also when the walk above was left early.
  void WriteTextAfterLastChild(int32_t prev) {
    GapMode mode = GapMode::Replace;
    ComPtr<IHTMLTxtRange> parentRange;
    if (!ParentRange(parentRange)) return;
    int64_t from = result_[s_].start;
    int32_t lastChild = -1;
    bool blankKeptBefore = false;
    if (prev >= 0) {
      lastChild = orders_.docOrder[prev];
      const int32_t lastSlice = orders_.transOrder[prev];
      ComPtr<IHTMLTxtRange> lastRange;
      if (!TakeChildRange(lastChild, lastRange)) return;
      blankKeptBefore = BlankStaysAfter(parentRange.Get(), prev);
      parentRange->setEndPoint(Bstr(u"StartToEnd").Get(), lastRange.Get());
      from = RunEnd(result_[lastSlice]);
      if (RunEnd(source_[lastChild]) < RunEnd(source_[s_]) && RunEnd(result_[s_]) == from) {
        mode = GapMode::Erase;
      } else if (RunEnd(source_[lastChild]) == RunEnd(source_[s_]) && RunEnd(result_[s_]) > from) {
        mode = GapMode::Insert;
      }
    }
    const int64_t to = RunEnd(result_[s_]);
    if (to == from && mode == GapMode::Replace) return;
    if (mode == GapMode::Insert) {
      InsertBeside(segments_[lastChild].element.Get(), u"AfterEnd", writeBack_.Slice(from, to));
      return;
    }
    if (!NarrowInPlace(job_, parentRange)) return;
    RevealRange(job_.state, parentRange.Get(), segments_[s_].sourceIndex);
    if (mode == GapMode::Replace) {
      // The slice as cut, but for the blanks beside it that the source keeps: one between the
      // last element and the narrowed text, and whatever follows the parent's own text.
      const Bstr tail = writeBack_.Slice(from, to);
      PutText(writeBack_, parentRange.Get(),
              HasNonBlank(tail) ? WithoutBlanksBeside(tail, blankKeptBefore, true) : Bstr(u""));
    } else {
      PutText(writeBack_, parentRange.Get(), Bstr(u""));
    }
  }

  // Exchange: each document position among the children receives a copy of the child whose
  // slice comes at that position in the translation, formatting and translated text included.
  void ExchangeMovedChildren() {
    if (!orders_.moved) return;
    std::vector<SegmentEntry>& writable = table_.segments;
    // Every child that leaves its place is copied before any place is written.
    for (int32_t j = 0; j < children_; ++j) {
      const int32_t d = orders_.docOrder[j];
      if (d == orders_.transOrder[j]) continue;
      writable[d].element->get_outerHTML(writable[d].text.Out());
    }
    for (int32_t j = 0; j < children_; ++j) {
      const int32_t d = orders_.docOrder[j];
      const int32_t t = orders_.transOrder[j];
      if (d == t || writable[t].text.IsNull()) continue;
      IHTMLElement* place = writable[d].element.Get();
      ComPtr<IHTMLElement> parent;
      LONG index = -1;
      if (SUCCEEDED(place->get_parentElement(parent.Out())) && parent) index = IndexAmongChildren(parent.Get(), place);
      place->put_outerHTML(writable[t].text.Get());
      writable[t].text.Reset();
      // The rows of the moved child follow it to the copy the page now shows.
      if (index >= 0) {
        ComPtr<IHTMLElement> copy = ElementAt(ChildrenOf(parent.Get()).Get(), index);
        if (copy) FollowCopiedSubtree(job_.table, writable[t].elementRow, writable[t].element.Get(), copy.Get());
      }
    }
    for (int32_t d : orders_.docOrder) writable[d].text.Reset();
  }

 private:
  // The parent's narrowed range: the sub-block's for segment 0, the element's located text
  // otherwise.
  bool ParentRange(ComPtr<IHTMLTxtRange>& range) {
    if (s_ == 0) {
      Bstr text;
      return GetSubBlockRange(job_, parentRow_, bounds_.before, bounds_.after, range, text);
    }
    return TakeLocatedRange(job_, parentRow_, range);
  }

  // A child's located text, or, when it holds nothing but blanks now (its translation was a
  // blank), the whole of its element: the text around it is still written around it.
  bool TakeChildRange(int32_t child, ComPtr<IHTMLTxtRange>& range) {
    if (TakeLocatedRange(job_, segments_[child].elementRow, range)) return true;
    ComPtr<IHTMLTxtRange> body;
    if (!CreateBodyRange(job_, body)) return false;
    range = RangeOfElement(body.Get(), segments_[child].element.Get());
    return static_cast<bool>(range);
  }

  // Between two children the parent's range gets both its ends from them, so only whether it
  // can be had matters: the range before narrowing, when narrowing it would succeed. (Reading
  // and narrowing the parent's whole text for every gap would cost the parent's length each.)
  bool ParentRangeForGap(ComPtr<IHTMLTxtRange>& range) {
    range.Reset();
    if (s_ == 0) {
      if (!GetSubBlockExtent(job_, parentRow_, bounds_.before, bounds_.after, range)) return false;
    } else {
      IHTMLElement* element = job_.table.elementRows[parentRow_].element.Get();
      if (!CreateBodyRange(job_, range) || !element || FAILED(range->moveToElementText(element))) return false;
    }
    if (HoldsNonBlankText(range.Get())) return true;
    range.Reset();
    return false;
  }

  // Whether a blank stays, after the write and the exchange, right after the child that will
  // stand at document position j: one that ends the parent's own text there, or one inside the
  // element that the exchange puts at that place. `parentRange` (borrowed, any range of the
  // body) makes the ranges.
  bool BlankStaysAfter(IHTMLTxtRange* parentRange, int32_t j) {
    const ComPtr<IHTMLTxtRange> own = OwnTextAround(parentRange, j, j + 1);
    if (own && BeginsWithBlank(own.Get())) return true;
    return ElementTextHasBlankAt(parentRange, segments_[orders_.transOrder[j]].element.Get(), true);
  }
  // The same before the child that will stand at document position j.
  bool BlankStaysBefore(IHTMLTxtRange* parentRange, int32_t j) {
    const ComPtr<IHTMLTxtRange> own = OwnTextAround(parentRange, j - 1, j);
    if (own && EndsWithBlank(own.Get())) return true;
    return ElementTextHasBlankAt(parentRange, segments_[orders_.transOrder[j]].element.Get(), false);
  }
  // The parent's own text between the whole elements of document children `after` and `before`
  // (-1: the parent's start; children_: its end), or null.
  ComPtr<IHTMLTxtRange> OwnTextAround(IHTMLTxtRange* parentRange, int32_t after, int32_t before) {
    ComPtr<IHTMLTxtRange> own;
    if (FAILED(parentRange->duplicate(own.Out())) || !own) return nullptr;
    if (after >= 0) {
      ComPtr<IHTMLTxtRange> element = RangeOfElement(parentRange, segments_[orders_.docOrder[after]].element.Get());
      if (!element) return nullptr;
      own->setEndPoint(Bstr(u"StartToEnd").Get(), element.Get());
    }
    if (before < children_) {
      ComPtr<IHTMLTxtRange> element = RangeOfElement(parentRange, segments_[orders_.docOrder[before]].element.Get());
      if (!element) return nullptr;
      own->setEndPoint(Bstr(u"EndToStart").Get(), element.Get());
    }
    return own;
  }

  // The gap before document child j, after child `prev` (-1: from the parent's start). False
  // when a range cannot be had, which ends the walk over the children.
  //
  // The gap's text is written once, where the translation puts it: a source gap whose words the
  // translation has moved elsewhere is emptied of them (its blanks stay, so that the words on
  // either side never run together). A blank is dropped from the written text only where one
  // stays beside it after the exchange, whichever element holds that one.
  bool WriteGapBefore(int32_t j, int32_t prev) {
    const int32_t a = orders_.docOrder[j];
    const int32_t b = orders_.transOrder[j];
    GapMode mode = GapMode::Replace;
    ComPtr<IHTMLTxtRange> parentRange;
    if (!(prev >= 0 ? ParentRangeForGap(parentRange) : ParentRange(parentRange))) return false;
    const bool blankKeptAfter = BlankStaysBefore(parentRange.Get(), j);
    const bool blankKeptBefore = prev >= 0 && BlankStaysAfter(parentRange.Get(), prev);
    int64_t from = 0;
    if (prev >= 0) {
      ComPtr<IHTMLTxtRange> previousRange;
      if (!TakeChildRange(orders_.docOrder[prev], previousRange)) return false;
      parentRange->setEndPoint(Bstr(u"StartToEnd").Get(), previousRange.Get());
      from = RunEnd(result_[orders_.transOrder[prev]]);
    } else {
      // Before the first child, the source and the translation may disagree about whether
      // anything stands there at all.
      from = result_[s_].start;
      if (source_[a].start > source_[s_].start && result_[b].start == from) {
        mode = GapMode::Erase;
      } else if (source_[a].start == source_[s_].start && result_[b].start > from) {
        mode = GapMode::Insert;
      }
    }
    ComPtr<IHTMLTxtRange> childRange;
    if (!TakeChildRange(a, childRange)) return false;
    const Bstr gap = writeBack_.Slice(from, result_[b].start);
    if (mode == GapMode::Insert) {
      InsertBeside(segments_[a].element.Get(), u"BeforeBegin", gap);
      return true;
    }
    parentRange->setEndPoint(Bstr(u"EndToStart").Get(), childRange.Get());
    if (!NarrowInPlace(job_, parentRange)) {
      // The source has nothing but blanks between the two elements: words that the
      // translation puts there are written between them, beside the blanks that stay.
      // The inserted text follows the source's blanks, so only a blank that the next element
      // holds stands after it.
      const bool nextBeginsBlank = ElementTextHasBlankAt(parentRange.Get(), segments_[b].element.Get(), false);
      if (prev >= 0 && mode == GapMode::Replace && HasNonBlank(gap)) {
        InsertBeside(segments_[a].element.Get(), u"BeforeBegin",
                     WithoutBlanksBeside(gap, blankKeptBefore, nextBeginsBlank));
      } else if (prev >= 0 && mode == GapMode::Replace && TextLength(gap.Get()) > 0 && !blankKeptBefore &&
                 !nextBeginsBlank) {
        // The translation puts a blank between two parts that touch in the source (an engine
        // that reorders them): without it their words would run together.
        const ComPtr<IHTMLTxtRange> own = OwnTextAround(parentRange.Get(), prev, j);
        Bstr ownText;
        if (own && SUCCEEDED(own->get_text(ownText.Out())) && TextLength(ownText.Get()) == 0) {
          InsertBeside(segments_[a].element.Get(), u"BeforeBegin", gap);
        }
      }
      return true;
    }
    RevealRange(job_.state, parentRange.Get(), segments_[a].sourceIndex);
    if (mode == GapMode::Erase || !HasNonBlank(gap)) {
      // Nothing but blanks, or nothing at all, where the source has words: they are emptied;
      // a blank of the translation stays when none would be left between the two parts.
      const bool blankNeeded =
          prev >= 0 && mode == GapMode::Replace && TextLength(gap.Get()) > 0 && !blankKeptBefore && !blankKeptAfter;
      PutText(writeBack_, parentRange.Get(), blankNeeded ? Bstr(u" ") : Bstr(u""));
    } else {
      PutText(writeBack_, parentRange.Get(), WithoutBlanksBeside(gap, prev < 0 || blankKeptBefore, blankKeptAfter));
    }
    return true;
  }

  const WriteBack& writeBack_;
  StructuredJob& job_;
  SegmentTable& table_;
  std::vector<SegmentEntry>& segments_;
  const std::vector<FormatRunInfo>& source_;
  const std::vector<FormatRunInfo>& result_;
  const int32_t k_;
  const int32_t s_;
  const int32_t parentRow_;
  SubBlockBounds bounds_;
  const ChildOrders orders_;
  const int32_t children_;
};

}  // namespace

void PutTextAroundBlankElements(IHTMLTxtRange* range, const Bstr& text) {
  if (range) PutTextAround(range, text, nullptr);
}

void RevealRange(ComponentState& state, IHTMLTxtRange* range, int32_t sourceIndex) {
  if (const ComPtr<IHTMLElement> element = ElementAt(state.inAll.Get(), sourceIndex)) {
    element->scrollIntoView(TrueVariant());
  }
  if (!range) return;
  ComPtr<IHTMLElement> parent;
  if (SUCCEEDED(range->parentElement(parent.Out())) && parent) {
    parent->scrollIntoView(TrueVariant());
  } else {
    range->scrollIntoView(1);
  }
}

namespace {

void WriteLeafSegment(const WriteBack& writeBack, int32_t s) {
  StructuredJob& job = writeBack.job;
  SegmentTable& segmentTable = writeBack.table;
  // A kept element keeps its content, whatever the engine made of it; only its place follows
  // the translation.
  if (IsKeptSegment(segmentTable, s)) return;
  if (size_t(s) < writeBack.keepsOwnText.size() && writeBack.keepsOwnText[size_t(s)]) return;
  const int32_t e = segmentTable.segments[s].elementRow;
  ComPtr<IHTMLTxtRange> range;
  const bool located = s == 0 ? TakeSubBlockRange(job, writeBack.k, e, range) : TakeLocatedRange(job, e, range);
  if (!located) return;
  const FormatRunInfo& result = segmentTable.resultRuns[s];
  const Bstr newText = result.length > 0 ? writeBack.Slice(result.start, RunEnd(result)) : Bstr(u"");
  RevealRange(job.state, range.Get(), job.table.elementRows[e].sourceIndex);
  PutText(writeBack, range.Get(), newText);
}

void WriteParentSegment(const WriteBack& writeBack, int32_t s, int32_t n) {
  ParentWrite parent(writeBack, s, n);
  // The parent's own text comes first, child by child, then what follows its last child;
  // children that the translation reorders change places last, their texts already written.
  const int32_t lastWritten = parent.WriteTextBeforeChildren();
  parent.WriteTextAfterLastChild(lastWritten);
  parent.ExchangeMovedChildren();
}

// Every segment from segment 0 down, each written after all its child segments, as deep as
// the segments nest: the segments still open are kept on a stack of their own, not on the
// call stack.
void WriteSegments(const WriteBack& writeBack) {
  struct OpenSegment {
    int32_t s;
    std::vector<int32_t> children;
    size_t next = 0;
  };
  std::vector<OpenSegment> open;
  auto openSegment = [&](int32_t segment) {
    PumpMessages();
    open.push_back({segment, writeBack.children.Of(writeBack.table, segment), 0});
  };
  openSegment(0);
  while (!open.empty()) {
    OpenSegment& top = open.back();
    if (top.next < top.children.size()) {
      openSegment(top.children[top.next++]);
      continue;
    }
    const int32_t segment = top.s;
    const int32_t n = int32_t(top.children.size());
    open.pop_back();
    PumpMessages();
    if (n == 0) {
      WriteLeafSegment(writeBack, segment);
    } else {
      WriteParentSegment(writeBack, segment, n);
    }
  }
}

}  // namespace

void WriteBackSubBlock(StructuredJob& job, int32_t k) {
  SegmentTable& segmentTable = job.segmentTable;
  if (segmentTable.segmentCount == 1) {
    const SegmentEntry& segment = segmentTable.segments[0];
    ComPtr<IHTMLTxtRange> range;
    if (TakeSubBlockRange(job, k, segment.elementRow, range)) {
      PutTextAround(range.Get(), segmentTable.translatedText, nullptr);
      RevealRange(job.state, range.Get(), segment.sourceIndex);
    }
    return;
  }
  WriteBack writeBack(job, k);
  writeBack.keepsOwnText = FitResultRuns(segmentTable, writeBack.children);
  const std::vector<KeptContent> kept = RecordKeptContent(segmentTable);
  writeBack.walls.job = &job;
  for (const KeptContent& content : kept) writeBack.walls.rows.push_back(content.row);
  // A leaf that keeps its own text is written around like a kept element.
  for (size_t c = 0; c < writeBack.keepsOwnText.size(); ++c) {
    if (writeBack.keepsOwnText[c]) writeBack.walls.rows.push_back(segmentTable.segments[c].elementRow);
  }
  std::sort(writeBack.walls.rows.begin(), writeBack.walls.rows.end());
  WriteSegments(writeBack);
  RestoreKeptContent(job.table, kept);
}
