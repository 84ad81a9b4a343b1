/*
 * Provides the input for benchmarks, either pages picked from the corpus by listed size or HTML
 * built in memory. A caller ranks the corpus first, turns a chosen entry into a path and then
 * reads that path. Generated pages need no file. The functions share no state, and the same target
 * size gives the same markup.
 */
#include "bench/structured/bench_pages.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/corpus.h"

namespace bench {

std::vector<CorpusPage> LargestCorpusPages(size_t count) {
  std::vector<CorpusPage> pages;
  for (const orvtest::CorpusPage& listed : orvtest::CorpusPages()) {
    // A negative listed size becomes 0, because converting it to size_t would make it huge and
    // sort that page first.
    pages.push_back({listed.path, size_t(std::max(listed.bytes, 0L))});
  }
  std::sort(pages.begin(), pages.end(), [](const CorpusPage& a, const CorpusPage& b) { return a.bytes > b.bytes; });
  // Cuts only when there are too many, since resize would otherwise pad the list with empty
  // entries.
  if (pages.size() > count) pages.resize(count);
  return pages;
}

std::string CorpusPath(const CorpusPage& page) { return orvtest::CorpusFile(page.path); }

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  // On this path the caller's bytes stay as they were.
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  bytes = content.str();
  return true;
}

std::string GeneratedPage(size_t targetBytes) {
  std::string html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Generated</title></head><body>\n";
  // The size is tested before a whole section is added, so the page can pass the target by part of
  // a section plus the closing tags. A target of 0 gives a page without sections.
  for (int section = 0; html.size() < targetBytes; ++section) {
    const std::string n = std::to_string(section);
    html += "<div class=section><h2 title=\"Section title\">Section " + n + "</h2>\n";
    html += "<p>The <b>quick</b> brown <a href=\"#s" + n + "\">fox <i>number</i> " + n +
            "</a> jumps over the <i>lazy <span class=x>dog</span></i>, again and again.</p>\n";
    html +=
        "<p>Second paragraph with <font face=\"Arial,Verdana\">a font</font>, a <code>code word</code>"
        " and a line<br>break, then <img src=x.png alt=\"a picture\"> more text.</p>\n";
    html += "<ul><li>First item " + n + "</li><li>Second <em>item</em></li><li><a href=x>Third</a></li></ul>\n";
    html += "<table><tr><th>Name</th><th>Value</th></tr><tr><td>alpha " + n +
            "</td><td>1</td></tr><tr><td>beta</td><td><b>2</b> units</td></tr></table>\n";
    html += "<form><input type=submit value=Send><select><option>One</option><option>Two</option></select></form>\n";
    html += "<pre>preformatted  text " + n + "\n  kept as it is.</pre></div>\n";
  }
  html += "</body></html>\n";
  return html;
}

}  // namespace bench
