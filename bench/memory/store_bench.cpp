// Reads and writes per second of the translation memory's stores under several processes at
// once, as the workers of shards on several machines use one memory: each writer keeps a page's
// answers and uses at a time (one Flush per page), then each looks up texts all writers kept.
//
//   memory_store_bench [--writers N] [--pages N] [--texts N] LOCATION...
//
// LOCATION is a memory file or a postgresql:// address; each is cleared first. Prints one line
// per store, side by side.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engines/translation_memory.h"
#include "platform/bstr.h"

namespace {

using Clock = std::chrono::steady_clock;

engines::MemoryKey Key(int writer, int page, int text) {
  // A text of a sentence's length; every tenth is one all writers share (a site's navigation).
  const std::string words = text % 10 == 0 ? "Shared navigation text number " + std::to_string(text)
                                           : "Writer " + std::to_string(writer) + " page " + std::to_string(page) +
                                                 " text " + std::to_string(text) + " of the manual says this";
  return {"pseudo", false, Utf8ToUtf16(words), {}};
}

bool Write(const std::string& location, int writer, int pages, int texts) {
  std::string error;
  auto memory = engines::TranslationMemory::Open(location, error);
  if (!memory) return false;
  for (int page = 0; page < pages; ++page) {
    engines::MemoryPageUses uses;
    uses.page = std::to_string(writer) + "/" + std::to_string(page) + ".html";
    uses.engine = "pseudo";
    for (int text = 0; text < texts; ++text) {
      const engines::MemoryKey key = Key(writer, page, text);
      if (memory->Find(key)) continue;
      std::u16string answer = key.text;
      answer.push_back(u'.');
      memory->Remember(key, {answer, {}});
      uses.uses.push_back({key, {uses.page, text, std::to_string(text), {}}});
    }
    memory->RecordPage(std::move(uses));
    if (!memory->Flush(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
  }
  return true;
}

bool Read(const std::string& location, int writers, int writer, int pages, int texts) {
  std::string error;
  auto memory = engines::TranslationMemory::Open(location, error);
  if (!memory) return false;
  for (int page = 0; page < pages; ++page) {
    for (int text = 0; text < texts; ++text) {
      if (!memory->Find(Key((writer + page) % writers, page, text))) return false;
    }
  }
  return true;
}

// Runs `work` in `count` processes at once; the seconds they took, or a negative number.
template <typename Work>
double AtOnce(int count, Work work) {
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (int k = 0; k < count; ++k) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work(k) ? 0 : 1);
    children.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int writers = 4, pages = 100, texts = 50;
  std::vector<std::string> locations;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (k + 1 < argc && argument == "--writers")
      writers = std::atoi(argv[++k]);
    else if (k + 1 < argc && argument == "--pages")
      pages = std::atoi(argv[++k]);
    else if (k + 1 < argc && argument == "--texts")
      texts = std::atoi(argv[++k]);
    else
      locations.push_back(argument);
  }
  if (locations.empty() || writers < 1 || pages < 1 || texts < 1) {
    std::fprintf(stderr, "usage: memory_store_bench [--writers N] [--pages N] [--texts N] LOCATION...\n");
    return 2;
  }
  std::printf("%d writers at once, each %d pages of %d texts (one in ten shared), one flush a page\n", writers, pages,
              texts);
  std::printf("%-52s %8s %9s %10s %11s %9s %10s\n", "store", "entries", "write s", "entries/s", "pages/s", "find s",
              "finds/s");
  for (const std::string& location : locations) {
    std::string error;
    auto memory = engines::TranslationMemory::Open(location, error);
    if (!memory || !memory->Clear(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const std::string shown = memory->Path();
    memory.reset();
    const double writing = AtOnce(writers, [&](int k) { return Write(location, k, pages, texts); });
    const double reading = AtOnce(writers, [&](int k) { return Read(location, writers, k, pages, texts); });
    memory = engines::TranslationMemory::Open(location, error);
    engines::MemoryStats stats;
    if (writing < 0 || reading < 0 || !memory || !memory->Stats(stats, error)) {
      std::fprintf(stderr, "%s: a writer or reader failed %s\n", shown.c_str(), error.c_str());
      return 1;
    }
    const double finds = static_cast<double>(writers) * pages * texts;
    std::printf("%-52s %8lld %9.2f %10.0f %11.0f %9.2f %10.0f\n", shown.c_str(), static_cast<long long>(stats.entries),
                writing, static_cast<double>(stats.entries) / writing, writers * pages / writing, reading,
                finds / reading);
  }
  return 0;
}
