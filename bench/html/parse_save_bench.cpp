// Parse and save figures of generated pages from 100 KB to 8 MB (and of the largest corpus pages):
// opening (decoding, tokenizing, tree building) and saving in MB/s, walking `all`, reading and
// writing back the body's markup (innerHTML), destroying the page, and the peak memory of the
// process that did it all (each page is measured in a process of its own), beside the limit of
// 10 times the page's bytes plus 20 MB. The figures per megabyte should stay about flat as pages
// grow; opening should reach 30 MB/s on large pages.
//
//   parse_save_bench [largest size in KB, default 8192]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "html/page_io.h"
#include "outside/document.h"

namespace {

// A section of varied markup: blocks, inline formatting, a table, a list, a form, kept white
// space, entities, comments, a script and non-ASCII text.
std::string Section(int number) {
  std::string n = std::to_string(number);
  return "<div class=\"section\" id=\"s" + n + "\">\n<h2 title=\"Heading " + n + "\">Section " + n +
         "</h2>\n<p>Text with <b>bold</b>, <i>italic</i>, <a href=\"#a" + n +
         "\">a link</a> &amp; entities &lt;&gt;"
         " &nbsp; and caf\xC3\xA9 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.</p>\n"
         "<ul><li>One<li>Two <em>items</em></ul>\n"
         "<table><tr><th>Name<th>Value<tr><td>alpha<td>" +
         n +
         "</table>\n"
         "<form><input type=text value=\"v" +
         n +
         "\"><select><option>a<option>b</select></form>\n"
         "<pre>  kept\n   space</pre><!-- comment " +
         n + " --><script>var x" + n +
         " = 1 < 2;</script>\n"
         "<img src=\"i.png\" alt=\"picture " +
         n + "\"><br></div>\n";
}

std::string Page(size_t bytes) {
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench</title></head><body>\n";
  for (int number = 0; page.size() < bytes; ++number) page += Section(number);
  return page + "</body></html>\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
}

// The process's processor time (user and system), which other processes on a busy machine do
// not inflate as they do the wall time.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  double open = 0, walk = 0, save = 0, rewrite = 0, release = 0;
  double openPeak = 0;  // MB, the process's peak once the page is open
  double openProcessor = 0;
  size_t savedBytes = 0;
  long elements = 0;
};

bool Measure(const std::string& bytes, const std::string& location, Figures& figures) {
  auto start = std::chrono::steady_clock::now();
  const double processor = ProcessorSeconds();
  html::OpenResult opened = html::OpenPageBytes(bytes, location);
  figures.open = Seconds(start);
  figures.openProcessor = ProcessorSeconds() - processor;
  figures.openPeak = PeakMegabytes();
  if (!opened.ok) {
    std::fprintf(stderr, "%s: %s\n", location.c_str(), opened.error.c_str());
    return false;
  }
  start = std::chrono::steady_clock::now();
  {
    ComPtr<IHTMLElementCollection> all;
    opened.page.top->get_all(all.Out());
    LONG length = 0;
    all->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
      Variant index = Variant::UInt(static_cast<UINT>(i));
      Variant empty;
      ComPtr<IDispatch> element;
      all->item(*index.Get(), *empty.Get(), element.Out());
    }
    figures.elements = length;
  }
  figures.walk = Seconds(start);
  start = std::chrono::steady_clock::now();
  figures.savedBytes = html::SerializeDocument(opened.page.top.Get()).size();
  figures.save = Seconds(start);
  // The quick mode's one write: the body's markup read and written back whole.
  start = std::chrono::steady_clock::now();
  {
    ComPtr<IHTMLElement> body;
    opened.page.top->get_body(body.Out());
    Bstr markup;
    body->get_innerHTML(markup.Out());
    body->put_innerHTML(markup.Get());
  }
  figures.rewrite = Seconds(start);
  start = std::chrono::steady_clock::now();
  opened = html::OpenResult{};
  figures.release = Seconds(start);
  return true;
}

void Print(const std::string& name, size_t bytes, const Figures& f) {
  double megabytes = static_cast<double>(bytes) / (1 << 20);
  std::printf("%-28s %9zu %8ld %7.3f %8.1f %8.1f %7.3f %8.1f %7.3f %9.3f %7.3f %8.1f %8.1f %8.1f\n",
              name.substr(0, 28).c_str(), bytes, f.elements, f.open, megabytes / f.open, megabytes / f.openProcessor,
              f.save, megabytes / f.save, f.walk, f.rewrite, f.release, f.openPeak, PeakMegabytes(),
              10 * megabytes + 20);
}

// Runs `measure` in a child process, so that its peak memory is its own; false when it failed.
bool InChild(const std::function<bool()>& measure) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) return measure();
  if (child == 0) {
    bool ok = measure();
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  size_t largestKb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8192;
  // Peak memory: once the page is open, and at the end (the rewrite holds two trees at once).
  // Opening in MB/s of wall time and of processor time (the second is what a busy machine does
  // not change).
  std::printf("%-28s %9s %8s %7s %8s %8s %7s %8s %7s %9s %7s %8s %8s %8s\n", "page", "bytes", "elements", "open s",
              "open MB/s", "cpu MB/s", "save s", "save MB/s", "all s", "rewrite s", "free s", "open MB", "peak MB",
              "limit MB");
  for (size_t kb = 100; kb <= largestKb; kb *= 2) {
    bool ok = InChild([kb] {
      std::string page = Page(kb * 1024);
      Figures figures;
      if (!Measure(page, "/bench/generated.html", figures)) return false;
      Print("generated " + std::to_string(kb) + " KB", page.size(), figures);
      return true;
    });
    if (!ok) return 1;
    if (kb * 2 > largestKb && kb != largestKb) {
      kb = largestKb / 2;  // end on the largest size itself
    }
  }

  for (const char* relative : {"pages/python-genindex-all/genindex-all.html",
                               "pages/gnutls-api-gnutls/gnutls-gnutls.html", "pages/bash-bashref/bashref.html"}) {
    bool ok = InChild([relative] {
      std::string path = std::string(ORV_CORPUS_DIR) + "/" + relative;
      std::ifstream in(path, std::ios::binary);
      if (!in) return true;
      std::stringstream bytes;
      bytes << in.rdbuf();
      Figures figures;
      if (!Measure(bytes.str(), path, figures)) return false;
      Print(std::string(relative).substr(6), bytes.str().size(), figures);
      return true;
    });
    if (!ok) return 1;
  }
  std::printf("targets: opening at least 30 MB/s on large pages; peak memory at most the limit (10 x bytes + 20 MB)\n");
  return 0;
}
