#include "structured/element_collection.h"

#include <array>
#include <string>
#include <string_view>

#include "structured/element_text.h"

namespace {

enum class Path { Direct, TextTest, Title, Dropped };

struct KindTest {
  const IID* iid;
  int32_t kind;
  int32_t flags;
  Path path;
};

// The classes after the body and preformatted tests, in the order in which they are tried: the
// first interface the element answers decides.
constexpr std::array<KindTest, 26> kKindTests = {{
    {&IID_IHTMLHeaderElement, kKindHeader, kFlagBlock, Path::TextTest},
    {&IID_IHTMLAreaElement, kKindArea, kFlagBlock, Path::Direct},
    {&IID_IHTMLImgElement, kKindImage, kFlagBlock, Path::Direct},
    {&IID_IHTMLButtonElement, kKindButton, kFlagBlock, Path::Direct},
    {&IID_IHTMLInputButtonElement, kKindInputButton, kFlagBlock, Path::Direct},
    {&IID_IHTMLOptionButtonElement, kKindOptionButton, kFlagBlock, Path::Direct},
    {&IID_IHTMLBRElement, kKindLineBreak, kFlagBlock, Path::Direct},
    {&IID_IHTMLTextAreaElement, kKindTextArea, kFlagBlock, Path::Direct},
    {&IID_IHTMLSelectElement, kKindSelect, kFlagBlock, Path::Direct},
    {&IID_IHTMLTableCell, kKindTableCell, kFlagBlock, Path::TextTest},
    {&IID_IHTMLTableCaption, kKindCaption, kFlagBlock, Path::TextTest},
    {&IID_IHTMLLIElement, kKindListItem, kFlagBlock, Path::TextTest},
    {&IID_IHTMLDivElement, kKindDiv, kFlagBlock, Path::TextTest},
    {&IID_IHTMLDDElement, kKindDefinition, kFlagBlock, Path::TextTest},
    {&IID_IHTMLDTElement, kKindDefinitionTerm, kFlagBlock, Path::TextTest},
    {&IID_IHTMLParaElement, kKindParagraph, kFlagBlock, Path::TextTest},
    {&IID_IHTMLTable, kKindTable, kFlagContainer, Path::TextTest},
    {&IID_IHTMLTableRow, kKindTable, kFlagContainer, Path::TextTest},
    {&IID_IHTMLTableCol, kKindTable, kFlagContainer, Path::TextTest},
    {&IID_IHTMLTableSection, kKindTable, kFlagContainer, Path::TextTest},
    {&IID_IHTMLFormElement, kKindForm, kFlagContainer, Path::TextTest},
    {&IID_IHTMLDListElement, kKindList, kFlagContainer, Path::TextTest},
    {&IID_IHTMLOListElement, kKindList, kFlagContainer, Path::TextTest},
    {&IID_IHTMLUListElement, kKindUnorderedList, kFlagContainer, Path::TextTest},
    {&IID_IHTMLTitleElement, kKindTitle, kFlagBlock, Path::Title},
    {&IID_IHTMLCommentElement, 0, 0, Path::Dropped},
}};

// QueryInterface by identifier; the interface is kept as IUnknown (the kind tells which one).
bool Answers(IHTMLElement* element, const IID& iid, ComPtr<IUnknown>& result) {
  result.Reset();
  return SUCCEEDED(element->QueryInterface(iid, result.OutVoid())) && result;
}

bool EqualsIgnoringAsciiCase(std::u16string_view text, std::u16string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t k = 0; k < text.size(); ++k) {
    char16_t unit = text[k];
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit - u'A' + u'a');
    if (unit != lowerWord[k]) return false;
  }
  return true;
}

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

void CleanFontFace(IHTMLElement* element) {
  ComPtr<IHTMLFontElement> font;
  if (!QueryInterfaceFor(element, font)) return;
  Bstr face;
  if (FAILED(font->get_face(face.Out())) || TextLength(face.Get()) == 0) return;

  // Only the ASCII letters are lowered, so every other character, in whatever script, is
  // written back as it was read.
  std::u16string list(face.Get(), TextLength(face.Get()));
  for (char16_t& unit : list) {
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit - u'A' + u'a');
  }
  constexpr std::u16string_view kVerdana = u"verdana";
  const size_t p = list.find(kVerdana);
  if (p == std::u16string::npos) return;

  // The character just before the name is cut with it: in "arial,verdana" that is the comma.
  std::u16string result = p > 0 ? list.substr(0, p - 1) : std::u16string();
  if (p + kVerdana.size() < list.size()) result += list.substr(p + kVerdana.size());
  if (!result.empty() && result.front() == u',') result.erase(0, 1);

  font->put_face(Bstr(result).Get());
}

int ClassifyElement(StructuredJob& job, int32_t parentRow, const ComPtr<IHTMLElement>& element, ElementEntry& entry,
                    ElementTextInfo& info) {
  ElementTable& table = job.table;
  entry = ElementEntry();
  entry.parentRow = parentRow;
  entry.sourceIndex = job.state.progressDone;
  entry.childCount = 0;
  entry.flags = kFlagBlock;
  entry.kind = kKindInline;
  entry.contentText = 0;
  entry.element = element;
  info = ElementTextInfo();
  info.start = -1;
  info.length = 0;
  info.index = table.elementCount;
  info.parent = -1;
  info.childCount = 0;

  const bool preformatted = IsPreformattedTag(element.Get());
  CleanFontFace(element.Get());

  Path path = Path::TextTest;
  bool inlineClass = false;
  ComPtr<IUnknown> kindInterface;
  if (table.bodyRow == -1 && Answers(element.Get(), IID_IHTMLBodyElement, kindInterface)) {
    table.bodyRow = table.elementCount;
    table.bodyElement = static_cast<IHTMLBodyElement*>(kindInterface.Get());
    entry.kind = kKindBody;
  } else if (preformatted) {
    Answers(element.Get(), IID_IHTMLElement, kindInterface);
    entry.kind = kKindPreformatted;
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
      inlineClass = true;
      entry.kind = kKindInline;
      entry.flags = kFlagPending;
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
      if (table.bodyRow == -1) break;
      int32_t length = 0;
      const bool located = LocateElementText(job, -1, element.Get(), &length) && length > 0;
      if (located) {
        keep = true;
        entry.contentText = kContentTextTested;
        if (entry.flags == kFlagPending) entry.flags = kFlagInline;
        info.length = length;
      } else if (entry.kind == kKindBody) {
        keep = true;
        entry.contentText = kContentTextTested;
        entry.flags = kFlagContainer;
        info.length = 1;
      }
      break;
    }
  }

  if (!keep) {
    kindInterface.Reset();
    entry.element.Reset();
    return 0;
  }
  entry.kindInterface = std::move(kindInterface);
  info.style = entry.flags;
  info.parent = inlineClass ? parentRow : -1;
  return 1;
}

int CollectElement(StructuredJob& job, int32_t parentRow, ComPtr<IHTMLElement> element) {
  ComponentState& state = job.state;
  ElementTable& table = job.table;
  if (state.stopRequested || !element) return kWalkDropped;

  ElementEntry entry;
  ElementTextInfo info;
  int result = ClassifyElement(job, parentRow, element, entry, info);
  const bool kept = result == 1;
  if (kept) result = AppendRow(table, info, entry);

  state.progressDone += 1;
  PumpMessages();
  if (result == kWalkOutOfMemory) return kWalkOutOfMemory;

  ComPtr<IHTMLElementCollection> children;
  {
    ComPtr<IDispatch> childrenObject;
    if (SUCCEEDED(element->get_children(childrenObject.Out())) && childrenObject) childrenObject.As(children);
  }

  // A dropped element's children hang from its nearest kept ancestor.
  const int32_t childrenParentRow = kept ? table.elementCount - 1 : parentRow;
  if (!kept) element.Reset();

  ReportProgress(state);

  if (!children) return result;
  LONG length = 0;
  if (FAILED(children->get_length(&length)) || length <= 0) return result;

  for (LONG k = 0; k < length; ++k) {
    ComPtr<IDispatch> childObject;
    Variant index = Variant::UInt(UINT(k));
    Variant empty;
    if (SUCCEEDED(children->item(*index.Get(), *empty.Get(), childObject.Out())) && childObject) {
      ComPtr<IHTMLElement> child;
      if (childObject.As(child)) result = CollectElement(job, childrenParentRow, std::move(child));
    }
    if (state.stopRequested) return kWalkDropped;
    if (result == kWalkOutOfMemory) return kWalkOutOfMemory;
  }
  return result;
}
