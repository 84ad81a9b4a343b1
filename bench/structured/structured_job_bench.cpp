// The structured and the quick job (pseudo engine) against the time to open and save the same
// page, in one run:
//  - the corpus's six largest pages, both modes;
//  - generated document pages of growing size (structured);
//  - three page shapes that stress one block, at four sizes each, with the exponent of the
//    job's time fitted over the sizes: one <p> holding N <b>, N <br> in one <p>, N nested DIVs
//    (text at the bottom only, and a word at every level);
//  - how soon a stop request, posted from another thread while one big block is translated, is
//    acted on (the time from posting to the first pump that takes it, and to the job's end).
//
//   structured_job_bench [--repeat N] [--max-kb K] [--bold N1,N2,N3,N4] [--breaks ...]
//                        [--nested ...] [--nested-words ...] [--stop N1,N2,...] [--skip-corpus] [--skip-generated]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/structured/bench_pages.h"
#include "engines/pseudo_engine.h"
#include "engines/run_list.h"
#include "html/page_io.h"
#include "jobs/frame_job.h"
#include "platform/com_runtime.h"
#include "platform/user.h"

namespace {

using bench::Clock;
using bench::Milliseconds;

enum class Mode { Structured, Quick };

// The figures of one run. They start at zero with ok false, so a run that returns early keeps 0
// for the stages it did not reach.
struct Figures {
  double openMs = 0;
  double jobMs = 0;
  double saveMs = 0;
  LONG elements = 0;
  size_t savedBytes = 0;
  bool ok = false;
};

// Runs the job of `mode` on the opened page; `beforeJob` may prepare the state (the stop bench).
Figures MeasureOnce(const std::string& bytes, const std::string& location, ITranslationEngine* engine, Mode mode,
                    const std::function<void(ComponentState&)>& beforeJob = {}) {
  Figures figures;
  const Clock::time_point opening = Clock::now();
  html::OpenResult opened = html::OpenPageBytes(bytes, location);
  figures.openMs = Milliseconds(Clock::now() - opening);
  if (!opened.ok || !opened.page.top) return figures;

  // The state belongs to this run alone: a stop request set in it ends with the run and cannot
  // reach the next job.
  ComponentState state;
  state.engine = ComPtr<ITranslationEngine>(engine);
  // The job gets the document just opened from the bytes, so no run starts from a page that an
  // earlier run has worked on.
  state.outDocument = opened.page.top;
  state.quickMode = mode == Mode::Quick;
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(opened.page.top->get_all(all.Out())) || !all) return figures;
  all->get_length(&figures.elements);
  // Called before the job's clock starts, so what the hook costs stays out of jobMs.
  if (beforeJob) beforeJob(state);

  const Clock::time_point translating = Clock::now();
  RunChosenMode(state, all.Get());
  figures.jobMs = Milliseconds(Clock::now() - translating);

  // Saving is timed after the job, so the figure is for the page as the job left it, serialized to
  // memory with no file written.
  const Clock::time_point saving = Clock::now();
  const std::string saved = html::SerializeDocument(opened.page.top.Get());
  figures.saveMs = Milliseconds(Clock::now() - saving);
  figures.savedBytes = saved.size();
  figures.ok = !saved.empty();
  return figures;
}

// The fastest of `repeat` runs for each figure (the least disturbed by the shared machine).
Figures Measure(const std::string& bytes, const std::string& location, ITranslationEngine* engine, Mode mode,
                int repeat) {
  Figures best;
  for (int k = 0; k < repeat; ++k) {
    Figures run = MeasureOnce(bytes, location, engine, mode);
    if (k == 0) {
      // The first run is taken whole, so the element count and saved size are its own; later runs
      // only lower the times.
      best = run;
      continue;
    }
    // Each time is lowered by itself: runs of 10/50/8 and 12/45/9 ms (open/job/save) give 10/45/8,
    // a mix that neither run had.
    best.openMs = std::min(best.openMs, run.openMs);
    best.jobMs = std::min(best.jobMs, run.jobMs);
    best.saveMs = std::min(best.saveMs, run.saveMs);
    // One failed run marks the whole row. It has to, since a run that stopped before its job
    // leaves 0 ms, which wins the minimum above.
    best.ok = best.ok && run.ok;
  }
  return best;
}

// The job's time as a multiple of opening plus saving: 20 ms open, 10 ms save and a 90 ms job give
// 3.0. A baseline of zero gives 0 instead of a division by zero.
double Ratio(const Figures& figures) {
  const double baseline = figures.openMs + figures.saveMs;
  return baseline > 0 ? figures.jobMs / baseline : 0.0;
}

// The column widths repeat those in PrintRow and in MeasureShape's own header; change them
// together or the columns no longer line up.
void PrintHeader() {
  std::printf("%-44s %9s %8s %10s %10s %10s %10s\n", "page", "KB", "elements", "open ms", "save ms", "job ms",
              "job/(o+s)");
}

void PrintRow(const std::string& name, size_t bytes, const Figures& figures) {
  std::printf("%-44s %9.1f %8d %10.2f %10.2f %10.2f %10.2f%s\n", name.c_str(), double(bytes) / 1024.0,
              int(figures.elements), figures.openMs, figures.saveMs, figures.jobMs, Ratio(figures),
              figures.ok ? "" : "  (failed)");
}

// ---------------------------------------------------------------------------------------------
// Page shapes

std::string Wrap(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=utf-8><title>Shape</title></head><body>\n" + body +
         "\n</body></html>\n";
}

// For n = 2 the paragraph reads "word0 and text word1 and text end.", with only the numbered words
// bold, so bold and plain runs alternate inside a single block.
std::string BoldInOneParagraph(int n) {
  std::string body = "<p>";
  for (int k = 0; k < n; ++k) body += "<b>word" + std::to_string(k) + "</b> and text ";
  return Wrap(body + "end.</p>");
}

std::string BreaksInOneParagraph(int n) {
  std::string body = "<p>";
  for (int k = 0; k < n; ++k) body += "line " + std::to_string(k) + "<br>";
  return Wrap(body + "end.</p>");
}

// Each level adds 11 bytes of tags and no text, so growing n deepens the tree while the text to
// translate stays the same.
std::string NestedDivs(int n) {
  std::string body;
  for (int k = 0; k < n; ++k) body += "<div>";
  body += "The text at the bottom.";
  for (int k = 0; k < n; ++k) body += "</div>";
  return Wrap(body);
}

// Every level's text is part of every enclosing DIV's text, which the element table and the
// grouping locate row by row: the text they read grows with N^2 whatever the ranges cost.
std::string NestedDivsWithWords(int n) {
  // With n = 3 the outermost DIV's text covers three levels, the next two and the innermost one: 6
  // in all, or n(n+1)/2. Doubling n therefore makes that sum about four times as large.
  std::string body;
  for (int k = 0; k < n; ++k) body += "<div>level " + std::to_string(k) + " ";
  for (int k = 0; k < n; ++k) body += "</div>";
  return Wrap(body);
}

// A page shape: `make` builds the page for one value of N, and `sizes` lists the values to
// measure. An empty list leaves the shape out.
struct Shape {
  const char* name;
  std::string (*make)(int);
  std::vector<int> sizes;
};

// Least-squares slope of log(time) over log(size).
double FittedExponent(const std::vector<int>& sizes, const std::vector<double>& times) {
  // If time grows as N^e, log(time) is a straight line over log(N) with slope e. For sizes that
  // double, times of 10, 20, 40 and 80 ms give 1.0, while 10, 40, 160 and 640 ms give 2.0.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (size_t k = 0; k < sizes.size(); ++k) {
    // Zero has no logarithm, so such a point is left out of the sums and of n alike.
    if (times[k] <= 0) continue;
    const double x = std::log(double(sizes[k]));
    const double y = std::log(times[k]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    ++n;
  }
  // The denominator is zero when the points share one size, as with a single size given; no slope
  // exists then and 0.0 is returned.
  const double denominator = n * sxx - sx * sx;
  return n >= 2 && denominator != 0 ? (n * sxy - sx * sy) / denominator : 0.0;
}

void MeasureShape(const Shape& shape, ITranslationEngine* engine, int repeat) {
  std::printf("\n%s (structured)\n", shape.name);
  std::printf("%-44s %9s %8s %10s %10s %10s %10s\n", "N", "KB", "elements", "open ms", "save ms", "job ms",
              "job/(o+s)");
  std::vector<double> times;
  for (int n : shape.sizes) {
    const std::string bytes = shape.make(n);
    const Figures figures = Measure(bytes, "shape.html", engine, Mode::Structured, repeat);
    PrintRow(std::to_string(n), bytes.size(), figures);
    std::fflush(stdout);
    // One time is added for every size, failed or not, because FittedExponent pairs the two lists
    // by index.
    times.push_back(figures.jobMs);
  }
  std::printf("fitted exponent of the job's time over N: %.2f   (target <= 1.1)\n", FittedExponent(shape.sizes, times));
}

// ---------------------------------------------------------------------------------------------
// Stop latency

constexpr UINT kStopMessage = WM_APP + 16;

// What one stop measurement shares between threads: the posting thread writes `posted`, and the
// window procedure writes the other times and flags. `state` points at a local of MeasureOnce, so
// it is valid only during that run.
struct StopProbe {
  ComponentState* state = nullptr;
  Clock::time_point posted;
  Clock::time_point taken;
  bool wasTaken = false;
};
// The window procedure finds the current probe through this pointer. While it is null, a stop
// message falls through to DefWindowProcA and stops nothing.
StopProbe* activeProbe = nullptr;

// Runs on the thread that created the window, which is also the one running the job, and only when
// that thread pumps its messages. The time until it runs is thus the latency being measured.
LRESULT StopWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStopMessage && activeProbe) {
    // What StopTranslate does: the job's loops test the flag.
    activeProbe->state->stopRequested = true;
    activeProbe->taken = Clock::now();
    activeProbe->wasTaken = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void MeasureStop(const std::vector<int>& sizes, ITranslationEngine* engine) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = StopWindowProcedure;
  windowClass.lpszClassName = "OrvStopBenchWindow";
  RegisterClassA(&windowClass);
  // A message-only window: it is never shown and serves just as an address for the posted stop.
  HWND window =
      CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) {
    std::printf("\nstop latency: cannot create a window\n");
    return;
  }
  std::printf("\nA stop posted from another thread during one big block (one <p> holding N <b>)\n");
  std::printf("%-10s %12s %14s %14s %12s   (target: taken within 200 ms)\n", "N", "posted at ms", "post->pump ms",
              "post->end ms", "full job ms");
  for (int n : sizes) {
    const std::string bytes = BoldInOneParagraph(n);
    // The job without a stop, to post the stop half way through phase 3.
    const Figures whole = MeasureOnce(bytes, "shape.html", engine, Mode::Structured);
    // A full job of 300 ms gets its stop at 150 ms; for very short jobs the post waits at least 1
    // ms.
    const double postAtMs = std::max(1.0, whole.jobMs / 2);
    StopProbe probe;
    Clock::time_point jobStart;
    std::thread poster;
    // The hook runs on this thread just before the job. It sets jobStart before starting the
    // poster, so the new thread reads a finished value.
    const Figures stopped = MeasureOnce(bytes, "shape.html", engine, Mode::Structured, [&](ComponentState& state) {
      probe.state = &state;
      activeProbe = &probe;
      jobStart = Clock::now();
      poster = std::thread([&probe, window, postAtMs, &jobStart] {
        // The wait is to a fixed moment, not for a duration, so the time the thread takes to start
        // does not delay the post.
        std::this_thread::sleep_until(jobStart + std::chrono::microseconds(int64_t(postAtMs * 1000)));
        probe.posted = Clock::now();
        // Posting only queues the message and returns; the job takes it at its next pump.
        PostMessageA(window, kStopMessage, 0, 0);
      });
    });
    // The thread holds references to probe and jobStart, and `posted` is read below, so it must
    // have finished first.
    poster.join();
    activeProbe = nullptr;
    // The end is worked out from the job's own time, since MeasureOnce returns only after the page
    // has been saved as well.
    const Clock::time_point jobEnd = jobStart + std::chrono::microseconds(int64_t(stopped.jobMs * 1000));
    if (!probe.wasTaken) {
      std::printf("%-10d %12.1f %14s %14s %12.1f   (the job ended before the stop was taken)\n", n, postAtMs, "-", "-",
                  whole.jobMs);
      continue;
    }
    std::printf("%-10d %12.1f %14.1f %14.1f %12.1f\n", n, postAtMs, Milliseconds(probe.taken - probe.posted),
                Milliseconds(jobEnd - probe.posted), whole.jobMs);
    std::fflush(stdout);
  }
  // The window goes first: a class cannot be unregistered while a window of it exists.
  DestroyWindow(window);
  UnregisterClassA(windowClass.lpszClassName, nullptr);
}

// Reads a comma-separated list and drops items that are not positive numbers: "100,x,0,200" gives
// 100 and 200.
std::vector<int> ParseSizes(const char* text) {
  std::vector<int> sizes;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (int n = std::atoi(item.c_str()); n > 0) sizes.push_back(n);
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  size_t maxKb = 800;
  bool corpus = true;
  bool generated = true;
  // The options below reach these shapes by index, so the order here must match them.
  std::vector<Shape> shapes = {
      {"one <p> holding N <b>", BoldInOneParagraph, {6250, 12500, 25000, 50000}},
      {"N <br> in one <p>", BreaksInOneParagraph, {12500, 25000, 50000, 100000}},
      {"N nested DIVs", NestedDivs, {600, 1200, 2400, 4800}},
      {"N nested DIVs, a word in each", NestedDivsWithWords, {300, 600, 1200, 2400}},
  };
  std::vector<int> stopSizes = {1600, 6250, 50000};
  for (int k = 1; k < argc; ++k) {
    const bool hasValue = k + 1 < argc;
    if (std::strcmp(argv[k], "--skip-corpus") == 0)
      corpus = false;
    else if (std::strcmp(argv[k], "--skip-generated") == 0)
      generated = false;
    else if (hasValue && std::strcmp(argv[k], "--repeat") == 0)
      repeat = std::max(1, std::atoi(argv[++k]));
    else if (hasValue && std::strcmp(argv[k], "--max-kb") == 0)
      maxKb = size_t(std::max(1, std::atoi(argv[++k])));
    else if (hasValue && std::strcmp(argv[k], "--bold") == 0)
      shapes[0].sizes = ParseSizes(argv[++k]);
    else if (hasValue && std::strcmp(argv[k], "--breaks") == 0)
      shapes[1].sizes = ParseSizes(argv[++k]);
    else if (hasValue && std::strcmp(argv[k], "--nested") == 0)
      shapes[2].sizes = ParseSizes(argv[++k]);
    else if (hasValue && std::strcmp(argv[k], "--nested-words") == 0)
      shapes[3].sizes = ParseSizes(argv[++k]);
    else if (hasValue && std::strcmp(argv[k], "--stop") == 0)
      stopSizes = ParseSizes(argv[++k]);
  }
  if (FAILED(CoInitialize(nullptr))) {
    std::fprintf(stderr, "structured_job_bench: cannot enter an apartment\n");
    return 1;
  }
  int status = 0;
  {
    // The registration and the engine live in this inner block so that both are destroyed before
    // CoUninitialize; the engine, declared last, goes first.
    engines::FormatRunClassRegistration formatRuns;
    ComPtr<engines::PseudoEngine> engine = engines::MakeEngine<engines::PseudoEngine>();
    if (!formatRuns.Registered() || !engine) {
      std::fprintf(stderr, "structured_job_bench: cannot register the run objects or make the engine\n");
      // Sets the status instead of returning, so that CoUninitialize still runs.
      status = 1;
    } else {
      std::printf("Jobs (pseudo engine) against opening and saving the page (fastest of %d runs)\n", repeat);
      if (corpus) {
        for (Mode mode : {Mode::Structured, Mode::Quick}) {
          std::printf("\nThe corpus's six largest pages, %s job (target job/(o+s) <= %s)\n",
                      mode == Mode::Structured ? "structured" : "quick", mode == Mode::Structured ? "5" : "2");
          PrintHeader();
          for (const bench::CorpusPage& page : bench::LargestCorpusPages(6)) {
            const std::string path = bench::CorpusPath(page);
            std::string bytes;
            if (!bench::ReadFile(path, bytes)) {
              std::printf("%-44s cannot be read\n", page.path.c_str());
              continue;
            }
            PrintRow(page.path, bytes.size(), Measure(bytes, path, engine.Get(), mode, repeat));
            std::fflush(stdout);
          }
        }
      }
      if (generated) {
        std::printf("\nGenerated pages of growing size (structured)\n");
        PrintHeader();
        // Sizes double from 50 KB: the default limit of 800 gives 50, 100, 200, 400 and 800, a
        // limit of 1000 gives the same five, and one below 50 gives none.
        for (size_t kb = 50; kb <= maxKb; kb *= 2) {
          const std::string bytes = bench::GeneratedPage(kb * 1024);
          PrintRow("generated " + std::to_string(kb) + " KB", bytes.size(),
                   Measure(bytes, "generated.html", engine.Get(), Mode::Structured, repeat));
          std::fflush(stdout);
        }
      }
      for (const Shape& shape : shapes) {
        if (!shape.sizes.empty()) MeasureShape(shape, engine.Get(), repeat);
      }
      if (!stopSizes.empty()) MeasureStop(stopSizes, engine.Get());
    }
  }
  CoUninitialize();
  // Nonzero only when the setup failed; a page that failed shows in its row and does not change
  // the status.
  return status;
}
