// Time of a whole structured job (all three phases, with the pseudo engine) against the time to
// open the page and to save it, for the corpus's three largest pages and for generated pages of
// growing size.
//
//   structured_job_bench [--repeat N] [--max-kb K]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engines/pseudo_engine.h"
#include "engines/run_list.h"
#include "bench/structured/bench_pages.h"
#include "html/page_io.h"
#include "platform/com_runtime.h"
#include "structured/structured_phases.h"

namespace {

using bench::Clock;
using bench::Milliseconds;

struct Figures {
  double openMs = 0;
  double jobMs = 0;
  double saveMs = 0;
  LONG elements = 0;
  size_t savedBytes = 0;
  bool ok = false;
};

Figures MeasureOnce(const std::string& bytes, const std::string& location, ITranslationEngine* engine) {
  Figures figures;
  const Clock::time_point opening = Clock::now();
  html::OpenResult opened = html::OpenPageBytes(bytes, location);
  figures.openMs = Milliseconds(Clock::now() - opening);
  if (!opened.ok || !opened.page.top) return figures;

  ComponentState state;
  state.engine = ComPtr<ITranslationEngine>(engine);
  state.outDocument = opened.page.top;
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(opened.page.top->get_all(all.Out())) || !all) return figures;
  all->get_length(&figures.elements);

  const Clock::time_point translating = Clock::now();
  RunStructuredPhases(state, all.Get());
  figures.jobMs = Milliseconds(Clock::now() - translating);

  const Clock::time_point saving = Clock::now();
  const std::string saved = html::SerializeDocument(opened.page.top.Get());
  figures.saveMs = Milliseconds(Clock::now() - saving);
  figures.savedBytes = saved.size();
  figures.ok = !saved.empty();
  return figures;
}

// The fastest of `repeat` runs for each figure (the least disturbed by the shared machine).
Figures Measure(const std::string& bytes, const std::string& location, ITranslationEngine* engine, int repeat) {
  Figures best;
  for (int k = 0; k < repeat; ++k) {
    Figures run = MeasureOnce(bytes, location, engine);
    if (k == 0) {
      best = run;
      continue;
    }
    best.openMs = std::min(best.openMs, run.openMs);
    best.jobMs = std::min(best.jobMs, run.jobMs);
    best.saveMs = std::min(best.saveMs, run.saveMs);
    best.ok = best.ok && run.ok;
  }
  return best;
}

void PrintHeader() {
  std::printf("%-44s %9s %8s %10s %10s %10s %12s\n", "page", "KB", "elements", "open ms", "save ms", "job ms",
              "job/(o+s)");
}

void PrintRow(const std::string& name, size_t bytes, const Figures& figures) {
  const double baseline = figures.openMs + figures.saveMs;
  std::printf("%-44s %9.1f %8d %10.2f %10.2f %10.2f %12.2f%s\n", name.c_str(), double(bytes) / 1024.0,
              int(figures.elements), figures.openMs, figures.saveMs, figures.jobMs,
              baseline > 0 ? figures.jobMs / baseline : 0.0, figures.ok ? "" : "  (failed)");
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  size_t maxKb = 1600;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::strcmp(argv[k], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[k + 1]));
    if (std::strcmp(argv[k], "--max-kb") == 0) maxKb = size_t(std::max(1, std::atoi(argv[k + 1])));
  }
  if (FAILED(CoInitialize(nullptr))) {
    std::fprintf(stderr, "structured_job_bench: cannot enter an apartment\n");
    return 1;
  }
  int status = 0;
  {
    engines::FormatRunClassRegistration formatRuns;
    ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>();
    if (!formatRuns.Registered() || !engine) {
      std::fprintf(stderr, "structured_job_bench: cannot register the run objects or make the engine\n");
      status = 1;
    } else {
      std::printf("Structured job (pseudo engine) against opening and saving the page (fastest of %d runs)\n\n",
                  repeat);
      std::printf("The corpus's three largest pages\n");
      PrintHeader();
      for (const bench::CorpusPage& page : bench::LargestCorpusPages(3)) {
        const std::string path = bench::CorpusPath(page);
        std::string bytes;
        if (!bench::ReadFile(path, bytes)) {
          std::printf("%-44s cannot be read\n", page.path.c_str());
          continue;
        }
        PrintRow(page.path, bytes.size(), Measure(bytes, path, engine.Get(), repeat));
      }
      std::printf("\nGenerated pages of growing size\n");
      PrintHeader();
      for (size_t kb = 50; kb <= maxKb; kb *= 2) {
        const std::string bytes = bench::GeneratedPage(kb * 1024);
        PrintRow("generated " + std::to_string(kb) + " KB", bytes.size(),
                 Measure(bytes, "generated.html", engine.Get(), repeat));
      }
    }
  }
  CoUninitialize();
  return status;
}
