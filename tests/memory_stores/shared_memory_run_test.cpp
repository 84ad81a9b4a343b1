// Shards of a site run at once on one translation memory in PostgreSQL: they write exactly what
// one run writes, each page once, and a text one shard answered first goes to no engine again;
// a server that restarts under a run loses no page and no entry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/host/orvhtml_fixture.h"
#include "tests/memory_stores/postgres_for_tests.h"

namespace {

namespace fs = std::filesystem;
using orvtest::ProgramResult;
using orvtest::ReadFile;
using orvtest::WriteFile;

// Every page has the site's navigation and footer (texts all shards need) and texts of its own.
void WriteSite(const fs::path& site, int pages) {
  for (int i = 0; i < pages; ++i) {
    std::string body = "<ul><li><a href='/'>Home</a></li><li>Next page</li><li>Previous page</li></ul>";
    for (int p = 0; p <= i % 5; ++p) {
      body +=
          "<p>Page " + std::to_string(i) + " paragraph " + std::to_string(p) + " says <b>hello</b> to the world.</p>";
    }
    body += "<footer>Copyright notice for the whole manual</footer>";
    WriteFile(site / ("part" + std::to_string(i % 5)) / ("page" + std::to_string(i) + ".html"),
              "<html><head><title>Page " + std::to_string(i) + "</title></head><body>" + body + "</body></html>");
  }
}

std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_regular_file() && name != ".orvhtml-output") contents[name] = ReadFile(entry.path());
  }
  return contents;
}

// The numbers that stand just before `words` in `text`, in order ("12 texts sent ...").
std::vector<long> NumbersBefore(const std::string& text, const std::string& words) {
  std::vector<long> numbers;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
    size_t begin = at;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    if (begin < at) numbers.push_back(std::stol(text.substr(begin, at - begin)));
  }
  return numbers;
}

long TextsSent(const ProgramResult& result) {
  std::vector<long> sent = NumbersBefore(result.err, " texts sent to the engine");
  for (long one : NumbersBefore(result.err, " text sent to the engine")) sent.push_back(one);
  return sent.size() == 1 ? sent[0] : -1;
}

// The pages a run says it translated ("[3/50] part1/page3.html: translated ...").
std::vector<std::string> PagesTranslated(const ProgramResult& result) {
  std::vector<std::string> pages;
  std::istringstream lines(result.err);
  for (std::string line; std::getline(lines, line);) {
    const size_t end = line.find(": translated");
    const size_t begin = line.find("] ");
    if (end != std::string::npos && begin != std::string::npos && begin < end)
      pages.push_back(line.substr(begin + 2, end - begin - 2));
  }
  return pages;
}

class SharedMemoryRun : public orvtest::Orvhtml {
 protected:
  ProgramResult Translate(const std::string& address, std::vector<std::string> arguments) {
    orvtest::ProgramRun run = orvtest::OrvhtmlRun(folder_.string(), arguments);
    run.environment.push_back("ORV_MEMORY_URL=" + address);
    return orvtest::RunProgram(run);
  }
  ProgramResult Shard(const std::string& address, const std::string& out, int k, int jobs = 2) {
    return Translate(address,
                     {"translate", "site", "--out-dir", out, "--shard", std::to_string(k) + "/4", "--jobs",
                      std::to_string(jobs), "--progress=plain", "--registry", "reg-" + std::to_string(k) + ".db"});
  }
  long Entries(const std::string& memory) {
    ProgramResult stats = Run({"memory", "stats", "--memory", memory});
    EXPECT_EQ(stats.status, 0) << stats.err;
    std::istringstream out(stats.out);
    std::string word;
    long entries = -1;
    while (out >> word)
      if (word == "entries" && out >> entries) break;
    return entries;
  }
};

TEST_F(SharedMemoryRun, FourShardsAtOnceWriteWhatOneRunWritesAndAskTheEngineOnlyForTextsNoShardAnswered) {
  std::string skipped;
  const std::string address = orvtest::FreshDatabase("four_shards", skipped);
  if (address.empty()) GTEST_SKIP() << "skipped: " << skipped;
  constexpr int kPages = 200;
  WriteSite(Path("site"), kPages);
  ProgramResult whole =
      Run({"translate", "site", "--out-dir", "whole", "--memory", "whole.db", "--jobs", "4", "--quiet"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const long entries = Entries("whole.db");
  ASSERT_GT(entries, kPages);

  // The first shard alone (one page at a time, so that it asks for each text once), then the
  // other three at once: they need every shared text, which the first one answered, and each
  // asks the engine only for texts of its own pages.
  ProgramResult first = Shard(address, "sharded", 1, 1);
  ASSERT_EQ(first.status, 0) << first.err;
  const long afterFirst = Entries(address);
  EXPECT_EQ(TextsSent(first), afterFirst);
  std::vector<ProgramResult> others(3);
  std::vector<std::thread> running;
  for (int k = 2; k <= 4; ++k) running.emplace_back([&, k] { others[k - 2] = Shard(address, "sharded", k); });
  for (std::thread& thread : running) thread.join();
  std::multiset<std::string> pages;
  for (const std::string& page : PagesTranslated(first)) pages.insert(page);
  long sentByOthers = 0;
  for (const ProgramResult& result : others) {
    ASSERT_EQ(result.status, 0) << result.err;
    sentByOthers += TextsSent(result);
    for (const std::string& page : PagesTranslated(result)) pages.insert(page);
  }
  EXPECT_EQ(pages.size(), static_cast<size_t>(kPages));
  EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()).size(), static_cast<size_t>(kPages));
  EXPECT_EQ(sentByOthers, entries - afterFirst);
  EXPECT_EQ(Entries(address), entries);
  EXPECT_EQ(Contents(Path("sharded")), Contents(Path("whole")));
  // The same entries and uses as the unsharded run's file: the exports are the same but for
  // their dates.
  auto exported = [&](const std::string& memory) {
    ProgramResult result = Run({"memory", "export", "-", "--memory", memory});
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.find("-Date: ") == std::string::npos) kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(exported(address), exported("whole.db"));

  // The README's GNU parallel line, four shards at once: the memory answers every text.
  if (RunShell("command -v parallel").status != 0) {
    std::cout << "the GNU parallel part is skipped: parallel is not installed\n";
    return;
  }
  ProgramResult again = RunShell("ORV_MEMORY_URL='" + address +
                                 "' parallel -j4 --halt now,fail=1 \"$ORVHTML\" translate site --out-dir again"
                                 " --registry reg-{}.db --shard {}/4 ::: 1 2 3 4");
  ASSERT_EQ(again.status, 0) << again.err;
  const std::vector<long> sent = NumbersBefore(again.err, " texts sent to the engine");
  EXPECT_EQ(sent, std::vector<long>(4, 0)) << again.err;
  EXPECT_EQ(Contents(Path("again")), Contents(Path("whole")));
  EXPECT_EQ(Entries(address), entries);
}

TEST_F(SharedMemoryRun, AServerRestartedInTheMiddleOfARunLosesNoPageAndNoEntry) {
  orvtest::OwnServer server(Path("server").string());
  if (server.Address().empty()) GTEST_SKIP() << "skipped: " << server.Skipped();
  constexpr int kPages = 40;
  WriteSite(Path("site"), kPages);
  ProgramResult whole =
      Run({"translate", "site", "--out-dir", "whole", "--memory", "whole.db", "--jobs", "2", "--quiet"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  orvtest::ProgramRun run = orvtest::OrvhtmlRun(
      folder_.string(), {"translate", "site", "--out-dir", "out", "--jobs", "2", "--progress=plain"});
  run.environment.push_back("ORV_MEMORY_URL=" + server.Address());
  run.watchFor = "[10/";
  bool restarted = false;
  run.onSeen = [&](pid_t) { restarted = server.Restart(); };
  ProgramResult result = orvtest::RunProgram(run);
  EXPECT_TRUE(restarted);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(PagesTranslated(result).size(), static_cast<size_t>(kPages)) << result.err;
  EXPECT_EQ(Contents(Path("out")), Contents(Path("whole")));
  EXPECT_EQ(Entries(server.Address()), Entries("whole.db")) << result.err;
}

}  // namespace
