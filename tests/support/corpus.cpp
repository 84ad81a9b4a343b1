/*
 * Reads the corpus's tab-separated page list into records and turns page paths into names fit for
 * test cases; a list that cannot be opened gives no pages.
 */
#include "tests/support/corpus.h"

#include <cstdlib>
#include <fstream>

#include "platform/ascii.h"

namespace orvtest {

std::string CorpusDir() { return ORV_CORPUS_DIR; }

std::string CorpusFile(const std::string& relative) { return CorpusDir() + "/" + relative; }

std::vector<CorpusPage> CorpusPages() {
  std::vector<CorpusPage> pages;
  std::ifstream list(CorpusFile("visible.tsv"));
  std::string line;
  std::getline(list, line);  // the column names
  while (std::getline(list, line)) {
    // Without a tab, find gives npos, so substr takes the whole line as the path and bytes stays
    // 0.
    const size_t tab = line.find('\t');
    CorpusPage page{line.substr(0, tab), 0};
    if (page.path.empty()) continue;
    if (tab != std::string::npos) page.bytes = std::atol(line.c_str() + tab + 1);
    pages.push_back(std::move(page));
  }
  return pages;
}

std::vector<std::string> CorpusPagePaths() {
  std::vector<std::string> paths;
  for (CorpusPage& page : CorpusPages()) paths.push_back(std::move(page.path));
  return paths;
}

std::string CorpusPageName(const std::string& path) {
  constexpr std::string_view kPages = "pages/";
  std::string name = path.rfind(kPages, 0) == 0 ? path.substr(kPages.size()) : path;
  // Without a slash the whole name stays; "pages/a.b/c.html" becomes "a.b" here and "a_b" after
  // the loop.
  name = name.substr(0, name.find('/'));
  for (char& c : name) {
    if (!IsAsciiAlnum(c)) c = '_';
  }
  return name;
}

}  // namespace orvtest
