#include <gtest/gtest.h>

#include "html/node.h"
#include "html/object_map.h"
#include "quick/attribute_texts.h"
#include "tests/quick/quick_fixture.h"

namespace {

using orvtest::StatusEvent;

class AttributeTextsTest : public QuickPassTest {
 protected:
  void Run() {
    state.phase = JobPhase::AttributePass;
    TranslateAttributeTexts(state, All().Get());
  }
};

struct AttributeCase {
  const char* name;
  std::string body;
  Texts sent;          // what reaches the engine, in order
  std::string result;  // the body afterwards (the test engine upper-cases)
};

class AttributeTextsTable : public AttributeTextsTest, public testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeTextsTable, TranslatesTitlesAltTextsAndValues) {
  Load("<body>" + GetParam().body + "</body>");
  Run();
  EXPECT_EQ(engine->StringTexts(), GetParam().sent);
  EXPECT_EQ(Body(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, AttributeTextsTable,
    testing::Values(
        AttributeCase{"TitleOfAnyElement", "<p title=\"tip\">words</p>", {"tip"}, "<p title=\"TIP\">words</p>"},
        AttributeCase{"AbsentTitleNotSent", "<p>words</p>", {}, "<p>words</p>"},
        AttributeCase{"EmptyTitleIsSent", "<p title=\"\">w</p>", {""}, "<p title=\"\">w</p>"},
        AttributeCase{"ImageTitleBeforeAlt", "<img title=\"t\" alt=\"a\">", {"t", "a"}, "<img title=\"T\" alt=\"A\">"},
        AttributeCase{"AreaAlt",
                      "<map name=\"m\"><area alt=\"zone\" href=\"x\"></map>",
                      {"zone"},
                      "<map name=\"m\"><area alt=\"ZONE\" href=\"x\"></map>"},
        AttributeCase{"ButtonLikeInputs",
                      "<input type=\"button\" value=\"b\"><input type=\"submit\" value=\"s\">"
                      "<input type=\"reset\" value=\"r\"><input value=\"t\">",
                      {"b", "s", "r", "t"},
                      "<input type=\"button\" value=\"B\"><input type=\"submit\" value=\"S\">"
                      "<input type=\"reset\" value=\"R\"><input value=\"T\">"},
        AttributeCase{"TextInputWithEmptyValueSendsIt",
                      "<input type=\"text\" value=\"\">",
                      {""},
                      "<input type=\"text\" value=\"\">"},
        AttributeCase{"FormDataInputsKeepTheirValues",
                      "<input type=\"radio\" value=\"r\"><input type=\"checkbox\" value=\"c\" title=\"tick\">"
                      "<input type=\"hidden\" value=\"h\"><input type=\"password\" value=\"p\">",
                      {"tick"},
                      "<input type=\"radio\" value=\"r\"><input type=\"checkbox\" value=\"c\" title=\"TICK\">"
                      "<input type=\"hidden\" value=\"h\"><input type=\"password\" value=\"p\">"},
        // A submit button without a value shows its default label: an empty translation of an
        // empty value writes nothing, so no value="" blanks it.
        AttributeCase{"InputsWithoutValueStayWithout",
                      "<input type=\"submit\"><input type=\"reset\"><input>",
                      {"", "", ""},
                      "<input type=\"submit\"><input type=\"reset\"><input>"},
        AttributeCase{
            "ButtonWithOnlyTextKeepsItsPlainText", "<button> Go\n now </button>", {}, "<button>Go now</button>"},
        AttributeCase{"TemplateContentIsNoPartOfThePage",
                      "<template><img title=\"t\" alt=\"a\"><input value=\"v\"></template>",
                      {},
                      "<template><img title=\"t\" alt=\"a\"><input value=\"v\"></template>"},
        // Its elements stay; the body pass translates the texts between them.
        AttributeCase{"ButtonWithElementsKeepsItsMarkup",
                      "<button><span class=\"icon\">*</span> Go <b>now</b></button>",
                      {},
                      "<button><span class=\"icon\">*</span> Go <b>now</b></button>"}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

TEST_F(AttributeTextsTest, NullOrEmptyTranslationLeavesTheTextAsItWas) {
  Load("<body><img title=\"keep\" alt=\"also\"><input type=\"button\" value=\"press\"></body>");
  engine->ScriptText(u"keep", {.giveNull = true});
  engine->ScriptText(u"also", {.translation = u""});
  engine->ScriptText(u"press", {.giveNull = true});
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"keep", "also", "press"}));
  EXPECT_EQ(Body(), "<img title=\"keep\" alt=\"also\"><input type=\"button\" value=\"press\">");
}

TEST_F(AttributeTextsTest, OneEventPerElementBeforeItIsHandled) {
  Load("<body title=\"b\"></body>");  // HTML, HEAD, BODY: three elements
  std::vector<size_t> callsAtEvent;
  recorder->OnEvent([&](const StatusEvent&) { callsAtEvent.push_back(engine->Calls().size()); });
  Run();
  EXPECT_EQ(recorder->Events(), (std::vector<StatusEvent>{{33, 1}, {66, 1}, {100, 1}}));
  EXPECT_EQ(callsAtEvent, (std::vector<size_t>{0, 0, 0}));  // BODY's title goes out after its event
  EXPECT_EQ(state.progressTotal, 3);
  EXPECT_EQ(state.progressDone, 3);
}

TEST_F(AttributeTextsTest, StopEndsAfterTheFirstElementOfNoKnownKind) {
  // HTML, HEAD, BODY, IMG, INPUT, P, SPAN: a stop asked for at the IMG's event lets the IMG and
  // the INPUT through (known kinds) and the P (handled, then the loop ends).
  Load("<body><img title=\"i\"><input value=\"v\"><p title=\"p\">x</p><span title=\"s\">y</span></body>");
  StopAtEvent(4);
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"i", "v", "p"}));
  EXPECT_EQ(recorder->Events().size(), 6u);
}

TEST_F(AttributeTextsTest, EmptyCollectionSendsNoEvent) {
  struct EmptyCollection final : ComObject<EmptyCollection, IHTMLElementCollection> {
    HRESULT get_length(LONG* length) override {
      *length = 0;
      return S_OK;
    }
    HRESULT item(VARIANT, VARIANT, IDispatch** element) override {
      *element = nullptr;
      return E_FAIL;
    }
  };
  ComPtr<EmptyCollection> empty = EmptyCollection::Make();
  TranslateAttributeTexts(state, empty.Get());
  EXPECT_TRUE(recorder->Events().empty());
  EXPECT_TRUE(engine->Calls().empty());
}

}  // namespace

namespace {

TEST_F(AttributeTextsTest, PumpsAfterEachEventBeforeTheElementIsHandled) {
  // A message posted from a handler of an element's event is taken before that element's texts
  // go out: the page stays responsive however slow the engine.
  Load("<body><img title=\"t\" alt=\"a\"><input type=\"button\" value=\"v\"></body>");
  recorder->OnEvent([](const StatusEvent&) { PostMessageToPump(); });
  RecordMessageWaitingAtEngineCalls();
  Run();
  EXPECT_EQ(engine->StringTexts(), (Texts{"t", "a", "v"}));
  EXPECT_EQ(messageWaitingAtCall, (std::vector<bool>{false, false, false}));
}

// Hands out the elements of a real collection, but fails the item at one index.
class CollectionFailingAt final : public ComObject<CollectionFailingAt, IHTMLElementCollection> {
 public:
  static ComPtr<CollectionFailingAt> Make(ComPtr<IHTMLElementCollection> all, LONG failing) {
    ComPtr<CollectionFailingAt> made = ComObject::Make();
    made->all_ = std::move(all);
    made->failing_ = failing;
    return made;
  }
  HRESULT get_length(LONG* length) override { return all_->get_length(length); }
  HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override {
    if (name.vt == VT_UINT && LONG(name.uintVal) == failing_) {
      *element = nullptr;
      return E_FAIL;
    }
    return all_->item(name, index, element);
  }

 private:
  ComPtr<IHTMLElementCollection> all_;
  LONG failing_ = -1;
};

TEST_F(AttributeTextsTest, StopAskedAtAnElementThatCannotBeHadEndsThePass) {
  // HTML, HEAD, BODY, IMG (its item fails), P: a stop asked for at the IMG's event ends the pass there.
  Load("<body><img title=\"i\"><p title=\"p\">x</p></body>");
  ComPtr<CollectionFailingAt> all = CollectionFailingAt::Make(All(), 3);
  StopAtEvent(4);
  TranslateAttributeTexts(state, all.Get());
  EXPECT_EQ(engine->StringTexts(), Texts{});
  EXPECT_EQ(recorder->Events().size(), 4u);
}

TEST_F(AttributeTextsTest, FailedElementIsSkippedWithoutAStop) {
  Load("<body><img title=\"i\"><p title=\"p\">x</p></body>");
  ComPtr<CollectionFailingAt> all = CollectionFailingAt::Make(All(), 3);
  TranslateAttributeTexts(state, all.Get());
  EXPECT_EQ(engine->StringTexts(), (Texts{"p"}));
  EXPECT_EQ(recorder->Events().size(), 5u);
}

// No page that the parser builds has elements inside a TEXTAREA (its content is text by the
// HTML standard), and markup given to it through innerHTML is parsed as text too; a document
// edited through the HTML engine's own tree can have one. The pass leaves such a textarea with
// its plain text only, so that the body pass meets no markup in it.
TEST_F(AttributeTextsTest, TextareaHoldingElementsIsLeftWithItsPlainText) {
  Load("<body><textarea id=\"t\">plain </textarea></body>");
  html::Document* tree = html::DocumentOfObject(document.Get());
  ASSERT_TRUE(tree);
  html::Node* textarea = tree->Body()->firstChild;
  ASSERT_TRUE(textarea && textarea->IsHtmlElement("textarea"));
  html::Node* bold = tree->CreateElement("b");
  tree->AppendChild(bold, tree->CreateText(u"bold"));
  tree->AppendChild(textarea, bold);
  ASSERT_EQ(Body(), "<textarea id=\"t\">plain <b>bold</b></textarea>");

  Run();
  EXPECT_EQ(Body(), "<textarea id=\"t\">plain bold</textarea>");
  EXPECT_TRUE(engine->StringTexts().empty());
}

}  // namespace
