#include "html/text_range.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "html/object_map.h"
#include "html/range_edit.h"
#include "html/range_find.h"
#include "html/range_markup.h"
#include "html/rendered_text.h"
#include "html/serializer.h"
#include "html/text_memos.h"
#include "platform/ascii.h"
#include "platform/bstr.h"
#include "platform/com_object.h"

namespace html {

namespace {

// Answered only by our own ranges, so that a range handed to setEndPoint, compareEndPoints,
// inRange or isEqual can be read directly.
constexpr IID IID_OrvTextRangeImplementation = {
    0x6E1F3A2C, 0x4B7D, 0x4E0A, {0x9C, 0x51, 0x2D, 0x8E, 0x73, 0x10, 0xB4, 0x6F}};

std::u16string_view ViewOf(BSTR text) {
  return text ? std::u16string_view(text, TextLength(text)) : std::u16string_view();
}

// Which ends of two ranges an end-point operation pairs: this range's end first, the other's second.
struct EndPair {
  bool thisStart;
  bool otherStart;
};

bool ParseEndPair(BSTR how, EndPair& pair) {
  std::u16string_view text = ViewOf(how);
  if (EqualsIgnoringAsciiCase(text, "StartToStart"))
    pair = {true, true};
  else if (EqualsIgnoringAsciiCase(text, "StartToEnd"))
    pair = {true, false};
  else if (EqualsIgnoringAsciiCase(text, "EndToStart"))
    pair = {false, true};
  else if (EqualsIgnoringAsciiCase(text, "EndToEnd"))
    pair = {false, false};
  else
    return false;
  return true;
}

bool IsCharacterUnit(BSTR unit) { return EqualsIgnoringAsciiCase(ViewOf(unit), "character"); }

// What OffsetOfStart keeps of one walk over a range's text: the places that moving the start by
// 0, 1, 2... characters reaches (as moveStart does, on past the range's end), the units passed
// and whether each lies before the range's end (what get_text of a copy moved that far reads).
struct OffsetWalk {
  uint64_t version = 0;
  BoundaryPoint start;
  BoundaryPoint end;
  Spot rangeStart;
  Spot rangeEnd;
  std::unique_ptr<UnitStream> stream;  // from rangeStart on, watching rangeEnd
  bool ended = false;                  // the owner's end is reached
  std::vector<Spot> places;            // places[m]: the start moved by m characters
  std::vector<UnitKind> kinds;         // kinds[m]: the unit passed by move m (from 1)
  std::vector<uint64_t> widths;        // widths[m]: units of text of moves 1..m
  uint32_t beforeEnd = 0;              // how many of the units lie before the range's end
  // The move that passes the character standing at a place of a text node (text, offset).
  struct PlaceHash {
    size_t operator()(const std::pair<const Node*, uint32_t>& key) const {
      return std::hash<const void*>()(key.first) * 31u + key.second;
    }
  };
  std::unordered_map<std::pair<const Node*, uint32_t>, uint32_t, PlaceHash> characterAt;
};

class TextRange final : public ComObject<TextRange, IHTMLTxtRange, IOrvTextRangeOffsets, IOrvElementTextSpans> {
 public:
  TextRange(Node* owner, ComPtr<IHTMLDocument2> documentObject)
      : documentObject_(std::move(documentObject)), owner_(owner), bounds_(owner->ownerDocument) {}

  void* QueryExtraInterface(REFIID riid) {
    return riid == IID_OrvTextRangeImplementation ? static_cast<IHTMLTxtRange*>(this) : nullptr;
  }

  static TextRange* Of(IUnknown* object) {
    return ImplementationBehind<TextRange, IHTMLTxtRange>(object, IID_OrvTextRangeImplementation);
  }

  Node* owner() const { return owner_.Get(); }

  // The ends as places for walks: clamped into the owner, the start never after the end.
  Spot Start() const { return Ends().first; }
  Spot End() const { return Ends().second; }
  std::pair<Spot, Spot> Ends() const {
    Spot start = SpotOfPoint(bounds_.start(), owner(), false);
    Spot end = SpotOfPoint(bounds_.end(), owner(), true);
    if (TreeOrder(start, end) > 0) end = start;
    return {start, end};
  }
  Spot EndOf(bool start) const { return start ? Start() : End(); }

  void SetEnds(const Spot& start, const Spot& end) {
    bounds_.SetStart(PointOfSpot(start));
    bounds_.SetEnd(PointOfSpot(end));
  }
  // Sets one end; when it passes the other, the other follows.
  void SetOneEnd(bool start, const Spot& place) {
    auto [currentStart, currentEnd] = Ends();
    if (start) {
      SetEnds(place, TreeOrder(place, currentEnd) > 0 ? place : currentEnd);
    } else {
      SetEnds(TreeOrder(currentStart, place) > 0 ? place : currentStart, place);
    }
  }
  void CoverOwner() { SetEnds(OwnerStart(owner()), OwnerEnd(owner())); }

  // A place of another range of the same owner, usable in this one; false for a range of another
  // owner (so that comparisons fail both ways round) or an end that has left the owner.
  bool PlaceFrom(TextRange* other, bool start, Spot& place) const {
    if (!other || other->owner() != owner()) return false;
    const BoundaryPoint& point = start ? other->bounds_.start() : other->bounds_.end();
    if (!point.node || !owner()->Contains(point.node)) return false;
    place = SpotOfPoint(point, owner(), !start);
    return true;
  }

  // IHTMLTxtRange
  HRESULT get_htmlText(BSTR* html) override;
  HRESULT put_text(BSTR text) override;
  HRESULT get_text(BSTR* text) override;
  HRESULT parentElement(IHTMLElement** parent) override;
  HRESULT duplicate(IHTMLTxtRange** copy) override;
  HRESULT inRange(IHTMLTxtRange* other, VARIANT_BOOL* result) override;
  HRESULT isEqual(IHTMLTxtRange* other, VARIANT_BOOL* result) override;
  HRESULT scrollIntoView(VARIANT_BOOL start) override;
  HRESULT collapse(VARIANT_BOOL start) override;
  HRESULT moveStart(BSTR unit, LONG count, LONG* moved) override;
  HRESULT moveEnd(BSTR unit, LONG count, LONG* moved) override;
  HRESULT moveToElementText(IHTMLElement* element) override;
  HRESULT setEndPoint(BSTR how, IHTMLTxtRange* source) override;
  HRESULT compareEndPoints(BSTR how, IHTMLTxtRange* source, LONG* result) override;
  HRESULT findText(BSTR text, LONG count, LONG flags, VARIANT_BOOL* found) override;

  // IOrvTextRangeOffsets
  HRESULT OffsetOfStart(IHTMLTxtRange* inner, LONG textLength, LONG* offset) override;

  // IOrvElementTextSpans
  HRESULT MoveToTrimmedElementText(IHTMLElement* element, LONG count, LONG flags, LONG* length, BSTR* text) override;
  // MoveToTrimmedElementText by walking only from the element's ends to the nearest characters
  // that are not blank.
  HRESULT MoveToTextEdges(Node* node, LONG* length);

 private:
  // The kept walk, made anew when the document or this range's ends have changed.
  OffsetWalk& CurrentWalk();
  // Walks on until `count` moves are known or the owner ends.
  void ExtendWalk(OffsetWalk& walk, uint32_t count);
  // The offset by the bisection itself, with range operations (when the kept walk cannot say).
  HRESULT OffsetByBisection(TextRange* inner, LONG textLength, LONG* offset);
  std::unique_ptr<OffsetWalk> offsetWalk_;
  std::shared_ptr<const TextMemo> textMemo_;
  // The search of a text that the memo shows standing from the start on; false when it cannot say.
  bool FindFromMemo(const TextSearch& search, const Spot& start, const Spot& end, Spot& foundStart,
                    Spot& foundEnd) const;

  HRESULT MoveOneEnd(bool start, BSTR unit, LONG count, LONG* moved);

  // Declaration order matters: the live range goes first, while its document is still held.
  ComPtr<IHTMLDocument2> documentObject_;
  NodeRef owner_;
  LiveRange bounds_;
};

HRESULT TextRange::get_htmlText(BSTR* html) {
  if (!html) return E_POINTER;
  *html = nullptr;
  auto [start, end] = Ends();
  std::u16string markup;
  if (start == OwnerStart(owner()) && end == OwnerEnd(owner()))
    markup = SerializeChildren(owner());
  else
    markup = SerializeBetween(PointOfSpot(start), PointOfSpot(end));
  return GiveBstr(markup, html);
}

HRESULT TextRange::get_text(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  auto [start, end] = Ends();
  Document* document = owner()->ownerDocument;
  TextMemos& memos = TextMemosOf(document);
  std::shared_ptr<const TextMemo> memo = memos.Find(owner(), start, end, document->version());
  if (!memo) {
    auto made = std::make_shared<TextMemo>();
    made->version = document->version();
    made->start = start;
    made->end = end;
    made->text = RenderedText(start, end, owner(), made->edges);
    memos.Keep(owner(), made);
    memo = std::move(made);
  }
  const HRESULT status = GiveBstr(memo->text, text);
  textMemo_ = std::move(memo);
  return status;
}

HRESULT TextRange::put_text(BSTR text) {
  Document* document = owner()->ownerDocument;
  auto [start, end] = Ends();
  NodeRef keepOwner(owner());
  // The text goes where the start stood, in the element that held it (which the standard's
  // deleteContents would leave when the range ends outside that element).
  // A walk may stand inside a void element (between the boundaries of an HR): the text goes
  // after it, where saving keeps it.
  auto outOfVoid = [](BoundaryPoint point) {
    if (point.node && IsVoidElement(point.node) && point.node->parent) {
      point = BoundaryPoint{point.node->parent, point.node->IndexInParent() + 1};
    }
    return point;
  };
  BoundaryPoint at = outOfVoid(PointOfSpot(start));
  NodeRef keepStart(at.node);
  DeleteContents(document, at, outOfVoid(PointOfSpot(end)), /*keepFor=*/owner());
  Node* inserted = InsertTextNode(document, at, StoredLineBreaks(ViewOf(text)));
  if (inserted) {
    SetEnds(Spot{inserted, nullptr, 0}, Spot{inserted, nullptr, static_cast<uint32_t>(inserted->data.size())});
  } else {
    bounds_.SetStart(at);
    bounds_.SetEnd(at);
  }
  return S_OK;
}

HRESULT TextRange::parentElement(IHTMLElement** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  auto [start, end] = Ends();
  Node* common = start.node;
  while (common && !common->Contains(end.node)) common = common->parent;
  while (common && !common->IsElement()) common = common->parent;
  if (!common || !owner()->Contains(common)) common = owner();
  return ElementObject(common).CopyTo(parent);
}

HRESULT TextRange::duplicate(IHTMLTxtRange** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  ComPtr<TextRange> twin = TextRange::Make(owner(), documentObject_);
  if (!twin) return E_OUTOFMEMORY;
  auto [start, end] = Ends();
  twin->SetEnds(start, end);
  *copy = twin.Detach();
  return S_OK;
}

HRESULT TextRange::inRange(IHTMLTxtRange* other, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  TextRange* inner = Of(other);
  Spot innerStart, innerEnd;
  if (!PlaceFrom(inner, true, innerStart) || !PlaceFrom(inner, false, innerEnd)) return E_INVALIDARG;
  auto [start, end] = Ends();
  bool inside = CompareRendered(start, innerStart, owner()) <= 0 && CompareRendered(innerEnd, end, owner()) <= 0;
  *result = inside ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TextRange::isEqual(IHTMLTxtRange* other, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  TextRange* twin = Of(other);
  Spot otherStart, otherEnd;
  if (!PlaceFrom(twin, true, otherStart) || !PlaceFrom(twin, false, otherEnd)) return E_INVALIDARG;
  auto [start, end] = Ends();
  bool equal = CompareRendered(start, otherStart, owner()) == 0 && CompareRendered(end, otherEnd, owner()) == 0;
  *result = equal ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TextRange::scrollIntoView(VARIANT_BOOL) {
  RecordScrollIntoView(owner()->ownerDocument);
  return S_OK;
}

HRESULT TextRange::collapse(VARIANT_BOOL start) {
  auto [currentStart, currentEnd] = Ends();
  if (start)
    SetEnds(currentStart, currentStart);
  else
    SetEnds(currentEnd, currentEnd);
  return S_OK;
}

HRESULT TextRange::MoveOneEnd(bool start, BSTR unit, LONG count, LONG* moved) {
  if (moved) *moved = 0;
  if (!IsCharacterUnit(unit)) return E_INVALIDARG;
  Spot place = EndOf(start);
  long distance = MoveByCharacters(place, count, owner());
  if (distance != 0) SetOneEnd(start, place);
  if (moved) *moved = static_cast<LONG>(distance);
  return S_OK;
}

HRESULT TextRange::moveStart(BSTR unit, LONG count, LONG* moved) { return MoveOneEnd(true, unit, count, moved); }
HRESULT TextRange::moveEnd(BSTR unit, LONG count, LONG* moved) { return MoveOneEnd(false, unit, count, moved); }

HRESULT TextRange::moveToElementText(IHTMLElement* element) {
  if (!element) return E_INVALIDARG;
  Node* node = NodeOfElement(element);
  if (!node || !node->IsElement() || node->ownerDocument != owner()->ownerDocument) return E_INVALIDARG;
  // It must stand in the owner's content, in the document, outside content that is not rendered.
  if (!owner()->Contains(node)) return E_INVALIDARG;
  Node* root = owner();
  while (root->parent) root = root->parent;
  if (root != owner()->ownerDocument) return E_INVALIDARG;
  Node* outermostSkipped = nullptr;
  if (!ElementIsRendered(node, owner(), outermostSkipped)) return E_INVALIDARG;
  if (node == owner()) {
    CoverOwner();
  } else if (outermostSkipped == node && RoleOf(node) == ElementRole::LineBreak) {
    SetEnds(SpotBefore(node), SpotAfter(node));  // the one break that the BR renders
  } else if (outermostSkipped) {
    SetEnds(SpotBefore(outermostSkipped), SpotBefore(outermostSkipped));
  } else {
    SetEnds(Spot{node, node->firstChild, 0}, Spot{node, nullptr, 0});
  }
  return S_OK;
}

HRESULT TextRange::setEndPoint(BSTR how, IHTMLTxtRange* source) {
  EndPair pair;
  if (!ParseEndPair(how, pair)) return E_INVALIDARG;
  Spot place;
  TextRange* other = Of(source);
  if (!PlaceFrom(other, pair.otherStart, place)) return E_INVALIDARG;
  SetOneEnd(pair.thisStart, place);
  // Once both ends are the other range's, so is its text (the memo says whether it still holds).
  if (other->textMemo_) textMemo_ = other->textMemo_;
  return S_OK;
}

HRESULT TextRange::compareEndPoints(BSTR how, IHTMLTxtRange* source, LONG* result) {
  if (!result) return E_POINTER;
  *result = 0;
  EndPair pair;
  if (!ParseEndPair(how, pair)) return E_INVALIDARG;
  Spot otherPlace;
  if (!PlaceFrom(Of(source), pair.otherStart, otherPlace)) return E_INVALIDARG;
  *result = CompareRendered(EndOf(pair.thisStart), otherPlace, owner());
  return S_OK;
}

HRESULT TextRange::findText(BSTR text, LONG count, LONG flags, VARIANT_BOOL* found) {
  if (!found) return E_POINTER;
  *found = VARIANT_FALSE;
  TextSearch search;
  search.pattern = ViewOf(text);
  search.count = count;
  search.wholeWord = (flags & FINDTEXT_WHOLEWORD) != 0;
  search.matchCase = (flags & FINDTEXT_MATCHCASE) != 0;
  auto [start, end] = Ends();
  Spot foundStart;
  Spot foundEnd;
  if (FindFromMemo(search, start, end, foundStart, foundEnd)) {
    SetEnds(foundStart, foundEnd);
    *found = VARIANT_TRUE;
    return S_OK;
  }
  if (FindRenderedText(owner(), start, end, search)) {
    SetEnds(start, end);
    *found = VARIANT_TRUE;
  }
  return S_OK;
}

bool TextRange::FindFromMemo(const TextSearch& search, const Spot& start, const Spot& end, Spot& foundStart,
                             Spot& foundEnd) const {
  const TextMemo* memo = textMemo_.get();
  if (!memo || search.count <= 0 || search.wholeWord || search.pattern.empty() || !memo->edges.found) return false;
  if (memo->version != owner()->ownerDocument->version() || !(memo->start == start) || !(memo->end == end)) {
    return false;
  }
  // The pattern must be the memo's text without its blanks. Then the first match lies on its
  // first non-blank character: nothing before it can match that character. The search passes
  // the units up to the last one and must be allowed that far.
  const std::u16string_view text = memo->text;
  auto blank = [](char16_t c) { return c < 33 || c == 160; };
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  if (text.substr(first, last - first) != search.pattern) return false;
  if (memo->edges.unitsThroughLast > static_cast<uint64_t>(search.count)) return false;
  foundStart = memo->edges.firstBefore;
  foundEnd = memo->edges.lastAfter;
  return true;
}

HRESULT TextRange::MoveToTrimmedElementText(IHTMLElement* element, LONG count, LONG flags, LONG* length, BSTR* text) {
  if (length) *length = 0;
  if (text) *text = nullptr;
  if (!element) return E_INVALIDARG;
  Node* node = NodeOfElement(element);
  Document* document = owner()->ownerDocument;
  if (!node || !node->IsElement() || node->ownerDocument != document) return E_INVALIDARG;
  std::shared_ptr<const ElementTexts> texts =
      TextMemosOf(document).ElementTextsOf(owner(), document->version(), (flags & ELEMENTTEXT_WALKWHENSTALE) != 0);
  if (!texts) return E_NOTIMPL;
  const ElementTextSpan* span = texts->Find(node);
  if (texts->version() != document->version() && (!span || !texts->StillHolds(*span))) {
    // The document changed since the walk, inside the element or around it: an element made
    // since is walked by the caller; one the walk passed may be placed by its text's edges.
    if (!span || text || (flags & ELEMENTTEXT_EDGESONLY) == 0) return E_NOTIMPL;
    if (count <= 0 || span->unitsBound + texts->grown() > static_cast<uint64_t>(count)) return E_NOTIMPL;
    return MoveToTextEdges(node, length);
  }
  if (!span || !span->found) return S_FALSE;
  if (count <= 0 || span->unitsBound > static_cast<uint64_t>(count)) return E_NOTIMPL;
  if (text) {
    const HRESULT status = GiveBstr(texts->TextOf(*span), text);
    if (FAILED(status)) return status;
  }
  SetEnds(span->firstBefore, span->lastAfter);
  textMemo_.reset();
  if (length) *length = static_cast<LONG>(span->end - span->first);
  return S_OK;
}

HRESULT TextRange::MoveToTextEdges(Node* node, LONG* length) {
  // Where moveToElementText would place a range, and what it would then read: nothing (S_FALSE)
  // for an element outside the owner or the document, not rendered, or one whose content gives
  // no characters (a BR's break is blank).
  if (!owner()->Contains(node) || node->AncestorAtDepth(0) != owner()->ownerDocument) return S_FALSE;
  Node* outermostSkipped = nullptr;
  if (!ElementIsRendered(node, owner(), outermostSkipped) || (node != owner() && outermostSkipped)) return S_FALSE;
  const Spot start = node == owner() ? OwnerStart(owner()) : Spot{node, node->firstChild, 0};
  const Spot end = Spot{node, nullptr, 0};
  // The first character that is not blank, and the last: the places a search for the trimmed
  // text finds, as RenderedText's edges give them.
  auto edge = [this](const Spot& from, const Spot& to, UnitStream::Direction direction, Spot& place) {
    UnitStream stream(owner(), from, direction);
    stream.Watch(to);
    Unit unit;
    while (stream.NextBeforeWatch(unit)) {
      if (unit.kind == UnitKind::Character && !IsBlankForTrimming(unit.character)) {
        place = direction == UnitStream::Direction::Forward ? unit.before : unit.after;
        return true;
      }
    }
    return false;
  };
  Spot first;
  Spot last;
  if (!edge(start, end, UnitStream::Direction::Forward, first)) return S_FALSE;
  if (!edge(end, start, UnitStream::Direction::Backward, last)) return E_NOTIMPL;
  SetEnds(first, last);
  textMemo_.reset();
  if (length) *length = -1;
  return S_OK;
}

OffsetWalk& TextRange::CurrentWalk() {
  const uint64_t version = owner()->ownerDocument->version();
  const BoundaryPoint& start = bounds_.start();
  const BoundaryPoint& end = bounds_.end();
  OffsetWalk* walk = offsetWalk_.get();
  if (walk && walk->version == version && walk->start.node == start.node && walk->start.offset == start.offset &&
      walk->end.node == end.node && walk->end.offset == end.offset) {
    return *walk;
  }
  offsetWalk_ = std::make_unique<OffsetWalk>();
  walk = offsetWalk_.get();
  walk->version = version;
  walk->start = start;
  walk->end = end;
  auto [rangeStart, rangeEnd] = Ends();
  walk->rangeStart = rangeStart;
  walk->rangeEnd = rangeEnd;
  walk->stream = std::make_unique<UnitStream>(owner(), rangeStart, UnitStream::Direction::Forward);
  walk->stream->Watch(rangeEnd);
  walk->places.push_back(rangeStart);
  walk->kinds.push_back(UnitKind::Character);
  walk->widths.push_back(0);
  return *walk;
}

void TextRange::ExtendWalk(OffsetWalk& walk, uint32_t count) {
  Unit unit;
  while (!walk.ended && walk.places.size() <= count) {
    if (!walk.stream->Next(unit)) {
      walk.ended = true;
      break;
    }
    const uint32_t move = static_cast<uint32_t>(walk.places.size());
    walk.places.push_back(unit.after);
    walk.kinds.push_back(unit.kind);
    walk.widths.push_back(walk.widths.back() + (unit.IsBreak() ? 2 : 1));
    // Units before the end come first: the first one past it ends the run for good.
    if (walk.beforeEnd + 1 == move && walk.stream->IsBeforeWatch(unit)) walk.beforeEnd = move;
    if (unit.kind == UnitKind::Character && unit.before.node && unit.before.node->type == NodeType::Text) {
      walk.characterAt.emplace(std::make_pair(unit.before.node, unit.before.offset), move);
    }
  }
}

HRESULT TextRange::OffsetByBisection(TextRange* inner, LONG textLength, LONG* offset) {
  *offset = -1;
  const Bstr character(u"Character");
  const Bstr startToStart(u"StartToStart");
  const Bstr endToEnd(u"EndToEnd");
  LONG lo = 0;
  LONG hi = textLength - 1;
  for (;;) {
    const LONG mid = (lo + hi) / 2;
    ComPtr<IHTMLTxtRange> probe;
    if (FAILED(CreateTextRange(owner(), probe.Out())) || !probe) return S_OK;
    if (FAILED(probe->setEndPoint(startToStart.Get(), this)) || FAILED(probe->setEndPoint(endToEnd.Get(), this))) {
      return S_OK;
    }
    LONG moved = 0;
    if (FAILED(probe->moveStart(character.Get(), mid, &moved))) return S_OK;
    if (moved == 0 && mid != 0) return S_OK;
    LONG comparison = 0;
    if (FAILED(probe->compareEndPoints(startToStart.Get(), inner, &comparison))) return S_OK;
    if (comparison == 0) {
      Bstr rest;
      if (FAILED(probe->get_text(rest.Out()))) return S_OK;
      *offset = textLength - static_cast<LONG>(TextLength(rest.Get()));
      return S_OK;
    }
    if (lo == hi) return S_OK;
    if (comparison < 0) {
      lo = (lo == mid) ? hi : mid;
    } else {
      hi = (hi == mid) ? lo : mid;
    }
  }
}

HRESULT TextRange::OffsetOfStart(IHTMLTxtRange* innerRange, LONG textLength, LONG* offset) {
  if (!offset) return E_POINTER;
  *offset = -1;
  TextRange* inner = Of(innerRange);
  Spot innerStart;
  if (!PlaceFrom(inner, true, innerStart)) return E_INVALIDARG;
  if (textLength <= 0) return S_OK;

  // The copy of the bisection takes this range's ends as they stand; where they cross, the
  // kept walk does not describe it.
  Spot rawStart;
  Spot rawEnd;
  if (!PlaceFrom(this, true, rawStart) || !PlaceFrom(this, false, rawEnd) || TreeOrder(rawStart, rawEnd) > 0) {
    return OffsetByBisection(inner, textLength, offset);
  }
  OffsetWalk& walk = CurrentWalk();
  if (!(walk.rangeStart == rawStart) || !(walk.rangeEnd == rawEnd)) return OffsetByBisection(inner, textLength, offset);

  // The moves the bisection may ask for, and the character at the inner start.
  const uint32_t last = static_cast<uint32_t>(textLength - 1);
  ExtendWalk(walk, last + 2);
  if (innerStart.node->type != NodeType::Text) return OffsetByBisection(inner, textLength, offset);
  auto found = walk.characterAt.find(std::make_pair(static_cast<const Node*>(innerStart.node), innerStart.offset));
  if (found == walk.characterAt.end()) return OffsetByBisection(inner, textLength, offset);
  // The place before that character's move is the last one not after the inner start.
  const uint32_t before = found->second - 1;
  const uint32_t available = static_cast<uint32_t>(walk.places.size() - 1);

  // Where the start moved by m characters stands against the inner start: exactly, near it;
  // further away, the moves in between decide.
  auto compare = [&](uint32_t m) -> int {
    const uint32_t reached = std::min(m, available);
    if (reached + 1 < before) return -1;
    if (reached > before + 2) return 1;
    const Spot place = SpotOfPoint(PointOfSpot(walk.places[reached]), owner(), false);
    return CompareRendered(place, innerStart, owner());
  };
  // The length of the text from the start moved by m characters to this range's end, as
  // get_text reads it: no break at its start or end unless a BR (or kept line feed) stands there.
  auto restLength = [&](uint32_t m) -> uint64_t {
    // A start that has reached the range's end (or gone past it, taking the end along) reads
    // nothing; before it, the units up to the end follow.
    const uint32_t reached = std::min(m, available);
    const uint32_t lastUnit = walk.beforeEnd;
    if (lastUnit <= reached) return 0;
    uint64_t length = walk.widths[lastUnit] - walk.widths[reached];
    if (walk.kinds[reached + 1] == UnitKind::SoftBreak) length -= 2;
    if (lastUnit > reached + 1 && walk.kinds[lastUnit] == UnitKind::SoftBreak) length -= 2;
    return length;
  };

  LONG lo = 0;
  LONG hi = textLength - 1;
  for (;;) {
    const LONG mid = (lo + hi) / 2;
    if (available == 0 && mid != 0) return S_OK;
    const int comparison = compare(static_cast<uint32_t>(mid));
    if (comparison == 0) {
      *offset = textLength - static_cast<LONG>(restLength(static_cast<uint32_t>(mid)));
      return S_OK;
    }
    if (lo == hi) return S_OK;
    if (comparison < 0) {
      lo = (lo == mid) ? hi : mid;
    } else {
      hi = (hi == mid) ? lo : mid;
    }
  }
}

}  // namespace

HRESULT CreateTextRange(Node* owner, IHTMLTxtRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  if (!owner || !owner->IsElement() || !owner->ownerDocument) return E_INVALIDARG;
  ComPtr<TextRange> created = TextRange::Make(owner, DocumentObject(owner->ownerDocument));
  if (!created) return E_OUTOFMEMORY;
  created->CoverOwner();
  *range = created.Detach();
  return S_OK;
}

}  // namespace html
