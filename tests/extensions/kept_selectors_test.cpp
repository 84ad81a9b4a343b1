// The kept selectors: what the parser accepts and refuses, and which elements they keep in
// both modes.
#include <gtest/gtest.h>

#include <tuple>

#include "outside/kept_selectors.h"
#include "tests/extensions/extension_fixture.h"

namespace {

// Builds a compound selector that names nothing but a tag; ids, classes and attributes stay empty
// for the caller to fill in. Give the tag in lower case: the parser lowers " PRE " to "pre", and
// the results are compared with ==.
CompoundSelector Tag(std::u16string tag) {
  CompoundSelector compound;
  compound.tag = std::move(tag);
  return compound;
}

// The selectors stand in the order of the comma list. Each one lists its compounds from the outer
// ancestor to the kept element itself.
struct ParseCase {
  const char* text;
  std::vector<KeptSelector> selectors;
};

// Compares the whole parsed structure, so a part too many fails as well as a missing one. Tag and
// attribute names come out in lower case (TITLE gives title), while class names keep theirs (Big).
TEST(KeptSelectors, ParsesEveryForm) {
  CompoundSelector literal;
  literal.classes = {u"literal", u"Big"};
  CompoundSelector api = Tag(u"div");
  api.ids = {u"api"};
  CompoundSelector sql;
  sql.attributes = {{u"data-lang", u"sql"}};
  CompoundSelector titled = Tag(u"span");
  // nullopt asks only that the attribute is there. The quoted "a b" stays one attribute value with
  // its blank and is not split into two classes.
  titled.attributes = {{u"title", std::nullopt}, {u"class", u"a b"}};
  // A compound without a single condition is what "*" parses to.
  CompoundSelector any;
  const ParseCase cases[] = {
      {"pre", {{{Tag(u"pre")}}}},
      {" PRE , Code ", {{{Tag(u"pre")}}, {{Tag(u"code")}}}},
      {".literal.Big", {{{literal}}}},
      {"div#api", {{{api}}}},
      {"[data-lang=sql]", {{{sql}}}},
      {"[ data-lang = \"sql\" ]", {{{sql}}}},
      {"span[TITLE][class='a b']", {{{titled}}}},
      {"*", {{{any}}}},
      {"div#api  [data-lang=sql] pre", {{{api, sql, Tag(u"pre")}}}},
  };
  for (const ParseCase& c : cases) {
    std::vector<KeptSelector> selectors;
    std::string error;
    EXPECT_TRUE(ParseKeptSelectors(c.text, selectors, error)) << c.text << ": " << error;
    EXPECT_EQ(selectors, c.selectors) << c.text;
  }
}

// Each case pairs a bad selector list with a fragment of the error it must give. One bad selector
// fails the whole list here, as "pre,,code" shows.
TEST(KeptSelectors, RefusesWhatItDoesNotSupportAndSaysWhat) {
  const std::pair<const char*, const char*> cases[] = {
      {"div > p", "the combinator \">\""},
      {"h1+p", "the combinator \"+\""},
      {"h1 ~ p", "the combinator \"~\""},
      {"a:hover", "pseudo-classes"},
      {"p::first-line", "pseudo-classes"},
      {"[lang|=en]", "only [attr] and [attr=value]"},
      {"[href^=http]", "only [attr] and [attr=value]"},
      {"[title", "\"]\" is missing"},
      {"[title=\"x]", "not closed"},
      {"[=x]", "attribute name"},
      {"p.", "a name must follow"},
      {"pre,,code", "an empty selector"},
      {"", "an empty selector"},
      {"pre,", "an empty selector"},
      {"p|q", "\"|\" is not supported"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<KeptSelector> selectors;
    std::string error;
    EXPECT_FALSE(ParseKeptSelectors(text, selectors, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    EXPECT_NE(error.find(".class, #id"), std::string::npos) << "the message lists what is supported: " << error;
  }
}

// ReadKeptSelectors is the lenient way in: it drops "a>b" and still returns the two selectors
// around it, where ParseKeptSelectors would report a failure.
TEST(KeptSelectors, TheComponentLeavesOutOnlyTheSelectorsThatDoNotParse) {
  EXPECT_EQ(ReadKeptSelectors("pre, a>b, .x").size(), 2u);
  EXPECT_TRUE(ReadKeptSelectors("0").empty()) << "an unread setting reads as 0";
  EXPECT_TRUE(ReadKeptSelectors("").empty());
}

// Text that should be translated is written in lower case in the body, since a capital letter
// would look the same whether the engine had it or not.
struct KeepCase {
  const char* name;
  const char* selectors;
  std::string body;
  std::string result;  // the test engine upper-cases what it translates
  friend void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.name; }
};

class KeptSelectorTable : public ExtensionTest, public testing::WithParamInterface<std::tuple<KeepCase, Mode>> {};

TEST_P(KeptSelectorTable, KeepsTheElementsTheSelectorsName) {
  const auto& [c, mode] = GetParam();
  // Replaces the list the fixture's constructor set, and has to come before Run, which starts the
  // job with this state.
  state.extensions.keptElements = ReadKeptSelectors(c.selectors);
  Run("<body>" + c.body + "</body>", mode);
  EXPECT_EQ(Body(), c.result);
}

// Near misses sit beside the matches: "Lit" is not .lit, "kk" is not #k, and "Sql" is not sql. An
// element's own translate="yes" wins over a selector that names it, and a descendant may lie
// deeper than a direct child, as the span within p within div.api does.
const KeepCase kKeepCases[] = {
    {"PreIsKeptLikeCode", "code, kbd, samp, var, pre", "<pre>make all</pre><p>go</p>", "<pre>make all</pre><p>GO</p>"},
    {"PreThatSaysYesIsTranslated", "code, kbd, samp, var, pre", "<pre translate=\"yes\">make all</pre>",
     "<pre translate=\"yes\">MAKE ALL</pre>"},
    {"Class", ".lit", "<p>say <span class=\"x lit\">this</span></p><p class=\"Lit\">go</p>",
     "<p>SAY <span class=\"x lit\">this</span></p><p class=\"Lit\">GO</p>"},
    {"Id", "#k", "<p id=\"k\">keep</p><p id=\"kk\">go</p>", "<p id=\"k\">keep</p><p id=\"kk\">GO</p>"},
    {"AttributePresent", "[data-x]", "<p data-x=\"\">keep</p><p>go</p>", "<p data-x=\"\">keep</p><p>GO</p>"},
    {"AttributeValue", "[data-x=sql]", "<p data-x=\"sql\">keep</p><p data-x=\"Sql\">go</p>",
     "<p data-x=\"sql\">keep</p><p data-x=\"Sql\">GO</p>"},
    {"Descendant", "div.api span", "<div class=\"api\"><p>go <span>keep</span></p></div><p><span>go</span></p>",
     "<div class=\"api\"><p>GO <span>keep</span></p></div><p><span>GO</span></p>"},
    {"NothingKeptWithoutSelectors", "", "<pre>make all</pre><p><code>ls</code></p>",
     "<pre>MAKE ALL</pre><p><code>LS</code></p>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptSelectorTable,
                         testing::Combine(testing::ValuesIn(kKeepCases),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           // Joins case and mode, as in "ClassQuick", because the names within a
                           // suite must be unique.
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

}  // namespace
