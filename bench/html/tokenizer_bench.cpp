// The tokenizer's speed alone, on the corpus's largest pages and on generated pages up to 8 MB:
// the page is decoded once, then tokenized several times and the fastest run counts. MB/s are
// megabytes of the page as stored, per second, beside the speed that opening a whole page must
// reach (tokenizing is only part of that).
//
//   tokenizer_bench [largest generated size in KB, default 8192]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "html/charset.h"
#include "html/tokenizer.h"
#include "html/utf.h"

namespace {

constexpr double kOpeningTargetMbPerSecond = 30;

// Varied markup: attributes of every quoting, named and numeric references, comments, a script
// with markup-like text, a doctype, and non-ASCII text.
std::string Section(int number) {
  std::string n = std::to_string(number);
  return "<div class=\"section main\" id=\"s" + n + "\" data-index='" + n + "'>\n<h2 title=\"Heading " + n +
         "\">Section " + n + "</h2>\n<p>Text with <b>bold</b>, <i>italic</i>, <a href=\"/page?a=1&amp;b=" + n +
         "\" rel=nofollow>a link</a> &amp; entities &lt;&gt; &nbsp;&copy;&#169;&#x2014; and caf\xC3\xA9 "
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.</p>\n"
         "<ul><li>One<li>Two <em>items</em></ul>\n"
         "<table><tr><th>Name<th>Value<tr><td>alpha<td>" +
         n +
         "</table>\n"
         "<form><input type=text value=\"v" +
         n +
         "\" disabled><select><option>a<option selected>b</select></form>\n"
         "<pre>  kept\n   space</pre><!-- comment " +
         n + " --><script>var x" + n + " = 1 < 2 && \"</p>\";</script>\n<img src=\"i.png\" alt=\"picture " + n +
         "\"><br/></div>\n";
}

std::string GeneratedPage(size_t bytes) {
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench</title></head><body>\n";
  for (int number = 0; page.size() < bytes; ++number) page += Section(number);
  return page + "</body></html>\n";
}

struct Run {
  double seconds = 0;
  size_t tokens = 0;
};

// Follows the tree builder's part in switching states, so that scripts and titles are read as
// their text, as they are when a page opens.
Run TokenizeOnce(const std::u16string& text) {
  auto start = std::chrono::steady_clock::now();
  html::Tokenizer tokenizer(text);
  Run run;
  for (;;) {
    const html::Token& token = tokenizer.Next();
    ++run.tokens;
    if (token.kind == html::TokenKind::EndOfFile) break;
    if (token.kind != html::TokenKind::StartTag) continue;
    if (token.name == "script") {
      tokenizer.SetState(html::TokenizerState::ScriptData);
    } else if (token.name == "style" || token.name == "xmp" || token.name == "noembed" || token.name == "iframe") {
      tokenizer.SetState(html::TokenizerState::Rawtext);
    } else if (token.name == "title" || token.name == "textarea") {
      tokenizer.SetState(html::TokenizerState::Rcdata);
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

void Measure(const char* name, const std::string& bytes) {
  const std::u16string text = html::DecodePage(bytes, "").text;
  Run best = TokenizeOnce(text);
  double spent = best.seconds;
  for (int round = 0; round < 20 && spent < 1.0; ++round) {
    Run run = TokenizeOnce(text);
    spent += run.seconds;
    if (run.seconds < best.seconds) best = run;
  }
  const double megabytes = static_cast<double>(bytes.size()) / (1 << 20);
  std::printf("%-40s %10zu %9zu %10.2f %10.1f %10.0f\n", name, bytes.size(), best.tokens, best.seconds * 1000,
              megabytes / best.seconds, kOpeningTargetMbPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t largestKb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8192;
  std::printf("%-40s %10s %9s %10s %10s %10s\n", "page", "bytes", "tokens", "best ms", "MB/s", "target");
  for (const char* relative :
       {"pages/python-genindex-all/genindex-all.html", "pages/gnutls-api-gnutls/gnutls-gnutls.html",
        "pages/bash-bashref/bashref.html", "pages/python-re/re.html"}) {
    std::ifstream in(std::string(ORV_CORPUS_DIR) + "/" + relative, std::ios::binary);
    if (!in) {
      std::printf("%-40s missing\n", relative);
      continue;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    Measure(std::string(relative).substr(6).c_str(), bytes.str());
  }
  for (size_t kb = 100; kb <= largestKb; kb = kb * 2 > largestKb && kb != largestKb ? largestKb : kb * 2) {
    Measure(("generated " + std::to_string(kb) + " KB").c_str(), GeneratedPage(kb * 1024));
  }
  return 0;
}
