#include "html/text_range.h"

#include <algorithm>
#include <cctype>

#include "html/object_map.h"
#include "html/range_edit.h"
#include "html/range_find.h"
#include "html/range_markup.h"
#include "html/rendered_text.h"
#include "html/serializer.h"
#include "platform/bstr.h"
#include "platform/com_object.h"

namespace html {

namespace {

// Answered only by our own ranges, so that a range handed to setEndPoint, compareEndPoints,
// inRange or isEqual can be read directly.
constexpr IID IID_OrvTextRangeImplementation = {
    0x6E1F3A2C, 0x4B7D, 0x4E0A, {0x9C, 0x51, 0x2D, 0x8E, 0x73, 0x10, 0xB4, 0x6F}};

bool EqualsIgnoringCase(std::u16string_view text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(std::tolower(static_cast<unsigned char>(ascii[i])))) return false;
  }
  return true;
}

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
  if (EqualsIgnoringCase(text, "StartToStart")) pair = {true, true};
  else if (EqualsIgnoringCase(text, "StartToEnd")) pair = {true, false};
  else if (EqualsIgnoringCase(text, "EndToStart")) pair = {false, true};
  else if (EqualsIgnoringCase(text, "EndToEnd")) pair = {false, false};
  else return false;
  return true;
}

bool IsCharacterUnit(BSTR unit) { return EqualsIgnoringCase(ViewOf(unit), "character"); }

HRESULT CopyToBstr(std::u16string_view text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

class TextRange final : public ComObject<TextRange, IHTMLTxtRange> {
 public:
  TextRange(Node* owner, ComPtr<IHTMLDocument2> documentObject)
      : documentObject_(std::move(documentObject)), owner_(owner), bounds_(owner->ownerDocument) {}

  void* QueryExtraInterface(REFIID riid) {
    return riid == IID_OrvTextRangeImplementation ? static_cast<IHTMLTxtRange*>(this) : nullptr;
  }

  static TextRange* Of(IUnknown* object) {
    if (!object) return nullptr;
    void* found = nullptr;
    if (FAILED(object->QueryInterface(IID_OrvTextRangeImplementation, &found)) || !found) return nullptr;
    auto* range = static_cast<TextRange*>(static_cast<IHTMLTxtRange*>(found));
    range->Release();  // the caller borrows `object`, which keeps the range alive
    return range;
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

 private:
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
  if (start == OwnerStart(owner()) && end == OwnerEnd(owner())) markup = SerializeChildren(owner());
  else markup = SerializeBetween(PointOfSpot(start), PointOfSpot(end));
  return CopyToBstr(markup, html);
}

HRESULT TextRange::get_text(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  auto [start, end] = Ends();
  return CopyToBstr(RenderedText(start, end, owner()), text);
}

HRESULT TextRange::put_text(BSTR text) {
  Document* document = owner()->ownerDocument;
  auto [start, end] = Ends();
  NodeRef keepOwner(owner());
  // The text goes where the start stood, in the element that held it (which the standard's
  // deleteContents would leave when the range ends outside that element).
  BoundaryPoint at = PointOfSpot(start);
  NodeRef keepStart(at.node);
  DeleteContents(document, at, PointOfSpot(end), /*keepFor=*/owner());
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
  if (start) SetEnds(currentStart, currentStart);
  else SetEnds(currentEnd, currentEnd);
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
  if (!PlaceFrom(Of(source), pair.otherStart, place)) return E_INVALIDARG;
  SetOneEnd(pair.thisStart, place);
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
  if (FindRenderedText(owner(), start, end, search)) {
    SetEnds(start, end);
    *found = VARIANT_TRUE;
  }
  return S_OK;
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
