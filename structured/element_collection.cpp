#include "structured/element_collection.h"
#include "jobs/message_pump.h"
#include "jobs/progress.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "structured/element_text.h"

namespace {

// What still has to hold once the class is known. Direct keeps the element unseen, TextTest keeps
// it only if some text is located in it (the body excepted), Title keeps it only ahead of the
// body, and Dropped gives it no row, though its children are still walked.
enum class Path { Direct, TextTest, Title, Dropped };

struct KindTest {
  const IID* iid;
  ElementKind kind;
  LayoutFlag flags;
  Path path;
};

// The classes after the body and preformatted tests, in the order in which they are tried: the
// first interface the element answers decides.
constexpr std::array<KindTest, 26> kKindTests = {{
    {&IID_IHTMLHeaderElement, ElementKind::Header, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLAreaElement, ElementKind::Area, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLImgElement, ElementKind::Image, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLButtonElement, ElementKind::Button, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLInputButtonElement, ElementKind::InputButton, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLOptionButtonElement, ElementKind::OptionButton, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLBRElement, ElementKind::LineBreak, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLTextAreaElement, ElementKind::TextArea, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLSelectElement, ElementKind::Select, LayoutFlag::Block, Path::Direct},
    {&IID_IHTMLTableCell, ElementKind::TableCell, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLTableCaption, ElementKind::Caption, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLLIElement, ElementKind::ListItem, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLDivElement, ElementKind::Div, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLDDElement, ElementKind::Definition, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLDTElement, ElementKind::DefinitionTerm, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLParaElement, ElementKind::Paragraph, LayoutFlag::Block, Path::TextTest},
    {&IID_IHTMLTable, ElementKind::Table, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLTableRow, ElementKind::Table, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLTableCol, ElementKind::Table, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLTableSection, ElementKind::Table, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLFormElement, ElementKind::Form, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLDListElement, ElementKind::List, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLOListElement, ElementKind::List, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLUListElement, ElementKind::UnorderedList, LayoutFlag::Container, Path::TextTest},
    {&IID_IHTMLTitleElement, ElementKind::Title, LayoutFlag::Block, Path::Title},
    {&IID_IHTMLCommentElement, ElementKind::Inline, LayoutFlag::Block, Path::Dropped},
}};

// QueryInterface by identifier; the interface is kept as IUnknown (the kind tells which one).
bool Answers(IHTMLElement* element, const IID& iid, ComPtr<IUnknown>& result) {
  // The class tests reuse one holder, so it is emptied first; after a failed query it is null
  // rather than holding an earlier answer.
  result.Reset();
  return SUCCEEDED(element->QueryInterface(iid, result.OutVoid())) && result;
}

// Goes by the whole tag name in any letter case. An element whose name cannot be read counts as
// not preformatted and goes on to the interface tests.
bool IsPreformattedTag(IHTMLElement* element) {
  Bstr tag;
  if (FAILED(element->get_tagName(tag.Out())) || tag.IsNull()) return false;
  const std::u16string_view name(tag.Get(), TextLength(tag.Get()));
  for (std::u16string_view preformatted : {u"pre", u"xmp", u"listing", u"plaintext", u"tt"}) {
    if (EqualsIgnoringAsciiCase(name, preformatted)) return true;
  }
  return false;
}

}  // namespace

// Cuts the first "verdana" out of the list and joins what stands on either side. In
// "Arial,Verdana,Serif" the name is found at 6 in the lowered list, so "arial" and ",serif" are
// joined to "arial,serif".
void CleanFontFace(IHTMLElement* element) {
  ComPtr<IHTMLFontElement> font;
  if (!QueryInterfaceFor(element, font)) return;
  Bstr face;
  if (FAILED(font->get_face(face.Out())) || TextLength(face.Get()) == 0) return;

  // Only the ASCII letters are lowered, so every other character, in whatever script, is
  // written back as it was read.
  std::u16string list = AsciiLowered(std::u16string_view(face.Get(), TextLength(face.Get())));
  constexpr std::u16string_view kVerdana = u"verdana";
  const size_t p = list.find(kVerdana);
  if (p == std::u16string::npos) return;

  // The character just before the name is cut with it: in "arial,verdana" that is the comma.
  std::u16string result = p > 0 ? list.substr(0, p - 1) : std::u16string();
  if (p + kVerdana.size() < list.size()) result += list.substr(p + kVerdana.size());
  // With the name in first place its own comma is left in front: "verdana,arial" gives ",arial"
  // and then "arial".
  if (!result.empty() && result.front() == u',') result.erase(0, 1);

  // A list of nothing but "verdana" has become empty by now and is still written.
  font->put_face(Bstr(result).Get());
}

// Takes table.elementCount as the index of the coming row, so a kept entry has to be appended
// before the next element is classified; otherwise bodyRow and info.index would name the wrong
// row.
bool ClassifyElement(StructuredJob& job, int32_t parentRow, const ComPtr<IHTMLElement>& element, ElementEntry& entry,
                     ElementTextInfo& info) {
  ElementTable& table = job.table;
  entry = ElementEntry();
  entry.parentRow = parentRow;
  // Numbers visited elements, while info.index below numbers kept rows. If both start at 0 and the
  // second of three elements is dropped, the third has sourceIndex 2 but index 1.
  entry.sourceIndex = job.state.progressDone;
  entry.childCount = 0;
  entry.flags = LayoutFlag::Block;
  entry.kind = ElementKind::Inline;
  entry.contentText = ContentText::None;
  entry.element = element;
  info = ElementTextInfo();
  info.start = -1;
  info.length = 0;
  info.index = table.elementCount;
  info.parent = -1;
  info.childCount = 0;

  const bool preformatted = IsPreformattedTag(element.Get());
  // The walk changes the page here, whether or not the row is kept: a translation goes into the
  // page's own FONT elements, and Verdana, which shows only Latin, Greek and Cyrillic letters,
  // would leave a translation into another script to whatever the browser substitutes glyph by
  // glyph. Taking it out of the face list lets the next face, or the browser's font for the
  // script, show the whole text.
  CleanFontFace(element.Get());

  Path path = Path::TextTest;
  bool inlineClass = false;
  ComPtr<IUnknown> kindInterface;
  if (table.bodyRow == -1 && Answers(element.Get(), IID_IHTMLBodyElement, kindInterface)) {
    // Set before the row exists because the text test below refuses every element while bodyRow is
    // -1, the body included.
    table.bodyRow = table.elementCount;
    table.bodyElement = static_cast<IHTMLBodyElement*>(kindInterface.Get());
    entry.kind = ElementKind::Body;
  } else if (preformatted) {
    // The layout and path stay at their defaults here: a block that must pass the text test.
    Answers(element.Get(), IID_IHTMLElement, kindInterface);
    entry.kind = ElementKind::Preformatted;
  } else {
    const KindTest* match = nullptr;
    for (const KindTest& test : kKindTests) {
      if (Answers(element.Get(), *test.iid, kindInterface)) {
        match = &test;
        break;
      }
    }
    if (match) {
      entry.kind = match->kind;
      entry.flags = match->flags;
      path = match->path;
    } else {
      // No class answered, so kindInterface is null. The flag is needed at the end because Pending
      // will have turned into Inline by then.
      inlineClass = true;
      entry.kind = ElementKind::Inline;
      entry.flags = LayoutFlag::Pending;
    }
  }

  bool keep = false;
  switch (path) {
    case Path::Direct:
      keep = true;
      break;
    case Path::Title:
      // Only the head's title is kept: one met once the body row exists is page text, not the
      // document title.
      keep = table.bodyRow == -1 || table.bodyRow >= table.elementCount;
      break;
    case Path::Dropped:
      keep = false;
      break;
    case Path::TextTest: {
      // Without a body row no text is looked for, so a TextTest element met ahead of the body gets
      // no row.
      if (table.bodyRow == -1) break;
      int32_t length = 0;
      // The element is not in the table yet, so it is passed itself, with -1 in place of a row.
      const bool located = LocateElementText(job, -1, element.Get(), &length) && length > 0;
      if (located) {
        keep = true;
        entry.contentText = ContentText::Tested;
        // An inline element is kept only through this branch, so no Pending row reaches the table.
        if (entry.flags == LayoutFlag::Pending) entry.flags = LayoutFlag::Inline;
        info.length = length;
      } else if (entry.kind == ElementKind::Body) {
        // bodyRow already names this row. Dropping a body without text would leave bodyRow
        // pointing at whichever element is kept next.
        keep = true;
        entry.contentText = ContentText::Tested;
        entry.flags = LayoutFlag::Container;
        info.length = 1;
      }
      break;
    }
  }

  if (!keep) {
    kindInterface.Reset();
    // Gives up only the entry's own reference; CollectElement still reads the children from its
    // own.
    entry.element.Reset();
    return false;
  }
  entry.kindInterface = std::move(kindInterface);
  info.style = int32_t(entry.flags);
  // Only rows of the catch-all class name a parent here; the others hold -1 and have their parent
  // in entry.parentRow alone.
  info.parent = inlineClass ? parentRow : -1;
  return true;
}

namespace {

// One element of the walk whose children are being visited. The element stays referenced while
// its children are visited, as it would be on a call stack.
struct OpenElement {
  ComPtr<IHTMLElement> element;
  ComPtr<IHTMLElementCollection> children;
  LONG length = 0;
  LONG next = 0;
  int32_t childrenParentRow = -1;
  WalkResult result = WalkResult::Dropped;
};

// Classifies one element and opens its children. Returns false when the element has no
// children to visit (its result is then final).
bool VisitElement(StructuredJob& job, int32_t parentRow, ComPtr<IHTMLElement> element, OpenElement& open) {
  ComponentState& state = job.state;
  ElementTable& table = job.table;
  open = OpenElement();
  if (state.stopRequested || !element) return false;

  ElementEntry entry;
  ElementTextInfo info;
  const bool kept = ClassifyElement(job, parentRow, element, entry, info);
  open.result = kept ? AppendRow(table, info, entry) : WalkResult::Dropped;

  state.progressDone += 1;
  PumpMessages();
  if (open.result == WalkResult::OutOfMemory) return false;

  {
    ComPtr<IDispatch> childrenObject;
    if (SUCCEEDED(element->get_children(childrenObject.Out())) && childrenObject) childrenObject.As(open.children);
  }

  // A dropped element's children hang from its nearest kept ancestor.
  open.childrenParentRow = kept ? table.elementCount - 1 : parentRow;
  if (kept) open.element = std::move(element);

  ReportProgress(state);

  if (!open.children) return false;
  if (FAILED(open.children->get_length(&open.length)) || open.length <= 0) return false;
  return true;
}

}  // namespace

// The walk keeps its open elements on a stack of its own, so that the depth of a page costs
// memory of the heap, never of the call stack.
WalkResult CollectElement(StructuredJob& job, int32_t parentRow, ComPtr<IHTMLElement> element) {
  ComponentState& state = job.state;
  std::vector<OpenElement> open(1);
  if (!VisitElement(job, parentRow, std::move(element), open.back())) return open.back().result;

  while (!open.empty()) {
    OpenElement& top = open.back();
    if (top.next >= top.length) {
      const WalkResult result = top.result;
      open.pop_back();
      if (open.empty()) return result;
      OpenElement& parent = open.back();
      parent.result = result;
      if (state.stopRequested) return WalkResult::Dropped;
      continue;
    }
    const LONG k = top.next++;
    ComPtr<IDispatch> childObject;
    Variant index = Variant::UInt(UINT(k));
    Variant empty;
    ComPtr<IHTMLElement> child;
    if (SUCCEEDED(top.children->item(*index.Get(), *empty.Get(), childObject.Out())) && childObject &&
        childObject.As(child)) {
      OpenElement visited;
      const bool hasChildren = VisitElement(job, top.childrenParentRow, std::move(child), visited);
      if (hasChildren) {
        open.push_back(std::move(visited));
        continue;
      }
      top.result = visited.result;
    }
    if (state.stopRequested) return WalkResult::Dropped;
    if (top.result == WalkResult::OutOfMemory) return WalkResult::OutOfMemory;
  }
  return WalkResult::Dropped;
}
