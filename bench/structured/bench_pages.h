// The pages both structured benchmarks measure: the corpus's largest pages and generated pages
// of a chosen size, and the clock they are timed with.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct CorpusPage {
  std::string path;  // relative to the corpus folder
  size_t bytes = 0;
};

// The `count` largest pages of the corpus, by the sizes its visible.tsv lists, largest first.
std::vector<CorpusPage> LargestCorpusPages(size_t count);
// The page's absolute path.
std::string CorpusPath(const CorpusPage& page);

// The whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& bytes);

// A document page of about `targetBytes`: sections of headings, paragraphs with nested inline
// markup, a FONT face to clean, lists, a table, a form and preformatted text, repeated.
std::string GeneratedPage(size_t targetBytes);

}  // namespace bench
