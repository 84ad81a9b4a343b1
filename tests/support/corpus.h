// The corpus of real pages (tests/corpus): the pages its visible.tsv lists, for tests that run
// on every page, and the name such a test takes for a page.
//
//   INSTANTIATE_TEST_SUITE_P(Pages, MyTest, testing::ValuesIn(orvtest::CorpusPagePaths()),
//                            [](const auto& info) { return orvtest::CorpusPageName(info.param); });
//   html::OpenPageFile(orvtest::CorpusFile(GetParam()));
#pragma once

#include <string>
#include <vector>

namespace orvtest {

struct CorpusPage {
  std::string path;  // relative to the corpus folder: "pages/<folder>/<file>"
  long bytes = 0;    // the size the list gives (0 when it gives none)
};

// The corpus folder the build names (ORV_CORPUS_DIR).
std::string CorpusDir();
// `relative` inside the corpus folder.
std::string CorpusFile(const std::string& relative);
// The pages of visible.tsv in its order, without its header line or empty lines; empty when the
// list cannot be read (the tests that use it say so by finding no pages).
std::vector<CorpusPage> CorpusPages();
// The same pages' paths alone.
std::vector<std::string> CorpusPagePaths();
// A page's test name: its folder under pages/ ("pages/python-re/re.html" gives "python_re"),
// every character that is not an ASCII letter or digit as '_'.
std::string CorpusPageName(const std::string& path);

}  // namespace orvtest
