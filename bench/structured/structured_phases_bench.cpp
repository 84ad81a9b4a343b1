// Time of phases 1 (element table) and 2 (grouping) against the time to open the page, for the
// corpus's three largest pages and for generated pages of growing size.
//
//   structured_phases_bench [--repeat N] [--max-kb K]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/structured/bench_pages.h"
#include "html/page_io.h"
#include "structured/block_grouping.h"
#include "structured/structured_phases.h"

namespace {

using bench::Clock;
using bench::Milliseconds;

// Times are in milliseconds. Since ok starts false, a run that returns early still yields a
// printable row, with zeros for whatever it did not reach.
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
  // A failed open returns with its time already recorded and ok still false, so the page keeps its
  // row and is marked as failed.
  if (!opened.ok || !opened.page.top) return figures;

  ComponentState state;
  StructuredJob job(state);
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(opened.page.top->get_all(all.Out())) || !all) return figures;
  // Fetching the collection and its length happens before the phase 1 clock starts, so neither is
  // charged to phase 1.
  all->get_length(&figures.elements);

  const Clock::time_point collecting = Clock::now();
  const bool collected = BuildElementTable(job, all.Get());
  figures.phaseOneMs = Milliseconds(Clock::now() - collecting);
  figures.rowsAfterPhaseOne = job.table.elementCount;

  const Clock::time_point grouping = Clock::now();
  // When phase 1 fails, grouping is skipped but the clock is still read: phase 2 then shows almost
  // no time, and both row counts are equal.
  if (collected) GroupBlocks(job);
  figures.phaseTwoMs = Milliseconds(Clock::now() - grouping);
  figures.rowsAfterPhaseTwo = job.table.elementCount;
  // Reached whether or not phase 1 succeeded, after the last row count is read and outside both
  // timed spans.
  DestroyElementTable(job.table);
  figures.ok = collected;
  return figures;
}

// The fastest of `repeat` runs for each figure (the least disturbed by the shared machine).
Figures Measure(const std::string& bytes, const std::string& location, int repeat) {
  Figures best;
  for (int k = 0; k < repeat; ++k) {
    Figures run = MeasureOnce(bytes, location);
    // The first run is copied whole, because the zero times of a default Figures would win every
    // std::min. The element and row counts printed are therefore those of the first run.
    if (k == 0) {
      best = run;
      continue;
    }
    // Each minimum is taken on its own, so one row can mix runs: opens of 5 and 7 ms with phase 1
    // times of 3 and 2 ms give 5 and 2.
    best.openMs = std::min(best.openMs, run.openMs);
    best.phaseOneMs = std::min(best.phaseOneMs, run.phaseOneMs);
    best.phaseTwoMs = std::min(best.phaseTwoMs, run.phaseTwoMs);
    // One failed run is enough to mark the whole row as failed.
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

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  size_t maxKb = 3200;
  // Arguments are read as name and value pairs. An unknown name is skipped with its value, and a
  // last name without a value is ignored: "--repeat 5 --max-kb" leaves maxKb at 3200.
  for (int k = 1; k + 1 < argc; k += 2) {
    // atoi gives 0 for text that is no number, and the lower bound turns that into 1, so Measure
    // makes at least one run.
    if (std::strcmp(argv[k], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[k + 1]));
    if (std::strcmp(argv[k], "--max-kb") == 0) maxKb = size_t(std::max(1, std::atoi(argv[k + 1])));
  }

  std::printf("Structured phases 1 and 2 against opening the page (fastest of %d runs)\n\n", repeat);
  std::printf("The corpus's three largest pages\n");
  PrintHeader();
  for (const bench::CorpusPage& page : bench::LargestCorpusPages(3)) {
    const std::string path = bench::CorpusPath(page);
    std::string bytes;
    if (!bench::ReadFile(path, bytes)) {
      std::printf("%-44s cannot be read\n", page.path.c_str());
      continue;
    }
    PrintRow(page.path, bytes.size(), Measure(bytes, path, repeat));
  }

  std::printf("\nGenerated pages of growing size\n");
  PrintHeader();
  // Sizes double from 100 KB: the default limit of 3200 gives 100, 200, 400, 800, 1600 and 3200, a
  // limit of 1000 stops after 800, and one below 100 gives no rows.
  for (size_t kb = 100; kb <= maxKb; kb *= 2) {
    const std::string bytes = bench::GeneratedPage(kb * 1024);
    PrintRow("generated " + std::to_string(kb) + " KB", bytes.size(), Measure(bytes, "generated.html", repeat));
  }
  return 0;
}
