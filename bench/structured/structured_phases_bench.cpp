// Time of phases 1 (element table) and 2 (grouping) against the time to open the page, for the
// corpus's three largest pages and for generated pages of growing size.
//
//   structured_phases_bench [--repeat N] [--max-kb K]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/page_io.h"
#include "structured/block_grouping.h"
#include "structured/structured_phases.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Figures {
  double openMs = 0;
  double phaseOneMs = 0;
  double phaseTwoMs = 0;
  LONG elements = 0;
  int32_t rowsAfterPhaseOne = 0;
  int32_t rowsAfterPhaseTwo = 0;
  bool ok = false;
};

// One measurement: open, then phases 1 and 2 on the top document.
Figures MeasureOnce(const std::string& bytes, const std::string& location) {
  Figures figures;
  const Clock::time_point opening = Clock::now();
  html::OpenResult opened = html::OpenPageBytes(bytes, location);
  figures.openMs = Milliseconds(Clock::now() - opening);
  if (!opened.ok || !opened.page.top) return figures;

  ComponentState state;
  StructuredJob job(state);
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(opened.page.top->get_all(all.Out())) || !all) return figures;
  all->get_length(&figures.elements);

  const Clock::time_point collecting = Clock::now();
  const bool collected = BuildElementTable(job, all.Get());
  figures.phaseOneMs = Milliseconds(Clock::now() - collecting);
  figures.rowsAfterPhaseOne = job.table.elementCount;

  const Clock::time_point grouping = Clock::now();
  if (collected) GroupBlocks(job);
  figures.phaseTwoMs = Milliseconds(Clock::now() - grouping);
  figures.rowsAfterPhaseTwo = job.table.elementCount;
  DestroyElementTable(job.table);
  figures.ok = collected;
  return figures;
}

// The fastest of `repeat` runs for each figure (the least disturbed by the shared machine).
Figures Measure(const std::string& bytes, const std::string& location, int repeat) {
  Figures best;
  for (int k = 0; k < repeat; ++k) {
    Figures run = MeasureOnce(bytes, location);
    if (k == 0) {
      best = run;
      continue;
    }
    best.openMs = std::min(best.openMs, run.openMs);
    best.phaseOneMs = std::min(best.phaseOneMs, run.phaseOneMs);
    best.phaseTwoMs = std::min(best.phaseTwoMs, run.phaseTwoMs);
    best.ok = best.ok && run.ok;
  }
  return best;
}

void PrintHeader() {
  std::printf("%-44s %9s %8s %8s %8s %10s %10s %8s\n", "page", "KB", "elements", "rows", "groups", "open ms",
              "phase1 ms", "phase2 ms");
}

void PrintRow(const std::string& name, size_t bytes, const Figures& figures) {
  std::printf("%-44s %9.1f %8d %8d %8d %10.2f %10.2f %8.2f%s\n", name.c_str(), double(bytes) / 1024.0,
              int(figures.elements), int(figures.rowsAfterPhaseOne), int(figures.rowsAfterPhaseTwo), figures.openMs,
              figures.phaseOneMs, figures.phaseTwoMs, figures.ok ? "" : "  (failed)");
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  bytes = content.str();
  return true;
}

struct CorpusPage {
  std::string path;
  size_t bytes = 0;
};

std::vector<CorpusPage> LargestCorpusPages(size_t count) {
  std::vector<CorpusPage> pages;
  std::ifstream list(std::string(ORV_CORPUS_DIR) + "/visible.tsv");
  std::string line;
  std::getline(list, line);
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    CorpusPage page;
    std::string size;
    if (std::getline(fields, page.path, '\t') && std::getline(fields, size, '\t')) {
      page.bytes = size_t(std::strtoull(size.c_str(), nullptr, 10));
      pages.push_back(page);
    }
  }
  std::sort(pages.begin(), pages.end(), [](const CorpusPage& a, const CorpusPage& b) { return a.bytes > b.bytes; });
  if (pages.size() > count) pages.resize(count);
  return pages;
}

// A document page of about `targetBytes`: sections of headings, paragraphs with inline markup,
// lists, a table and preformatted text, repeated.
std::string GeneratedPage(size_t targetBytes) {
  std::string html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Generated</title></head><body>\n";
  for (int section = 0; html.size() < targetBytes; ++section) {
    const std::string n = std::to_string(section);
    html += "<div class=section><h2>Section " + n + "</h2>\n";
    html += "<p>The <b>quick</b> brown <a href=\"#s" + n + "\">fox " + n +
            "</a> jumps over the <i>lazy <span class=x>dog</span></i>, again and again.</p>\n";
    html += "<p>Second paragraph with <font face=\"Arial,Verdana\">a font</font>, a <code>code word</code>"
            " and a line<br>break.</p>\n";
    html += "<ul><li>First item " + n + "</li><li>Second <em>item</em></li><li><a href=x>Third</a></li></ul>\n";
    html += "<table><tr><th>Name</th><th>Value</th></tr><tr><td>alpha " + n +
            "</td><td>1</td></tr><tr><td>beta</td><td><b>2</b></td></tr></table>\n";
    html += "<pre>preformatted  text " + n + "\n  kept as it is</pre></div>\n";
  }
  html += "</body></html>\n";
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  size_t maxKb = 3200;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::strcmp(argv[k], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[k + 1]));
    if (std::strcmp(argv[k], "--max-kb") == 0) maxKb = size_t(std::max(1, std::atoi(argv[k + 1])));
  }

  std::printf("Structured phases 1 and 2 against opening the page (fastest of %d runs)\n\n", repeat);
  std::printf("The corpus's three largest pages\n");
  PrintHeader();
  for (const CorpusPage& page : LargestCorpusPages(3)) {
    const std::string path = std::string(ORV_CORPUS_DIR) + "/" + page.path;
    std::string bytes;
    if (!ReadFile(path, bytes)) {
      std::printf("%-44s cannot be read\n", page.path.c_str());
      continue;
    }
    PrintRow(page.path, bytes.size(), Measure(bytes, path, repeat));
  }

  std::printf("\nGenerated pages of growing size\n");
  PrintHeader();
  for (size_t kb = 100; kb <= maxKb; kb *= 2) {
    const std::string bytes = GeneratedPage(kb * 1024);
    PrintRow("generated " + std::to_string(kb) + " KB", bytes.size(), Measure(bytes, "generated.html", repeat));
  }
  return 0;
}
