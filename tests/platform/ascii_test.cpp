// The one ASCII rule every layer folds and tests characters by: only the 26 letters fold, bytes
// past ASCII are never letters whatever the sign of char, and UTF-16 past ASCII matches nothing.
#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, OnlyTheAsciiLettersFold) {
  struct Case {
    int unit;
    bool alpha;
    int lower;
  };
  // The neighbours of each letter range, a byte past ASCII and a character that folds in Unicode.
  const Case cases[] = {{'@', false, '@'},   {'A', true, 'a'},      {'Z', true, 'z'}, {'[', false, '['},
                        {'`', false, '`'},   {'a', true, 'a'},      {'z', true, 'z'}, {'{', false, '{'},
                        {0xC1, false, 0xC1}, {0x130, false, 0x130}, {-1, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(IsAsciiAlpha(c.unit), c.alpha);
    EXPECT_EQ(AsciiLower(c.unit), c.lower);
    if (c.unit >= 0 && c.unit < 0x100) {
      const char byte = static_cast<char>(c.unit);
      EXPECT_EQ(IsAsciiAlpha(byte), c.alpha);
      EXPECT_EQ(AsciiLower(byte), static_cast<char>(c.lower));
    }
    if (c.unit >= 0) {
      EXPECT_EQ(AsciiLower(static_cast<char16_t>(c.unit)), static_cast<char16_t>(c.lower));
    }
  }
  EXPECT_EQ(AsciiUpper('q'), 'Q');
  EXPECT_EQ(AsciiLowered("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
}

TEST(Ascii, SpacesAndDigits) {
  for (char c : std::string_view(" \t\n\f\r")) EXPECT_TRUE(IsAsciiWhitespace(c) && IsCSpace(c)) << int(c);
  EXPECT_FALSE(IsAsciiWhitespace('\v'));
  EXPECT_TRUE(IsCSpace('\v'));
  EXPECT_FALSE(IsCSpace(u'\u00A0'));
  const std::pair<char, int> hex[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                      {'g', -1}, {'/', -1}, {':', -1}, {'G', -1}};
  for (const auto& [c, value] : hex) {
    EXPECT_EQ(AsciiHexValue(c), value) << c;
    EXPECT_EQ(IsAsciiHexDigit(c), value >= 0) << c;
  }
}

TEST(Ascii, ComparisonsFoldBothSidesAndNothingElse) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("StartToEnd", "starttoend"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase(u"BeforeBegin", "beforebegin"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase(u"Hidden", u"hIDDEN"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("hidden", "hidde"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"\u0130d", "id"));   // a Unicode capital I is not i
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"\u00C9", "\xC3"));  // a byte never matches a wider unit
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"\uFFC3", "\xC3"));  // nor one its sign would extend to
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("<META charset", "<meta"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("<me", "<meta"));
  EXPECT_TRUE(StartsWithIgnoringAsciiCase(u"ABC", ""));
}

}  // namespace
