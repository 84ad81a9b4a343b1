// Which charset a page is decoded from, and decoding that never fails.
#include <gtest/gtest.h>

#include "html/charset.h"
#include "tests/html/test_support.h"

namespace {

using namespace html_test;

// Each row is parsed into a whole document, then checked twice: for the charset recorded on it and
// for the body text. Together the rows fix the precedence: a byte-order mark or the caller's
// charset beats a declaration, a known declaration beats guessing, and undeclared bytes are UTF-8
// if valid, otherwise windows-1252.
TEST(Charsets, DetectionOrderAndDecoding) {
  struct Case {
    const char* name;
    // A std::string because the UTF-16 row holds zero bytes. Its length, 10, is passed explicitly:
    // built from the bare literal, the string would stop at the first zero, after FF FE and "<".
    std::string bytes;
    const char* caller;
    // The name of the encoding used, which may differ from the label in the page: iso-8859-1 is
    // expected as windows-1252, gb2312 as GBK and korean as EUC-KR.
    const char* charset;  // what the page was decoded from
    std::u16string text;  // the body's text
  };
  // A hex escape takes in every hex digit after it, so a new row with a letter a to f or a digit
  // right after a byte must split the literal there. In the row "caf\xE9!", E9 opens a three-byte
  // UTF-8 sequence that "!" cannot continue, so E9 alone becomes U+FFFD and "!" survives.
  const Case cases[] = {
      {"byte-order mark beats the declaration", "\xEF\xBB\xBF<meta charset=iso-8859-1><body>\xC3\xA9", "", "UTF-8",
       u"\u00E9"},
      {"UTF-16 byte-order mark", std::string("\xFF\xFE<\0b\0>\0\xE9\0", 10), "", "UTF-16LE", u"\u00E9"},
      {"caller beats the declaration", "<meta charset=utf-8><body>\xE9", "iso-8859-7", "ISO-8859-7", u"\u03B9"},
      {"meta charset", "<meta charset=\"ISO-8859-7\"><body>\xE1\xE2", "", "ISO-8859-7", u"\u03B1\u03B2"},
      {"http-equiv", "<meta http-equiv=content-type content='text/html;charset=koi8-r'><body>\xC1", "", "KOI8-R",
       u"\u0430"},
      {"XML declaration", "<?xml version='1.0' encoding='ISO-8859-1'?><html><body>\xE9", "", "windows-1252", u"\u00E9"},
      {"CGI header line above the doctype", "Content-Type: text/html; charset=iso-8859-7\n\n<!DOCTYPE html><body>\xE1",
       "", "ISO-8859-7", u"Content-Type: text/html; charset=iso-8859-7\n\n\u03B1"},
      {"undeclared valid UTF-8", "<body>\xD0\xB6", "", "UTF-8", u"\u0436"},
      {"undeclared, not UTF-8", "<body>\x80\xE9", "", "windows-1252", u"\u20AC\u00E9"},
      {"declares UTF-8, holds Latin-1", "<meta charset=utf-8><body>caf\xE9!", "", "UTF-8", u"caf\uFFFD!"},
      {"declares Latin-1, holds UTF-8", "<meta charset=iso-8859-1><body>\xC3\xA9", "", "windows-1252", u"\u00C3\u00A9"},
      {"alias without the hyphen", "<meta charset=iso8859-1><body>\xE9", "", "windows-1252", u"\u00E9"},
      {"unknown label falls through", "<meta charset=no-such-charset><body>\xC3\xA9", "", "UTF-8", u"\u00E9"},
      {"declaration inside a comment is not one", "<!-- <meta charset=iso-8859-7> --><body>\xC3\xA9", "", "UTF-8",
       u"\u00E9"},
      {"a GB2312 label reads as GBK", "<meta charset=gb2312><body>\x81\x40", "", "GBK", u"\u4E02"},
      {"UTF-16 declared in ASCII bytes", "<meta charset=utf-16><body>\xC3\xA9", "", "UTF-8", u"\u00E9"},
      // Only the web's encodings: UTF-7 would turn "+ADw-script+AD4-" into a live script element.
      {"UTF-7 is not one of them", "<meta charset=\"utf-7\"><body>+ADw-b+AD4-x", "", "UTF-8", u"+ADw-b+AD4-x"},
      {"nor EBCDIC", "<meta charset=cp037><body>\xC3\xA9", "", "UTF-8", u"\u00E9"},
      {"nor UTF-32, in content", "<meta http-equiv=content-type content='text/html; charset=utf-32'><body>\xE9", "",
       "windows-1252", u"\u00E9"},
      {"an unknown label is passed over for the next declaration",
       "<meta charset=bocu-1><meta charset=iso-8859-7><body>\xE1", "", "ISO-8859-7", u"\u03B1"},
      // Stateful encodings that smuggle markup: the page is one U+FFFD, its script never read.
      {"iso-2022-kr declared", "<meta charset=iso-2022-kr><body>\xC3\xA9<script>alert(1)</script>", "", "replacement",
       u"\uFFFD"},
      {"hz-gb-2312 in content", "<meta http-equiv=content-type content='text/html; charset=HZ-GB-2312'><p>~{x", "",
       "replacement", u"\uFFFD"},
      {"replacement given by the caller", "<p>x", "csiso2022kr", "replacement", u"\uFFFD"},
      {"a byte-order mark beats the replacement label", "\xEF\xBB\xBF<meta charset=iso-2022-cn><body>x", "", "UTF-8",
       u"x"},
      {"an unknown XML encoding leaves the meta",
       "<?xml version='1.0' encoding='utf-7'?><meta charset=koi8-r><body>\xC1", "", "KOI8-R", u"\u0430"},
      {"ISO-8859-16", "<meta charset=iso-8859-16><body>\xAA\xA4", "", "ISO-8859-16", u"\u0218\u20AC"},
      {"EUC-KR is read as the web reads it", "<meta charset=korean><body>\x81\x41", "", "EUC-KR", u"\uAC02"},
      {"x-user-defined given by the caller", "<body>a\x80", "x-user-defined", "x-user-defined", u"a\uF780"},
      {"x-user-defined declared", "<meta charset=x-user-defined><body>\xE9", "", "windows-1252", u"\u00E9"},
  };
  for (const Case& c : cases) {
    // Fresh options for each row, so one row's caller charset cannot reach the next.
    html::LoadOptions options;
    options.charset = c.caller;
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtmlWith(c.bytes, options);
    // Ends the whole test on a null document, since the lines below use it; a failed EXPECT lets
    // the remaining rows run.
    ASSERT_TRUE(document) << c.name;
    EXPECT_EQ(html::DocumentOfObject(document.Get())->charset, c.charset) << c.name;
    Bstr text;
    Body(document.Get())->get_innerText(text.Out());
    EXPECT_EQ(text.Str(), c.text) << c.name;
  }
}

TEST(Charsets, GarbageAndTruncatedSequencesNeverFail) {
  std::string bytes;
  // 7919 is odd, so each run of 256 steps yields every byte value once, in the order 00, EF, DE,
  // CD and so on; 4096 bytes repeat that 16 times. The input is the same on every run.
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
  for (const char* charset : {"", "utf-8", "shift_jis", "iso-2022-jp", "utf-16le"}) {
    html::DecodedText decoded = html::DecodePage(bytes, charset);
    // Garbage has no single right reading, so only some output is required.
    EXPECT_FALSE(decoded.text.empty()) << charset;
  }
  // A multi-byte sequence cut by the end of the page.
  html::DecodedText cut = html::DecodePage("<meta charset=utf-8>ab\xE2\x82", "");
  // E2 82 lacks its third byte. Only the last unit is checked, so how many replacement characters
  // the cut yields is left open.
  EXPECT_EQ(cut.text.back(), u'\xFFFD');
}

TEST(Charsets, CorpusPagesDecodeAsTheyDeclare) {
  struct Case {
    const char* page;
    const char* charset;
    const char16_t* sample;  // a text the page holds
  };
  // An ASCII sample such as ObjectCache reads the same in many charsets, so in that row the
  // charset check does the telling.
  const Case cases[] = {
      {"pages/validator-greek-8859-7/1574-charset_iso_8859_7_greek.html", "ISO-8859-7",
       u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
      {"pages/apache-de-glossary/glossary.html", "windows-1252", u"\u00FC"},
      {"pages/gentlyweb-objectcache/ObjectCache.html", "windows-1252", u"ObjectCache"},
      {"pages/debfaq-ru-pkg-basics/pkg-basics.ru.html", "UTF-8", u"\u043F\u0430\u043A\u0435\u0442"},
  };
  for (const Case& c : cases) {
    // No caller charset is passed, so the result rests on the page's own bytes.
    html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(c.page));
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(html::DocumentOfObject(opened.page.top.Get())->charset, c.charset) << c.page;
    // The search runs over serialized markup in UTF-8, so a sample must be unbroken by tags and
    // hold no character that is written out as an entity.
    EXPECT_NE(html::SerializeDocument(opened.page.top.Get()).find(Utf16ToUtf8(c.sample)), std::string::npos) << c.page;
  }
}

}  // namespace
