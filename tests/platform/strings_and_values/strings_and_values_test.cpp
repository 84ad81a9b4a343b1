// BSTR, GUID and VARIANT basics that every other part relies on.
#include <gtest/gtest.h>

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/variant.h"

TEST(Bstr, NullAndEmptyStayDistinct) {
  Bstr null;
  Bstr empty(u"");
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.Length(), 0u);
  // A non-null empty string owns a buffer that holds just the terminator, so reading its first
  // unit is valid.
  EXPECT_EQ(empty.Get()[0], 0);
}

TEST(Bstr, LengthPrefixCountsEmbeddedNul) {
  const char16_t text[] = {u'a', 0, u'b'};
  // The length is passed explicitly because a zero stands in the middle. Attach hands the
  // allocated string to the Bstr, which then frees it.
  Bstr value = Bstr::Attach(SysAllocStringLen(text, 3));
  EXPECT_EQ(value.Length(), 3u);
  // TextLength stops at the first zero and gives 1, while the byte length is 3 units of 2 bytes,
  // so 6.
  EXPECT_EQ(TextLength(value.Get()), 1u);
  EXPECT_EQ(SysStringByteLen(value.Get()), 6u);
}

// Each invalid byte gives one U+FFFD, so the cut-off sequence E2 82 gives two. The literal with
// \xFF is split because a following b would be read as a further hex digit.
TEST(Utf8, RoundTripsAndReplacesInvalidBytes) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"plain", u"plain"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  }
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600x"), "\xF0\x9F\x98\x80x");
}

TEST(Guid, ParsesAndFormats) {
  auto guid = ParseGuid("{84d2b5f0-4FF3-11D3-9448-00A0D2041D85}");
  ASSERT_TRUE(guid);
  EXPECT_EQ(FormatGuid(*guid), "{84D2B5F0-4FF3-11D3-9448-00A0D2041D85}");
  EXPECT_FALSE(ParseGuid("84D2B5F0-4FF3-11D3-9448-00A0D2041D85"));
  EXPECT_FALSE(ParseGuid("{84D2B5F0-4FF3-11D3-9448-00A0D2041D8G}"));
}

TEST(Variant, CoercesBetweenNumbersAndStrings) {
  Variant number = Variant::Int32(70000);
  Variant shortValue;
  // 70000 is above 32767, the largest VT_I2 value.
  EXPECT_EQ(VariantChangeType(shortValue.Get(), number.Get(), 0, VT_I2), DISP_E_OVERFLOW);
  Variant text = Variant::String(u"42");
  Variant parsed;
  ASSERT_EQ(VariantChangeType(parsed.Get(), text.Get(), 0, VT_I4), S_OK);
  EXPECT_EQ(parsed.Get()->lVal, 42);
  Variant word = Variant::String(u"forty");
  EXPECT_EQ(VariantChangeType(parsed.Get(), word.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  Variant copy(text);
  // The copy needs a string of its own, since each Variant frees what it holds.
  EXPECT_NE(copy.Get()->bstrVal, text.Get()->bstrVal);
}
