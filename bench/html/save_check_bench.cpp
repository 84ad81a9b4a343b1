// What the read-back check of a saved page costs (html/save_check.h: the page serialized, parsed
// again with scripting on and compared with the tree held), beside what it is added to: parsing
// the page and serializing it plainly. Saving runs the check; opening runs it too for pages with
// MathML, SVG or nested forms; "open+save" is the whole of both, checked. Figures are processor
// seconds of this process (the median of five runs), which other processes on a busy machine do
// not inflate; the last column is one check against a plain parse and write.
//
//   save_check_bench [extra page files...]     (the largest corpus pages and a generated 8 MB page)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "html/charset.h"
#include "html/page_io.h"
#include "html/parser.h"
#include "html/save_check.h"
#include "html/serializer.h"

namespace {

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    const double start = ProcessorSeconds();
    work();
    times.push_back(ProcessorSeconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string GeneratedPage(size_t bytes) {
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench</title></head><body>\n";
  for (int n = 0; page.size() < bytes; ++n) {
    const std::string i = std::to_string(n);
    page += "<div id=\"s" + i + "\"><h2>Section " + i + "</h2><p>Text with <b>bold</b>, <a href=\"#" + i +
            "\">a link</a> &amp; caf\xC3\xA9.</p><table><tr><td>a<td>" + i +
            "</table><form><input value=x><select><option>a<option>b</select></form><noscript><img src=t.gif>"
            "</noscript><svg><title>t</title><path d=\"M0 0\"/></svg><!-- c --><script>var x = 1 < 2;</script>"
            "</div>\n";
  }
  return page + "</body></html>\n";
}

void Measure(const std::string& name, const std::string& bytes) {
  const html::DecodedText decoded = html::DecodePage(bytes, "");
  html::SaveOptions options;
  options.rewriteCharset = true;
  const double parse = Median([&] {
    html::NodeRef document(new html::Document());
    std::string error;
    html::ParseDocumentText(decoded.text, static_cast<html::Document*>(document.Get()), error);
  });
  html::NodeRef held(new html::Document());
  std::string error;
  html::ParseDocumentText(decoded.text, static_cast<html::Document*>(held.Get()), error);
  auto* document = static_cast<html::Document*>(held.Get());
  const double serialize = Median([&] { html::SerializeDocumentText(document, options); });
  bool ok = true;
  const double check = Median([&] { ok = html::SerializeDocumentChecked(document, options).ok && ok; });
  const double openSave = Median([&] {
    html::OpenResult opened = html::OpenPageBytes(bytes, "page.html");
    std::string saved;
    html::SerializeDocumentInto(opened.page.top.Get(), saved, error);
  });
  const double plain = parse + serialize;
  std::printf("%-30s %6.2f %7.3f %7.3f %8.3f %9.3f %10.3f %8.0f%%%s\n", name.substr(0, 30).c_str(),
              static_cast<double>(bytes.size()) / (1 << 20), parse, serialize, check, plain, openSave,
              100 * check / plain, ok ? "" : "  (refused)");
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-30s %6s %7s %7s %8s %9s %10s %9s\n", "page", "MB", "parse", "write", "check", "parse+", "open+save",
              "check /");
  std::printf("%-30s %6s %7s %7s %8s %9s %10s %9s\n", "", "", "s", "s", "s", "write s", "checked s", "parse+wr");
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ORV_CORPUS_DIR) + "/pages")) {
    if (entry.is_regular_file() && entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end(),
            [](const auto& a, const auto& b) { return std::filesystem::file_size(a) > std::filesystem::file_size(b); });
  if (pages.size() > 4) pages.resize(4);
  for (int i = 1; i < argc; ++i) pages.emplace_back(argv[i]);
  for (const auto& page : pages) Measure(page.filename().string(), ReadFile(page.string()));
  Measure("generated 8 MB", GeneratedPage(size_t{8} << 20));
  return 0;
}
