// The object model over parsed pages: collections, the interface table, identity, editing
// through innerHTML, outerHTML and insertAdjacentText, and the attribute-backed properties.
#include <gtest/gtest.h>

#include "tests/html/test_support.h"

namespace {

using namespace html_test;

// The parser supplies HTML, HEAD and BODY although the markup names none of them, and they count
// like written elements. The doctype and the text nodes get no entry. Counting from 0 gives
// comment a, HTML, HEAD, TITLE, BODY, P, comment b, B, so the last index is 7.
TEST(Collections, AllListsElementsAndCommentsInDocumentOrder) {
  ComPtr<IHTMLDocument2> document =
      orvtest::ParseHtml("<!DOCTYPE html><!--a--><title>T</title><p>x<!--b--><b>y</b></p>");
  ComPtr<IHTMLElementCollection> all = All(document.Get());
  EXPECT_EQ(Tags(all.Get()), "! HTML HEAD TITLE BODY P ! B");
  EXPECT_FALSE(Item(all.Get(), 8));  // past the end: S_OK and null

  // VT_I4 indexes too; a comment answers IHTMLElement and IHTMLCommentElement.
  Variant index = Variant::Int32(6);
  // The second argument stays empty, so the first alone picks the entry: index 6 is comment b,
  // between P and B.
  Variant empty;
  ComPtr<IDispatch> item;
  ASSERT_EQ(all->item(*index.Get(), *empty.Get(), item.Out()), S_OK);
  ComPtr<IHTMLCommentElement> comment;
  ASSERT_TRUE(item.As(comment));
  Bstr text;
  comment->get_text(text.Out());
  // A comment's text includes its delimiters, not just the b between them.
  EXPECT_EQ(text.Utf8(), "<!--b-->");
}

// Walks the tree through get_children alone and compares the tags with those of the flat
// collection, so both must agree on the order and on which nodes count, comments included. The
// markup leaves out several end tags and the TBODY, so elements that the parser closes or supplies
// take part too.
TEST(Collections, ChildrenWalkMeetsTheOrderOfAll) {
  ComPtr<IHTMLDocument2> document =
      orvtest::ParseHtml("<div><p>a<span>b</span></p><!--c--><ul><li>1<li>2</ul></div><table><tr><td>x</table>");
  std::string walked;
  // Entry 0 is HTML here because no comment precedes it. A comment before HTML would be listed in
  // the collection but could not be reached by this walk.
  std::vector<ComPtr<IHTMLElement>> stack{Item(All(document.Get()).Get(), 0)};
  while (!stack.empty()) {
    ComPtr<IHTMLElement> element = stack.back();
    stack.pop_back();
    if (!walked.empty()) walked += ' ';
    walked += TagOf(element.Get());
    ComPtr<IDispatch> object;
    ASSERT_EQ(element->get_children(object.Out()), S_OK);
    ComPtr<IHTMLElementCollection> children;
    ASSERT_TRUE(object.As(children));
    // Pushes the last child first, so that the first child lies on top and its whole subtree is
    // visited before its siblings: three children are pushed as 2, 1, 0 and the next pop gives 0.
    // The decrement sits in the condition, so an element without children makes no pass.
    for (LONG i = Length(children.Get()); i-- > 0;) stack.push_back(Item(children.Get(), static_cast<UINT>(i)));
  }
  EXPECT_EQ(walked, Tags(All(document.Get()).Get()));
}

// Both collections are fetched once, before the edits, and read again after them, so a list copied
// at fetch time would fail the later checks.
TEST(Collections, AreLiveAcrossEdits) {
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p id=p>a</p><div id=d>b</div>");
  ComPtr<IHTMLElementCollection> all = All(document.Get());
  ComPtr<IHTMLElement> div = ById(document.Get(), "d");
  ComPtr<IDispatch> object;
  div->get_children(object.Out());
  ComPtr<IHTMLElementCollection> children;
  ASSERT_TRUE(object.As(children));
  EXPECT_EQ(Tags(all.Get()), "HTML HEAD BODY P DIV");
  // The DIV holds only the text b, and text nodes are not listed as children.
  EXPECT_EQ(Length(children.Get()), 0);

  ASSERT_EQ(div->put_innerHTML(Bstr("<i>x</i><!--c--><b>y</b>").Get()), S_OK);
  EXPECT_EQ(Tags(all.Get()), "HTML HEAD BODY P DIV I ! B");
  EXPECT_EQ(Tags(children.Get()), "I ! B");

  // One element gives way to two in the same place, so DIV moves from index 4 to 5 in the
  // collection fetched at the start.
  ASSERT_EQ(ById(document.Get(), "p")->put_outerHTML(Bstr("<h1>t</h1><h2>u</h2>").Get()), S_OK);
  EXPECT_EQ(Tags(all.Get()), "HTML HEAD BODY H1 H2 DIV I ! B");
}

// Checks both directions: an element must answer the interfaces listed for its tag and refuse the
// others in the table. Tags without a row, such as SPAN, TT or MAP, must refuse them all.
TEST(Elements, InterfaceTable) {
  struct Case {
    const char* tag;
    const IID* iid;
  };
  const Case cases[] = {
      {"BODY", &IID_IHTMLBodyElement},
      {"H1", &IID_IHTMLHeaderElement},
      {"H6", &IID_IHTMLHeaderElement},
      {"AREA", &IID_IHTMLAreaElement},
      {"IMG", &IID_IHTMLImgElement},
      {"BUTTON", &IID_IHTMLButtonElement},
      {"TEXTAREA", &IID_IHTMLTextAreaElement},
      {"SELECT", &IID_IHTMLSelectElement},
      {"OPTION", &IID_IHTMLOptionElement},
      {"BR", &IID_IHTMLBRElement},
      {"TD", &IID_IHTMLTableCell},
      {"TH", &IID_IHTMLTableCell},
      {"CAPTION", &IID_IHTMLTableCaption},
      {"LI", &IID_IHTMLLIElement},
      {"DIV", &IID_IHTMLDivElement},
      {"DD", &IID_IHTMLDDElement},
      {"DT", &IID_IHTMLDTElement},
      {"P", &IID_IHTMLParaElement},
      {"TABLE", &IID_IHTMLTable},
      {"TR", &IID_IHTMLTableRow},
      {"COL", &IID_IHTMLTableCol},
      {"COLGROUP", &IID_IHTMLTableCol},
      {"THEAD", &IID_IHTMLTableSection},
      {"TBODY", &IID_IHTMLTableSection},
      {"TFOOT", &IID_IHTMLTableSection},
      {"FORM", &IID_IHTMLFormElement},
      {"DL", &IID_IHTMLDListElement},
      {"OL", &IID_IHTMLOListElement},
      {"UL", &IID_IHTMLUListElement},
      {"TITLE", &IID_IHTMLTitleElement},
      {"FONT", &IID_IHTMLFontElement},
      {"!", &IID_IHTMLCommentElement},
  };
  // Gathers the interfaces that each element is asked for. The two INPUT interfaces are added by
  // hand because that tag answers both and has no row in the table. Interfaces shared by several
  // tags, such as that of H1 and H6, appear repeatedly, which only repeats a check.
  const std::vector<const IID*> kinds = [&] {
    std::vector<const IID*> all{&IID_IHTMLInputButtonElement, &IID_IHTMLOptionButtonElement};
    for (const Case& c : cases) all.push_back(c.iid);
    return all;
  }();
  // The loop below goes by the elements of this page, not by the rows, so a new row is only tested
  // for a positive answer if its element also appears here. The three INPUTs differ in type to
  // show that the type does not change the interfaces.
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(
      "<title>t</title><h1>a</h1><h6>b</h6><map><area alt=x></map><img><button>b</button><textarea>t</textarea>"
      "<select><option>o</select><br><table><caption>c</caption><colgroup><col></colgroup><thead><tr><th>h"
      "<tbody><tr><td>d<tfoot></table><ul><li>l</ul><div>d</div><dl><dt>t<dd>d</dl><p>p</p><form></form><ol></ol>"
      "<font>f</font><!--c--><input><input type=radio><input type=checkbox><span>s</span><tt>t</tt>");
  ComPtr<IHTMLElementCollection> all = All(document.Get());
  for (LONG i = 0; i < Length(all.Get()); ++i) {
    ComPtr<IHTMLElement> element = Item(all.Get(), static_cast<UINT>(i));
    std::string tag = TagOf(element.Get());
    std::vector<const IID*> expected;
    if (tag == "INPUT") expected = {&IID_IHTMLInputButtonElement, &IID_IHTMLOptionButtonElement};
    for (const Case& c : cases) {
      if (tag == c.tag) expected.push_back(c.iid);
    }
    for (const IID* iid : kinds) {
      ComPtr<IUnknown> answer;
      // A success code alone is not enough: the call must also hand out an object.
      bool answers = SUCCEEDED(element->QueryInterface(*iid, answer.OutVoid())) && answer;
      // Compares the addresses of the IID constants, not their contents. This works because both
      // lists point at the same constants.
      bool wanted = std::find(expected.begin(), expected.end(), iid) != expected.end();
      EXPECT_EQ(answers, wanted) << tag << " and interface " << FormatGuid(*iid);
    }
  }
}

// COM identity: asking one object for IUnknown must give the same pointer, whichever interface or
// lookup led to it.
TEST(Elements, IdentityHoldsAndObjectsOutliveTheirPage) {
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p id=a>x</p>");
  ComPtr<IHTMLElement> first = ById(document.Get(), "a");
  // Reaches the same P by position instead of by id: HTML is 0, HEAD 1, BODY 2 and P 3.
  ComPtr<IHTMLElement> second = Item(All(document.Get()).Get(), 3);
  ComPtr<IUnknown> firstUnknown, secondUnknown;
  first->QueryInterface(IID_IUnknown, firstUnknown.OutVoid());
  second->QueryInterface(IID_IUnknown, secondUnknown.OutVoid());
  EXPECT_EQ(firstUnknown.Get(), secondUnknown.Get());
  ComPtr<IHTMLParaElement> paragraph;
  ASSERT_TRUE(first.As(paragraph));
  ComPtr<IUnknown> throughKind;
  paragraph->QueryInterface(IID_IUnknown, throughKind.OutVoid());
  EXPECT_EQ(throughKind.Get(), firstUnknown.Get());

  // The page goes first; the element still works and still reaches its document's tree.
  document = nullptr;
  // Drops the references from the second lookup as well. Those obtained through first remain and
  // must be enough to keep the tree usable.
  secondUnknown = nullptr;
  second = nullptr;
  EXPECT_EQ(Outer(first.Get()), "<p id=\"a\">x</p>");
  ComPtr<IHTMLElement> parent;
  first->get_parentElement(parent.Out());
  EXPECT_EQ(TagOf(parent.Get()), "BODY");
}

TEST(Elements, PutOuterHtmlDetachesTheOldElementAlive) {
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<div id=d><p id=old>keep <b>me</b></p>after</div>");
  ComPtr<IHTMLElement> old = ById(document.Get(), "old");
  ASSERT_EQ(old->put_outerHTML(Bstr("<i>new</i> text").Get()), S_OK);
  // The new text and the old one meet without a blank, as neither has one at the seam: " text" and
  // "after" read as " textafter".
  EXPECT_EQ(Inner(ById(document.Get(), "d").Get()), "<i>new</i> textafter");
  ComPtr<IHTMLElement> parent;
  old->get_parentElement(parent.Out());
  EXPECT_FALSE(parent);
  EXPECT_EQ(Outer(old.Get()), "<p id=\"old\">keep <b>me</b></p>");
  // Starts as true, so a call that leaves the result unwritten fails the check below.
  VARIANT_BOOL inside = VARIANT_TRUE;
  Body(document.Get())->contains(old.Get(), &inside);
  EXPECT_EQ(inside, VARIANT_FALSE);
  // Detached: there is nothing to replace it in.
  EXPECT_NE(old->put_outerHTML(Bstr("<p>again</p>").Get()), S_OK);
}

// The element written to decides how the markup is read: a TR stays a row inside TBODY, while in a
// TEXTAREA the tags are plain characters and come back escaped. Missing end tags are supplied, and
// empty markup empties the element.
TEST(Elements, FragmentsParseInTheirContext) {
  struct Case {
    const char* page;
    const char* id;
    const char* markup;
    const char* expected;  // inner HTML of the element with id "c" afterwards
  };
  const Case cases[] = {
      {"<table><tbody id=c><tr><td>x</td></tr></tbody></table>", "c", "<tr><td>a</td></tr>", "<tr><td>a</td></tr>"},
      {"<select id=c><option>x</option></select>", "c", "<option>a<option>b", "<option>a</option><option>b</option>"},
      {"<textarea id=c>x</textarea>", "c", "<b>not a tag</b>", "&lt;b&gt;not a tag&lt;/b&gt;"},
      {"<div id=c>x</div>", "c", "a<p>b", "a<p>b</p>"},
      {"<div id=c>x</div>", "c", "", ""},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(c.page);
    ComPtr<IHTMLElement> element = ById(document.Get(), c.id);
    ASSERT_EQ(element->put_innerHTML(Bstr(c.markup).Get()), S_OK) << c.page;
    EXPECT_EQ(Inner(element.Get()), c.expected) << c.page;
  }
}

TEST(Elements, InsertAdjacentTextAtEachPlace) {
  struct Case {
    const char* where;
    const char* expected;
  };
  // The text is plain text: it comes back escaped.
  for (const Case& c :
       {Case{"BeforeBegin", "[&lt;&lt;]<b id=\"b\">x</b>"}, Case{"afterbegin", "<b id=\"b\">[&lt;&lt;]x</b>"},
        Case{"BEFOREEND", "<b id=\"b\">x[&lt;&lt;]</b>"}, Case{"AfterEnd", "<b id=\"b\">x</b>[&lt;&lt;]"}}) {
    // A fresh page for each place keeps the insertions from adding up.
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<div id=d><b id=b>x</b></div>");
    ASSERT_EQ(ById(document.Get(), "b")->insertAdjacentText(Bstr(c.where).Get(), Bstr("[<<]").Get()), S_OK);
    // Read from the enclosing DIV, because BeforeBegin and AfterEnd put the text outside the B.
    // The varied capitals in the table show that the place is matched without regard to case.
    EXPECT_EQ(Inner(ById(document.Get(), "d").Get()), c.expected) << c.where;
  }
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p id=p>x<br id=br></p>");
  // An unknown place is an invalid argument, whereas a BR refuses AfterBegin because it can hold
  // no content. For the BR only the failure is checked, not its code.
  EXPECT_EQ(ById(document.Get(), "p")->insertAdjacentText(Bstr("Inside").Get(), Bstr("t").Get()), E_INVALIDARG);
  EXPECT_NE(ById(document.Get(), "br")->insertAdjacentText(Bstr("AfterBegin").Get(), Bstr("t").Get()), S_OK);
}

// Reads and writes properties that stand for attributes, and checks through the outer HTML what a
// write leaves in the markup.
TEST(Elements, AttributeProperties) {
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(
      "<img id=img alt=''><img id=noalt title=''><font id=f face='Verdana,Arial'>x</font>"
      "<input id=i1 type=SUBMIT value=Go><input id=i2 type=bogus><input id=i3><input id=c type=checkbox checked>"
      "<select id=s><option>  one\n two </option><optgroup><option value=v>three</option></optgroup></select>");
  Bstr text;
  // An attribute that is present but empty gives an empty string that is not null, and a missing
  // one gives null. The two images have alt and title the other way round, so each property is
  // seen in both states.
  ComPtr<IHTMLImgElement> image;
  ASSERT_TRUE(ById(document.Get(), "img").As(image));
  image->get_alt(text.Out());
  EXPECT_FALSE(text.IsNull());
  EXPECT_EQ(text.Length(), 0u);
  ASSERT_TRUE(ById(document.Get(), "noalt").As(image));
  image->get_alt(text.Out());
  EXPECT_TRUE(text.IsNull());
  ById(document.Get(), "noalt")->get_title(text.Out());
  EXPECT_FALSE(text.IsNull());
  ById(document.Get(), "img")->get_title(text.Out());
  EXPECT_TRUE(text.IsNull());
  // The variable still refers to the image noalt from the lookup above. The new attribute is added
  // after the existing ones.
  image->put_alt(Bstr("picture").Get());
  EXPECT_EQ(Outer(ById(document.Get(), "noalt").Get()), "<img id=\"noalt\" title=\"\" alt=\"picture\">");

  ComPtr<IHTMLFontElement> font;
  ASSERT_TRUE(ById(document.Get(), "f").As(font));
  font->get_face(text.Out());
  EXPECT_EQ(text.Utf8(), "Verdana,Arial");
  // Writing an empty string keeps the attribute with an empty value; it does not remove it.
  font->put_face(Bstr("").Get());
  EXPECT_EQ(Outer(ById(document.Get(), "f").Get()), "<font id=\"f\" face=\"\">x</font>");

  struct InputCase {
    const char* id;
    const char* type;
    const char* value;
  };
  // The type is read in lower case, and an unknown or missing one reads as text. A missing value
  // reads as empty text.
  for (const InputCase& c :
       {InputCase{"i1", "submit", "Go"}, InputCase{"i2", "text", ""}, InputCase{"i3", "text", ""}}) {
    ComPtr<IHTMLInputButtonElement> input;
    ASSERT_TRUE(ById(document.Get(), c.id).As(input));
    input->get_type(text.Out());
    EXPECT_EQ(text.Utf8(), c.type) << c.id;
    input->get_value(text.Out());
    EXPECT_EQ(text.Utf8(), c.value) << c.id;
  }
  ComPtr<IHTMLInputButtonElement> input;
  ASSERT_TRUE(ById(document.Get(), "i1").As(input));
  // Writing the value leaves the type attribute in its original spelling, SUBMIT, although the
  // property reads it as submit.
  input->put_value(Bstr("Los").Get());
  EXPECT_EQ(Outer(ById(document.Get(), "i1").Get()), "<input id=\"i1\" type=\"SUBMIT\" value=\"Los\">");
  ComPtr<IHTMLOptionButtonElement> checkbox;
  ASSERT_TRUE(ById(document.Get(), "c").As(checkbox));
  VARIANT_BOOL checked = VARIANT_FALSE;
  checkbox->get_checked(&checked);
  EXPECT_EQ(checked, VARIANT_TRUE);

  ComPtr<IHTMLSelectElement> select;
  ASSERT_TRUE(ById(document.Get(), "s").As(select));
  LONG length = 0;
  // The option inside the OPTGROUP counts, but the group itself does not.
  select->get_length(&length);
  ASSERT_EQ(length, 2);
  std::vector<std::string> texts;
  // Goes one past the last option on purpose: index 2 must still answer S_OK but yields no option,
  // so it adds no text.
  for (UINT i = 0; i < 3; ++i) {
    Variant index = Variant::UInt(i);
    Variant empty;
    ComPtr<IDispatch> item;
    ASSERT_EQ(select->item(*index.Get(), *empty.Get(), item.Out()), S_OK);
    ComPtr<IHTMLOptionElement> option;
    if (!item.As(option)) continue;
    option->get_text(text.Out());
    texts.push_back(text.Utf8());
  }
  // Runs of blanks and line breaks collapse to one space and the ends are trimmed: "  one\n two "
  // reads as "one two".
  EXPECT_EQ(texts, (std::vector<std::string>{"one two", "three"}));
}

TEST(Elements, TitleAndOptionTextsAreWritable) {
  ComPtr<IHTMLDocument2> document =
      orvtest::ParseHtml("<title id=t>Old &amp; grey</title><select><option id=o>a<b>b</b></select>");
  ComPtr<IHTMLTitleElement> title;
  ASSERT_TRUE(ById(document.Get(), "t").As(title));
  Bstr text;
  title->get_text(text.Out());
  EXPECT_EQ(text.Utf8(), "Old & grey");
  // The string is taken as plain text, not markup, so <one> stays text and is escaped only when
  // the element is serialized.
  title->put_text(Bstr("New <one>").Get());
  document->get_title(text.Out());
  EXPECT_EQ(text.Utf8(), "New <one>");
  EXPECT_EQ(Outer(ById(document.Get(), "t").Get()), "<title id=\"t\">New &lt;one&gt;</title>");
  ComPtr<IHTMLOptionElement> option;
  ASSERT_TRUE(ById(document.Get(), "o").As(option));
  // Replaces the whole content, so the B goes too: it held nothing but text.
  option->put_text(Bstr("z").Get());
  EXPECT_EQ(Outer(ById(document.Get(), "o").Get()), "<option id=\"o\">z</option>");
}

// An option's text leaves out content that renders no text, at any depth (the parser puts a
// TITLE, STYLE or IFRAME of the body inside an open option, also inside an element in it);
// writing the text keeps that content, and the elements around it, so it is neither lost nor
// shown.
TEST(Elements, OptionTextLeavesOutAndKeepsContentThatRendersNoText) {
  // In the second row the text reads a, b, c without the title's t. Writing z removes those three
  // characters and puts z first, and the SPAN stays because it still holds the TITLE. In the third
  // row the U goes, as it held only text.
  const struct {
    const char* html;
    const char* text;
    const char* written;  // the option's markup after its text was set to "z"
  } cases[] = {
      {"a<title>t</title>b", "ab", "z<title>t</title>"},
      {"a<span>b<title>t</title></span>c", "abc", "z<span><title>t</title></span>"},
      {"a<b>b<i>c<style>p>b{}</style></i>d</b><u>e</u>", "abcde", "z<b><i><style>p>b{}</style></i></b>"},
      {"one <span>two<script>x</script></span><template>t</template>", "one two",
       "z<span><script>x</script></span><template>t</template>"},
      // Content shown as something else than text: a frame's fallback text, a picture.
      {"a<iframe>s</iframe><i>b<img alt=p></i>", "ab", "z<iframe>s</iframe><i><img alt=\"p\"></i>"},
      // The fallbacks for plug-ins and frames, which a browser hides (a fuzz finding: NOEMBED).
      {"a<noembed> s</noembed>b<noframes>f</noframes>", "ab", "z<noembed> s</noembed><noframes>f</noframes>"},
      // MathML flows as text, an element of it named like a script too.
      {"a<math><script>x</script></math>b", "axb", "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml(std::string("<select><option id=o>") + c.html + "</select>");
    ComPtr<IHTMLOptionElement> option;
    ASSERT_TRUE(ById(document.Get(), "o").As(option));
    Bstr text;
    option->get_text(text.Out());
    EXPECT_EQ(text.Utf8(), c.text);
    option->put_text(Bstr("z").Get());
    EXPECT_EQ(Outer(ById(document.Get(), "o").Get()), std::string("<option id=\"o\">") + c.written + "</option>");
  }
}

// Scrolling has no visible effect to test here, so the calls are checked through the records kept
// for the window and the document.
TEST(Documents, WindowScrollsAreRecordedAndIdentityHolds) {
  ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p id=p>x</p>");
  ComPtr<IHTMLWindow2> window;
  ASSERT_EQ(document->get_parentWindow(window.Out()), S_OK);
  ComPtr<IHTMLWindow2> again;
  document->get_parentWindow(again.Out());
  EXPECT_EQ(window.Get(), again.Get());
  window->scrollTo(3, 4);
  window->scrollTo(0, 0);
  // The count adds up over calls while the position is that of the last one: after (3, 4) and (0,
  // 0) there are 2 calls and x is 0.
  html::ScrollRecord record = html::WindowScrollRecord(window.Get());
  EXPECT_EQ(record.scrollToCalls, 2);
  EXPECT_EQ(record.x, 0);
  ComPtr<IHTMLDocument2> back;
  window->get_document(back.Out());
  EXPECT_EQ(back.Get(), document.Get());
  Variant top = Variant::Bool(true);
  ById(document.Get(), "p")->scrollIntoView(*top.Get());
  EXPECT_EQ(html::ScrollIntoViewCount(document.Get()), 1);
  // Window first, then document: no order leaks or dangles.
  document = nullptr;
  // This is the second reference to the document and must go as well, or the document would still
  // be held from here when the window is read.
  back = nullptr;
  EXPECT_EQ(html::WindowScrollRecord(window.Get()).scrollToCalls, 2);
}

}  // namespace
