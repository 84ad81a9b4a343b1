// Phase 1: which elements get rows, of which kind and class, and how the walk fills the table.
#include <gtest/gtest.h>

#include "structured/element_collection.h"
#include "structured/structured_phases.h"
#include "tests/structured/table/structured_fixture.h"

namespace {

using structtest::PageJob;

// Nearly one element for each case of the test below, found there by its id. Elements without an
// id, such as the OPTION or the second LI, are only content. COL, COLGROUP and the last SPAN are
// there to be dropped.
constexpr char kEveryKind[] = R"(<html><head><title id=title>Page</title></head><body id=body>
<h2 id=h2>Heading</h2>
<map><area id=area alt=x href=a></map>
<img id=img alt=x>
<button id=button>Go</button>
<input id=submit type=submit value=Send>
<input id=radio type=radio>
<br id=br>
<textarea id=textarea>Text</textarea>
<select id=select><option>One</option></select>
<table id=table><caption id=caption>Cap</caption><colgroup id=colgroup><col id=col></colgroup>
<thead id=thead><tr id=tr><td id=td>Cell</td><th id=th>Head</th></tr></thead></table>
<ul id=ul><li id=li>Item</li></ul><ol id=ol><li>Item</li></ol>
<dl id=dl><dt id=dt>Term</dt><dd id=dd>Meaning</dd></dl>
<div id=div>Div</div>
<p id=p>Para <span id=span>span</span> <b id=b>bold</b></p>
<pre id=pre>Pre</pre><xmp id=xmp>Xmp</xmp><p><tt id=tt>Tele</tt></p>
<form id=form>Form <b>text</b></form>
<font id=font>Font text</font>
<span id=emptyspan></span>
</body></html>)";

// What one element of the page should become. When kept is false the element must have no row, and
// the other fields are not compared.
struct KindCase {
  const char* id;
  bool kept;
  ElementKind kind;
  LayoutFlag flags;
  ContentText contentText;
};

// Walks the whole page once and then compares each id with its expected row, so a case also shows
// that its neighbours do not disturb it: TT is Preformatted and a Block although it sits in a P,
// while B in a P stays Inline.
TEST(ElementTableTest, EveryClassGetsItsKindFlagsAndPath) {
  PageJob page(kEveryKind);
  ASSERT_TRUE(page.Collect());
  ASSERT_EQ(structtest::TableProblems(page.table()), "");

  const KindCase cases[] = {
      {"title", true, ElementKind::Title, LayoutFlag::Block, ContentText::None},
      {"body", true, ElementKind::Body, LayoutFlag::Block, ContentText::Tested},
      {"h2", true, ElementKind::Header, LayoutFlag::Block, ContentText::Tested},
      {"area", true, ElementKind::Area, LayoutFlag::Block, ContentText::None},
      {"img", true, ElementKind::Image, LayoutFlag::Block, ContentText::None},
      {"button", true, ElementKind::Button, LayoutFlag::Block, ContentText::None},
      {"submit", true, ElementKind::InputButton, LayoutFlag::Block, ContentText::None},
      // Every INPUT answers the button interface first, so a radio button is kind 6 as well.
      {"radio", true, ElementKind::InputButton, LayoutFlag::Block, ContentText::None},
      {"br", true, ElementKind::LineBreak, LayoutFlag::Block, ContentText::None},
      {"textarea", true, ElementKind::TextArea, LayoutFlag::Block, ContentText::None},
      {"select", true, ElementKind::Select, LayoutFlag::Block, ContentText::None},
      {"table", true, ElementKind::Table, LayoutFlag::Container, ContentText::Tested},
      {"caption", true, ElementKind::Caption, LayoutFlag::Block, ContentText::Tested},
      {"colgroup", false, {}, {}, ContentText::None},  // no text of its own
      {"col", false, {}, {}, ContentText::None},
      {"thead", true, ElementKind::Table, LayoutFlag::Container, ContentText::Tested},
      {"tr", true, ElementKind::Table, LayoutFlag::Container, ContentText::Tested},
      {"td", true, ElementKind::TableCell, LayoutFlag::Block, ContentText::Tested},
      {"th", true, ElementKind::TableCell, LayoutFlag::Block, ContentText::Tested},
      {"ul", true, ElementKind::UnorderedList, LayoutFlag::Container, ContentText::Tested},
      {"li", true, ElementKind::ListItem, LayoutFlag::Block, ContentText::Tested},
      {"ol", true, ElementKind::List, LayoutFlag::Container, ContentText::Tested},
      {"dl", true, ElementKind::List, LayoutFlag::Container, ContentText::Tested},
      {"dt", true, ElementKind::DefinitionTerm, LayoutFlag::Block, ContentText::Tested},
      {"dd", true, ElementKind::Definition, LayoutFlag::Block, ContentText::Tested},
      {"div", true, ElementKind::Div, LayoutFlag::Block, ContentText::Tested},
      {"p", true, ElementKind::Paragraph, LayoutFlag::Block, ContentText::Tested},
      {"span", true, ElementKind::Inline, LayoutFlag::Inline, ContentText::Tested},
      {"b", true, ElementKind::Inline, LayoutFlag::Inline, ContentText::Tested},
      {"pre", true, ElementKind::Preformatted, LayoutFlag::Block, ContentText::Tested},
      {"xmp", true, ElementKind::Preformatted, LayoutFlag::Block, ContentText::Tested},
      {"tt", true, ElementKind::Preformatted, LayoutFlag::Block, ContentText::Tested},
      {"form", true, ElementKind::Form, LayoutFlag::Container, ContentText::Tested},
      {"font", true, ElementKind::Inline, LayoutFlag::Inline, ContentText::Tested},
      {"emptyspan", false, {}, {}, ContentText::None},
  };
  const ElementTable& table = page.table();
  for (const KindCase& expected : cases) {
    SCOPED_TRACE(expected.id);
    const int32_t row = page.RowOf(expected.id);
    // RowOf gives -1 for an element without a row, so this one check covers both kept and dropped
    // elements. It has to be fatal, because row is used as an index below.
    ASSERT_EQ(row >= 0, expected.kept);
    if (!expected.kept) continue;
    const ElementEntry& entry = table.elementRows[size_t(row)];
    const ElementTextInfo& info = table.elementTextInfo[size_t(row)];
    EXPECT_EQ(entry.kind, expected.kind);
    EXPECT_EQ(entry.flags, expected.flags);
    EXPECT_EQ(entry.contentText, expected.contentText);
    // The text info repeats the layout flag as a plain number, so the two must agree in every row.
    EXPECT_EQ(info.style, int32_t(entry.flags));
    // Phase 1 leaves the start at -1; only the length is known by now.
    EXPECT_EQ(info.start, -1);
    // This count stays 0 even for the body, which has many child rows. The real number of children
    // is the childCount of ElementEntry, which TableProblems has checked above.
    EXPECT_EQ(info.childCount, 0);
    // A row has a length exactly when its text was tested. An image or a button is kept without
    // that test, so no positive length is expected there even though the button shows "Go".
    EXPECT_EQ(info.length > 0, expected.contentText == ContentText::Tested);
    // Only the catch-all class is running text of its parent row.
    EXPECT_EQ(info.parent, expected.kind == ElementKind::Inline ? entry.parentRow : -1);
    if (expected.kind == ElementKind::Inline) {
      EXPECT_GE(entry.parentRow, 0);
    }
    // The row keeps the interface its kind was found by; the body's is bodyElement.
    EXPECT_TRUE(entry.kindInterface || expected.kind == ElementKind::Inline);
  }
  EXPECT_EQ(page.RowOf("body"), table.bodyRow);
  // The cast makes both sides IUnknown pointers, so they can be compared directly. They must be
  // the same pointer, not merely two interfaces of one element.
  EXPECT_EQ(static_cast<IUnknown*>(table.bodyElement), table.elementRows[size_t(table.bodyRow)].kindInterface.Get());
  // The text "span" has four characters, so the length is a count of characters without a
  // terminator.
  EXPECT_EQ(table.elementTextInfo[size_t(page.RowOf("span"))].length, 4);
}

// The same tag is kept or dropped by its place. HTML and HEAD get no rows, so the title in the
// head becomes row 0, and as no kept row encloses it, its parent is -1. The second title comes
// once the body has been met and gets no row, although it has text as well.
TEST(ElementTableTest, TitleIsKeptInTheHeadAndDroppedAfterTheBody) {
  PageJob page(
      "<html><head><title id=head>Head title</title></head><body><p>Text</p>"
      "<title id=late>Late title</title></body></html>");
  ASSERT_TRUE(page.Collect());
  EXPECT_EQ(page.RowOf("head"), 0);
  EXPECT_EQ(page.table().elementRows[0].kind, ElementKind::Title);
  EXPECT_EQ(page.table().elementRows[0].parentRow, -1);
  EXPECT_EQ(page.RowOf("late"), -1);
}

// Without a BODY, bodyRow keeps its -1 and nothing inside the FRAMESET gets a row. The TITLE still
// does, so code that reads the table must cope with rows but no body row.
TEST(ElementTableTest, DocumentWithoutBodyKeepsOnlyDirectRows) {
  PageJob page(
      "<html><head><title>Frames</title></head><frameset><frame src=a.html>"
      "<noframes><p>No frames</p></noframes></frameset></html>");
  ASSERT_TRUE(page.Collect());
  EXPECT_EQ(page.table().bodyRow, -1);
  EXPECT_EQ(page.RowTags(), (std::vector<std::string>{"TITLE"}));
}

// The comments stand before the head, inside it, directly in the body and inside a paragraph, so
// each level of the walk meets one. The expected tags are those of the page without them.
TEST(ElementTableTest, CommentsNeverGetRows) {
  PageJob page(
      "<html><!-- a --><head><!-- b --><title>T</title></head>"
      "<body><!-- c --><p>Text<!-- d --></p></body></html>");
  ASSERT_TRUE(page.Collect());
  EXPECT_EQ(page.RowTags(), (std::vector<std::string>{"TITLE", "BODY", "P"}));
}

// The P holds only blanks, a no-break space, an image and a blank B, so it has no text and is
// dropped, but the walk still goes into it. The rows are BODY 0, DIV 1 and IMG 2, and the image
// takes row 1 as its parent.
TEST(ElementTableTest, DroppedParagraphHandsItsChildrenToTheNearestKeptAncestor) {
  PageJob page("<body><div id=div>Text<p id=blank> &nbsp; <img id=img> <b id=b> </b></p></div></body>");
  ASSERT_TRUE(page.Collect());
  EXPECT_EQ(page.RowOf("blank"), -1);
  EXPECT_EQ(page.RowOf("b"), -1);
  const int32_t div = page.RowOf("div");
  const int32_t img = page.RowOf("img");
  ASSERT_GE(img, 0);
  EXPECT_EQ(page.table().elementRows[size_t(img)].parentRow, div);
  // Dropped elements are not counted: of P, IMG and B under the DIV only the image has a row,
  // which gives 1.
  EXPECT_EQ(page.table().elementRows[size_t(div)].childCount, 1);
}

// Other elements are dropped when they have no text, but the body must keep its row, since the
// rows below it hang from it. It then turns from a Block into a Container and gets the length 1,
// although it holds no visible character.
TEST(ElementTableTest, BodyWithoutTextIsAContainerOfLengthOne) {
  PageJob page("<body>  <img id=img>  </body>");
  ASSERT_TRUE(page.Collect());
  const ElementTable& table = page.table();
  ASSERT_EQ(table.bodyRow, 0);
  EXPECT_EQ(table.elementRows[0].kind, ElementKind::Body);
  EXPECT_EQ(table.elementRows[0].flags, LayoutFlag::Container);
  EXPECT_EQ(table.elementRows[0].contentText, ContentText::Tested);
  EXPECT_EQ(table.elementTextInfo[0].length, 1);
  EXPECT_EQ(table.elementTextInfo[0].style, int32_t(LayoutFlag::Container));
  EXPECT_EQ(page.RowOf("img"), 1);
}

// The kind is decided by tag name whatever the case in the page. The info's parent is -1 for all
// three, even for the two TT elements inside a P, because only Inline rows count as running text
// of their parent.
TEST(ElementTableTest, PreformattedTagsAreKindTwentyFourInAnyCase) {
  PageJob page(
      "<body><p>a <TT id=upper>Upper</TT> <tT id=mixed>Mixed</tT></p><listing id=listing>L</listing>"
      "<pre id=blankpre>   </pre></body>");
  ASSERT_TRUE(page.Collect());
  for (const char* id : {"upper", "mixed", "listing"}) {
    SCOPED_TRACE(id);
    const int32_t row = page.RowOf(id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(page.table().elementRows[size_t(row)].kind, ElementKind::Preformatted);
    EXPECT_EQ(page.table().elementRows[size_t(row)].flags, LayoutFlag::Block);
    EXPECT_EQ(page.table().elementTextInfo[size_t(row)].parent, -1);
  }
  EXPECT_EQ(page.RowOf("blankpre"), -1);  // preformatted, but the text test still applies
}

// sourceIndex is the element's position in `all`, so dropped elements make it jump.
TEST(ElementTableTest, SourceIndexIsThePositionInAllAcrossDroppedElements) {
  // META, STYLE, the empty SPAN and the comment lie between elements that get rows. TITLE, for
  // example, is element 3 of `all` and BODY is element 5, with STYLE dropped between them, while
  // their rows are 0 and 1.
  PageJob page(
      "<html><head><meta charset=utf-8><title>T</title><style>p{}</style></head>"
      "<body><p>One</p><span></span><!-- x --><p>Two <b>b</b></p><div><img></div></body></html>");
  ASSERT_TRUE(page.Collect());
  const ElementTable& table = page.table();
  LONG length = 0;
  page.all->get_length(&length);
  // Progress counts visited elements, not rows, so dropped ones are included and the total reaches
  // the length of `all`.
  EXPECT_EQ(page.state.progressDone, length);
  bool jumped = false;
  for (int32_t row = 0; row < table.elementCount; ++row) {
    const ElementEntry& entry = table.elementRows[size_t(row)];
    ComPtr<IDispatch> item;
    Variant index = Variant::UInt(UINT(entry.sourceIndex));
    Variant empty;
    ASSERT_EQ(page.all->item(*index.Get(), *empty.Get(), item.Out()), S_OK);
    // Two interface pointers to one COM object may differ. Only the pointers obtained by asking
    // for IUnknown can be compared for identity, so both sides are converted first.
    ComPtr<IUnknown> fromAll, fromRow;
    item.As(fromAll);
    entry.element.As(fromRow);
    EXPECT_EQ(fromAll.Get(), fromRow.Get()) << "row " << row;
    // A step of more than 1 between neighbouring rows means that something was dropped between
    // them. Without such a step the page would not test anything beyond row numbers, hence the
    // final check on jumped.
    if (row > 0 && entry.sourceIndex > table.elementRows[size_t(row - 1)].sourceIndex + 1) jumped = true;
  }
  EXPECT_TRUE(jumped);
}

// One face attribute before and after cleaning. When present is false the attribute must still be
// missing afterwards, and after is not read.
struct FaceCase {
  const char* face;  // UTF-8; null for a FONT without face
  const char* after;
  bool present;
};

// In these cases one character beside the name goes with it, whichever it is. "Arial, Verdana"
// loses the blank before the name and keeps the comma, giving "arial,", while "Verdana, Arial"
// loses the comma after it and keeps the blank, giving " arial". In the middle of a list only one
// of the two commas goes. A list of just the name becomes empty, but the attribute stays.
TEST(ElementTableTest, CleanFontFaceCutsVerdanaFromTheList) {
  const FaceCase cases[] = {
      {"Verdana", "", true},
      {"VERDANA", "", true},
      {"Verdana,Arial", "arial", true},
      {"Arial,Verdana,Helvetica", "arial,helvetica", true},
      {"Arial, Verdana", "arial,", true},
      {"Verdana, Arial", " arial", true},
      {"Tahoma", "Tahoma", true},  // not written, so its case stays
      {"Courier New", "Courier New", true},
      {"", "", true},
      {nullptr, nullptr, false},
      // Names in other scripts come back as they were; only A to Z are lowered.
      {"\xE5\xAE\x8B\xE4\xBD\x93,Verdana,Arial", "\xE5\xAE\x8B\xE4\xBD\x93,arial", true},
      {"\xD0\x90\xD1\x80\xD0\xB8\xD0\xB0\xD0\xBB Verdana", "\xD0\x90\xD1\x80\xD0\xB8\xD0\xB0\xD0\xBB", true},
      {"Verdana,\xC3\x89LAN", "\xC3\x89lan", true},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.face ? c.face : "(none)");
    // A null face leaves the attribute out altogether, while an empty one is written as face="".
    // The two must stay distinct after cleaning.
    PageJob page(std::string("<body><font id=f") + (c.face ? std::string(" face=\"") + c.face + "\"" : "") +
                 ">x</font></body>");
    ComPtr<IHTMLElement> font = page.ById("f");
    ASSERT_TRUE(font);
    // Called directly on the element; the page is never collected, so nothing else has touched the
    // face before.
    CleanFontFace(font.Get());
    ComPtr<IHTMLFontElement> fontElement;
    ASSERT_TRUE(font.As(fontElement));
    Bstr face;
    ASSERT_EQ(fontElement->get_face(face.Out()), S_OK);
    // A null string means no attribute and an empty string means an empty one, so this check comes
    // before the values are compared.
    EXPECT_EQ(!face.IsNull(), c.present);
    if (c.present) {
      EXPECT_EQ(face.Utf8(), c.after);
    }
  }
}

// Cleaning is a change to the page made during the walk and does not depend on the element getting
// a row. The FONT has no text and is dropped, yet its face has changed from "Arial,Verdana" to
// "arial".
TEST(ElementTableTest, FontFacesAreCleanedEvenWhenTheFontIsDropped) {
  PageJob page("<head><title>T</title></head><body><p>a</p><font id=empty face=\"Arial,Verdana\"></font></body>");
  ASSERT_TRUE(page.Collect());
  EXPECT_EQ(page.RowOf("empty"), -1);
  ComPtr<IHTMLFontElement> font;
  ASSERT_TRUE(page.ById("empty").As(font));
  Bstr face;
  font->get_face(face.Out());
  EXPECT_EQ(face.Utf8(), "arial");
}

// The row at which appending fails is set through a free function, so it would outlast the test
// that set it. The destructor clears it with -1 even when a failed ASSERT leaves the test early.
class AppendFailureTest : public ::testing::Test {
 protected:
  ~AppendFailureTest() override { FailAppendRowAt(-1); }
};

// The page gives the body row 0 and the paragraphs rows 1 to 40, so every failing row tried here
// would really be reached.
TEST_F(AppendFailureTest, TheWalkEndsAtTheRowThatCannotBeAdded) {
  std::string html = "<body>";
  for (int k = 0; k < 40; ++k) html += "<p>Paragraph " + std::to_string(k) + "</p>";
  html += "</body>";
  for (int32_t failing : {0, 1, 2, 20}) {
    SCOPED_TRACE(failing);
    PageJob page(html);
    FailAppendRowAt(failing);
    EXPECT_FALSE(page.Collect());
    FailAppendRowAt(-1);
    const ElementTable& table = page.table();
    // Rows added before the failure stay, and none is added after it. TableProblems also recounts
    // the children, so the body must not have counted the paragraph whose row failed.
    EXPECT_EQ(table.elementCount, failing);
    EXPECT_EQ(structtest::TableProblems(table), "");
    // HTML and HEAD are visited and dropped, then row k is element k + 2 of `all`: the walk
    // stopped right after visiting the element whose row failed.
    EXPECT_EQ(page.state.progressDone, 3 + failing);
    // Row 0 is the body itself. When it cannot be added, the table must not name a body row or
    // element that it does not hold.
    if (failing == 0) {
      EXPECT_EQ(table.bodyRow, -1);
      EXPECT_EQ(table.bodyElement, nullptr);
    }
  }
}

// Starts the walk at the BODY with parent -1, so HTML and HEAD are not visited. The rows are BODY
// 0, DIV 1 and the first P 2, which fails. The result has to come up through DIV and BODY without
// a visit to the second or third P, so progress stops at 3.
TEST_F(AppendFailureTest, CollectElementReportsOutOfMemoryAtOnce) {
  PageJob page("<body><div><p>One</p><p>Two</p></div><p>Three</p></body>");
  ComPtr<IHTMLElement> body = page.ByTag("BODY");
  FailAppendRowAt(2);  // the first P
  EXPECT_EQ(CollectElement(page.job, -1, body), WalkResult::OutOfMemory);
  EXPECT_EQ(page.table().elementCount, 2);
  EXPECT_EQ(page.state.progressDone, 3);
}

}  // namespace
