// The translatable attributes and the page's language, in both modes.
#include <gtest/gtest.h>

#include <tuple>

#include "jobs/page_language.h"
#include "tests/extensions/extension_fixture.h"

namespace {

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// PrintTo makes a failure show that name instead of the raw bytes of the struct.
struct AttributeCase {
  const char* name;
  std::string page;      // a whole document
  std::string expected;  // a piece of markup the translated page holds
  friend void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.name; }
};

class AttributeTable : public ExtensionTest, public testing::WithParamInterface<std::tuple<AttributeCase, Mode>> {};

// Unless a test scripts another answer, the fixture's engine answers in capitals, so a translated
// value can be told from one left alone by its letters. The search covers the attribute with its
// quotes, not just the value.
TEST_P(AttributeTable, TranslatesTheAttributesThatAreText) {
  const auto& [attribute, mode] = GetParam();
  Run(attribute.page, mode);
  EXPECT_NE(Page().find(attribute.expected), std::string::npos) << Page();
}

// The rows that end in "Stays" hold the same attribute on an element where it is not text for a
// reader, and expect it in small letters. "IMAGE" and "Description" are written with capitals
// because these values must be matched without regard to case. In the last row translate="no"
// stands on the paragraph and must also cover the attributes of the input inside it.
const AttributeCase kAttributeCases[] = {
    {"PlaceholderOfInput", "<body><input placeholder=\"your name\"></body>", "placeholder=\"YOUR NAME\""},
    {"PlaceholderOfTextArea", "<body><textarea placeholder=\"notes\"></textarea></body>", "placeholder=\"NOTES\""},
    {"PlaceholderElsewhereStays", "<body><div placeholder=\"x y\">t</div></body>", "placeholder=\"x y\""},
    {"AriaLabel", "<body><a href=\"#\" aria-label=\"close it\">x</a></body>", "aria-label=\"CLOSE IT\""},
    {"AriaDescription", "<body><div aria-description=\"a list\">t</div></body>", "aria-description=\"A LIST\""},
    {"AriaRoleDescription", "<body><div aria-roledescription=\"slide\">t</div></body>",
     "aria-roledescription=\"SLIDE\""},
    {"AltOfImageButton", "<body><input type=\"IMAGE\" alt=\"send\" src=\"s.png\"></body>", "alt=\"SEND\""},
    {"AltOfOtherInputStays", "<body><input type=\"text\" alt=\"send\"></body>", "alt=\"send\""},
    {"LabelOfOptionAndOptgroup",
     "<body><select><optgroup label=\"fruit\"><option label=\"apple\">a</option></optgroup></select></body>",
     "<optgroup label=\"FRUIT\"><option label=\"APPLE\">"},
    {"LabelOfTrack", "<body><video><track label=\"english captions\"></video></body>", "label=\"ENGLISH CAPTIONS\""},
    {"AbbrOfHeaderCell", "<body><table><tr><th abbr=\"qty\">Quantity</th></tr></table></body>", "abbr=\"QTY\""},
    {"MetaDescriptionAndKeywords",
     "<head><meta name=\"Description\" content=\"a page\"><meta name=\"keywords\" content=\"red, blue\">"
     "<meta name=\"author\" content=\"ann\"></head><body>t</body>",
     "<meta name=\"Description\" content=\"A PAGE\"><meta name=\"keywords\" content=\"RED, BLUE\">"
     "<meta name=\"author\" content=\"ann\">"},
    {"KeptElementKeepsItsAttributes",
     "<body><p translate=\"no\"><input placeholder=\"name\" aria-label=\"name\"></p></body>",
     "<input placeholder=\"name\" aria-label=\"name\">"},
};

// Each of the 13 rows runs in both modes, which makes 26 tests.
INSTANTIATE_TEST_SUITE_P(Attributes, AttributeTable,
                         testing::Combine(testing::ValuesIn(kAttributeCases),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           // The mode has to be part of the name: the row's name alone would occur
                           // twice, and test names must be unique.
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

class AttributeRulesTest : public ExtensionTest, public testing::WithParamInterface<Mode> {};

// The engine can give nothing in two ways, an empty string for "name" and a null one for "city",
// and both must leave the source in place. The scripts have to be set before Run.
TEST_P(AttributeRulesTest, BlankValuesAreNotSentAndEmptyTranslationsKeepTheSource) {
  engine->ScriptText(u"name", {.translation = u""});
  engine->ScriptText(u"city", {.giveNull = true});
  Run("<body><input placeholder=\"name\"><input placeholder=\"city\"><input placeholder=\"  \"></body>", GetParam());
  EXPECT_NE(Page().find("placeholder=\"name\""), std::string::npos) << Page();
  EXPECT_NE(Page().find("placeholder=\"city\""), std::string::npos) << Page();
  // The page cannot show whether the blank value was sent, since capitals of two spaces are two
  // spaces again. So the texts the engine received are looked at instead.
  for (const std::string& text : engine->StringTexts()) EXPECT_NE(text, "  ");
}

TEST_P(AttributeRulesTest, WithoutTheSettingTheAttributesStay) {
  state.extensions.translateAttributes = false;
  Run("<body><input placeholder=\"name\" aria-label=\"field\"></body>", GetParam());
  EXPECT_NE(Page().find("<input placeholder=\"name\" aria-label=\"field\""), std::string::npos) << Page();
}

INSTANTIATE_TEST_SUITE_P(Modes, AttributeRulesTest, testing::Values(Mode::Quick, Mode::Structured),
                         [](const auto& info) { return ModeName(info.param); });

// An empty `from` stands for a page whose source language is not known.
struct LanguageCase {
  const char* name;
  std::string page;
  std::u16string from, to;
  std::vector<std::string> expected;  // pieces of the translated page's markup
  friend void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }
};

class LanguageTable : public ExtensionTest, public testing::WithParamInterface<std::tuple<LanguageCase, Mode>> {};

TEST_P(LanguageTable, ThePageSaysItsNewLanguage) {
  const auto& [language, mode] = GetParam();
  state.extensions.sourceLanguage = language.from;
  state.extensions.targetLanguage = language.to;
  Run(language.page, mode);
  // Each piece is looked for on its own, so a row can check the root and an element deep in the
  // page without fixing the markup between them.
  for (const std::string& piece : language.expected)
    EXPECT_NE(Page().find(piece), std::string::npos) << piece << "\n" << Page();
}

// The root takes the target language, and its dir follows the direction of that language: "ar"
// adds "rtl", while "he" into "en" removes the one that was there, whatever its case. Text that is
// kept would then be under the wrong language, so the outermost kept element is marked with the
// source language, and with dir="ltr" when the page around it turns right to left. Nothing is
// marked where a language is already given on the element or around it, as for the code inside the
// French div, or where the source is unknown.
const LanguageCase kLanguageCases[] = {
    {"RootLangBecomesTheTarget",
     "<html lang=\"en\"><body><p>hi</p></body></html>",
     u"en",
     u"es",
     {"<html lang=\"es\">", "<p>HI</p>"}},
    {"XmlLangFollowsWherePresent",
     "<html lang=\"en\" xml:lang=\"en\"><body>hi</body></html>",
     u"en",
     u"fr",
     {"<html lang=\"fr\" xml:lang=\"fr\">"}},
    {"RightToLeftTargetSetsDir",
     "<html lang=\"en\"><body>hi</body></html>",
     u"en",
     u"ar",
     {"<html lang=\"ar\" dir=\"rtl\">"}},
    {"ScriptSubtagDecidesDirection",
     "<html><body>hi</body></html>",
     u"en",
     u"az-Arab",
     {"<html lang=\"az-Arab\" dir=\"rtl\">"}},
    {"RightToLeftPageIntoLeftToRightLosesDir",
     "<html lang=\"he\" DIR=\"RTL\"><body>hi</body></html>",
     u"he",
     u"en",
     {"<html lang=\"en\">"}},
    {"KeptElementsSayTheSourceLanguage",
     "<html lang=\"en\"><body><p>Run <code>ls</code></p><div translate=\"no\"><p>keep "
     "<b>it</b></p></div></body></html>",
     u"en",
     u"es",
     {"<code lang=\"en\">ls</code>", "<div translate=\"no\" lang=\"en\"><p>keep <b>it</b></p></div>"}},
    {"KeptElementsKeepTheirDirectionInARightToLeftPage",
     "<html><body><p>Run <code>ls</code></p></body></html>",
     u"en",
     u"he",
     {"<code lang=\"en\" dir=\"ltr\">ls</code>"}},
    {"KeptElementsWithALanguageOfTheirOwnStay",
     "<html><body><p>Say <code lang=\"de\">ja</code></p><div lang=\"fr\"><p>x <code>y</code></p></div></body></html>",
     u"en",
     u"es",
     {"<code lang=\"de\">ja</code>", "<code>y</code>"}},
    {"WithoutSourceOnlyTheRootChanges",
     "<html><body><p>Run <code>ls</code></p></body></html>",
     u"",
     u"es",
     {"<html lang=\"es\">", "<code>ls</code>"}},
    // The document's first node is no element: the root is still the one that says the language.
    {"RootAfterACommentBecomesTheTarget",
     "<!-- made by a tool --><html lang=\"en\"><body><p>hi</p></body></html>",
     u"en",
     u"es",
     {"<html lang=\"es\">"}},
    {"RootAfterAnXmlDeclarationBecomesTheTarget",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html><html lang=\"en\"><body><p>hi</p></body></html>",
     u"en",
     u"es",
     {"<html lang=\"es\">"}},
    {"APageThatKeepsItsTextKeepsItsLanguage",
     "<html lang=\"en\" translate=\"no\"><body><p>hi</p></body></html>",
     u"en",
     u"es",
     {"<html lang=\"en\" translate=\"no\">", "<p>hi</p>"}},
};

// The 12 rows in two modes make 24 tests.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageTable,
                         testing::Combine(testing::ValuesIn(kLanguageCases),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

// A script subtag outweighs the language: "az-Arab" is right to left, and "ar-Latn" is not
// although "ar" is. The language subtag is compared whole and without regard to case, so "AR-eg"
// counts while "arn", which merely begins with "ar", does not. A region such as the one in "fa-IR"
// changes nothing, and an empty tag is left to right.
TEST(RightToLeft, ByLanguageOrScript) {
  for (const char16_t* tag : {u"ar", u"he", u"fa-IR", u"ur", u"yi", u"ckb", u"AR-eg", u"az-Arab", u"pa-Arab-PK"}) {
    EXPECT_TRUE(IsRightToLeft(tag)) << Utf16ToUtf8(tag);
  }
  for (const char16_t* tag : {u"en", u"es-419", u"zh-Hant", u"ar-Latn", u"arn", u"hy", u""}) {
    EXPECT_FALSE(IsRightToLeft(tag)) << Utf16ToUtf8(tag);
  }
}

}  // namespace
