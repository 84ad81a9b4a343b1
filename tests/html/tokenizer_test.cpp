// The tokenizer's faults that pages showed, and how it works with the tree builder: state
// switches after a start tag, and CDATA sections, which depend on the tree builder's current node.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "html/tokenizer.h"
#include "html/utf.h"

namespace {

// Code units as themselves when printable ASCII, else as \uHHHH.
std::string Show(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

// One token: `text "..."`, `<name a="1" b="">`, `</name>`, `comment "..."`, `doctype name`.
std::string Describe(const html::Token& token) {
  switch (token.kind) {
    case html::TokenKind::Characters:
      return "text \"" + Show(token.data) + "\"";
    case html::TokenKind::StartTag: {
      std::string out = "<" + token.name;
      for (const html::TokenAttribute& attribute : token.attributes) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        out += Show(attribute.value);
        out += '"';
      }
      return out + (token.selfClosing ? "/>" : ">");
    }
    case html::TokenKind::EndTag:
      return "</" + token.name + ">";
    case html::TokenKind::Comment:
      return "comment \"" + Show(token.data) + "\"";
    case html::TokenKind::Doctype:
      return "doctype " + token.name;
    case html::TokenKind::EndOfFile:
      break;
  }
  return "end";
}

std::string Tokens(std::u16string_view input) {
  html::Tokenizer tokenizer(input);
  std::string out;
  for (;;) {
    const html::Token& token = tokenizer.Next();
    if (token.kind == html::TokenKind::EndOfFile) return out;
    if (!out.empty()) out += ' ';
    out += Describe(token);
  }
}

struct PageCase {
  const char* name;
  std::u16string input;
  std::string tokens;
};

void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

class TokenizerPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(TokenizerPages, GiveTheTokensBrowsersRead) { EXPECT_EQ(Tokens(GetParam().input), GetParam().tokens); }

std::u16string ManyAttributesThenRepeat() {
  std::u16string tag = u"<p";
  for (int i = 0; i < 40; ++i)
    tag += u" a" + html::Utf8To16(std::to_string(i)) + u"=" + html::Utf8To16(std::to_string(i));
  return tag + u" a7=late A39=late>";
}

std::string ManyAttributesTokens() {
  std::string tag = "<p";
  for (int i = 0; i < 40; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return tag + ">";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TokenizerPages,
    ::testing::Values(
        // A repeated attribute without a value used to fuse with the next attribute's name.
        PageCase{"RepeatedAttributeWithoutValue", u"<a class=\"x\" class href=\"next.html\">",
                 "<a class=\"x\" href=\"next.html\">"},
        PageCase{"RepeatedAttributeFirstWinsWhateverTheCase", u"<a CLASS=one class=two Class>", "<a class=\"one\">"},
        PageCase{"RepeatedAttributeAmongMany", ManyAttributesThenRepeat(), ManyAttributesTokens()},
        // Old mojibake, C1 controls and ESC are text like any other, in text and in attributes.
        PageCase{"ControlCharactersKept", u"\u00E2\u0080\u0094 \u001B[0m \uFFFE",
                 "text \"\\u00E2\\u0080\\u0094 \\u001B[0m \\uFFFE\""},
        PageCase{"ControlCharactersKeptInAttributes", u"<p title=\"\u0080\u0094\u001B\">",
                 "<p title=\"\\u0080\\u0094\\u001B\">"},
        // References stand for the windows-1252 characters where old pages meant those.
        PageCase{"NumericReferencesInTheC1Range", u"&#x80;&#148;&#x81;", "text \"\\u20AC\\u201D\\u0081\""},
        PageCase{"NumericReferencesPastTheLastCodePoint", u"&#x110000;&#99999999999999;&#x10FFFF;&#xD800;&#0;",
                 "text \"\\uFFFD\\uFFFD\\uDBFF\\uDFFF\\uFFFD\\uFFFD\""},
        PageCase{"CarriageReturnsBecomeLineFeeds", u"a\r\nb\rc<p title=\"d\r\ne\r\r\">",
                 "text \"a\\u000Ab\\u000Ac\" <p title=\"d\\u000Ae\\u000A\\u000A\">"},
        PageCase{"NulStaysInDataForTheTreeBuilder", std::u16string(u"a\u0000b<p\u0000>", 7),
                 "text \"a\\u0000b\" <p\xEF\xBF\xBD>"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The tree builder switches the state after it has taken a start tag: the characters before the
// tag come first, and nothing after the tag has been read in the old state.
TEST(TokenizerWithTreeBuilder, StateSwitchAppliesRightAfterTheStartTag) {
  html::Tokenizer tokenizer(u"x<title><b>&amp;</title><p>");
  EXPECT_EQ(Describe(tokenizer.Next()), "text \"x\"");
  EXPECT_EQ(Describe(tokenizer.Next()), "<title>");
  tokenizer.SetState(html::TokenizerState::Rcdata);
  EXPECT_EQ(Describe(tokenizer.Next()), "text \"<b>&\"");
  EXPECT_EQ(Describe(tokenizer.Next()), "</title>");
  EXPECT_EQ(Describe(tokenizer.Next()), "<p>");
  EXPECT_EQ(tokenizer.Next().kind, html::TokenKind::EndOfFile);
  EXPECT_EQ(tokenizer.Next().kind, html::TokenKind::EndOfFile);
}

// Text before `<![CDATA[` reaches the tree builder first, so that the decision follows the node
// that text leaves current.
TEST(TokenizerWithTreeBuilder, CdataSectionsFollowTheFlagSetAfterTheTextBeforeThem) {
  html::Tokenizer tokenizer(u"a<![CDATA[b<c]]>d<![CDATA[e]]>");
  EXPECT_EQ(Describe(tokenizer.Next()), "text \"a\"");
  tokenizer.SetCdataAllowed(true);
  EXPECT_EQ(Describe(tokenizer.Next()), "text \"b<cd\"");
  tokenizer.SetCdataAllowed(false);
  EXPECT_EQ(Describe(tokenizer.Next()), "comment \"[CDATA[e]]\"");
  EXPECT_EQ(tokenizer.Next().kind, html::TokenKind::EndOfFile);
}

}  // namespace
