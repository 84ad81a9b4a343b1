// The marks of a page rendered for review, turned into the spans and attributes the review
// page finds its texts by.
#include <gtest/gtest.h>

#include "host/review/review_marks.h"
#include "platform/bstr.h"

namespace {

// "[N" opens text N, "N]" closes it, in the HTML a marked render would serialise.
std::string Marked(const std::string& html) {
  std::u16string in = Utf8ToUtf16(html), out;
  for (size_t k = 0; k < in.size(); ++k) {
    if (in[k] == u'[' && k + 1 < in.size() && in[k + 1] >= u'0' && in[k + 1] <= u'9') {
      const int id = in[++k] - u'0';
      std::u16string marked = review::MarkedText(id, u"\x01");
      out += marked.substr(0, marked.find(u'\x01'));
    } else if (in[k] >= u'0' && in[k] <= u'9' && k + 1 < in.size() && in[k + 1] == u']') {
      std::u16string marked = review::MarkedText(in[k] - u'0', u"\x01");
      out += marked.substr(marked.find(u'\x01') + 1);
      ++k;
    } else {
      out += in[k];
    }
  }
  return Utf16ToUtf8(out);
}

TEST(ReviewMarks, EachTextStandsInASpanWhereOneCanStandAndElseNamesTheElementThatHoldsIt) {
  struct Case {
    const char* marked;
    const char* tagged;
  } cases[] = {
      {"<p>[1The <b>red</b> car1]</p>", "<p><span data-orv=\"1\">The <b>red</b> car</span></p>"},
      {"<p>[1One1]<br>[2Two2]</p>", "<p><span data-orv=\"1\">One</span><br><span data-orv=\"2\">Two</span></p>"},
      // A text that begins inside an element it does not close: its holder gets the number.
      {"<div><p><b>[3The</b> car3]</p></div>", "<div><p data-orv=\"3\"><b>The</b> car</p></div>"},
      {"<div><b>[3The</b><i> car3]</i></div>", "<div data-orv=\"3\"><b>The</b><i> car</i></div>"},
      // Attribute values and raw text lose their marks to the element's data-orv-attr.
      {"<img alt=\"[4A picture4]\" title='[5T5]'>", "<img data-orv-attr=\"4 5\" alt=\"A picture\" title='T'>"},
      {"<title>[6Home6]</title><p>x</p>", "<title data-orv-attr=\"6\">Home</title><p>x</p>"},
      {"<textarea>[7a <b>7]</textarea>", "<textarea data-orv-attr=\"7\">a <b></textarea>"},
      // No span in foreign content, where it would break out of the SVG.
      {"<svg><text>[8Hi8]</text></svg><p>[9x9]</p>",
       "<svg><text data-orv=\"8\">Hi</text></svg><p><span data-orv=\"9\">x</span></p>"},
      // Marks that do not pair up leave no span and no stray mark.
      {"<p>[1never closed</p>", "<p>never closed</p>"},
      {"<p>closed alone1]</p>", "<p>closed alone</p>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(review::TagMarkedPage(Marked(c.marked)), c.tagged) << c.marked;
  }
}

}  // namespace
