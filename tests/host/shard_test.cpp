// orvhtml translate --shard K/N and orvhtml plan: the parts of a site, run at once or apart, write
// exactly what one run writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/host/orvhtml_fixture.h"

namespace {

namespace fs = std::filesystem;
using orvtest::FilesUnder;
using orvtest::ProgramResult;
using orvtest::ReadFile;
using orvtest::WriteFile;

// The site's arithmetic leans on this number: it gives eight page folders, six framing pages and
// three shared frame files. The test that parses "48 of 48 pages" spells the number out, so a
// change here must be made there too.
constexpr int kPages = 48;

// Each test lays out its sources under "site" first, then runs the program on them through Shard,
// Plan or Run. Contents turns an output folder into a map, so that two runs are compared by plain
// equality of names and bytes.
class Shards : public orvtest::Orvhtml {
 protected:
  // Pages of many sizes in nested folders, each folder with a stylesheet; pairs of pages in
  // different folders frame one file that is no page (so only one part may translate it), and
  // a link is made again beside the outputs.
  void WriteSite() {
    // A fixed start and unsigned arithmetic, which wraps by definition, give the same site on each
    // run, so the plan and the outputs can be compared between runs.
    unsigned seed = 7;
    for (int i = 0; i < kPages; ++i) {
      const std::string folder = "site/" + std::string(1, static_cast<char>('a' + i % 4)) + (i % 3 ? "/deep" : "");
      std::string body;
      seed = seed * 1103515245u + 12345u;
      // Takes the higher bits of the seed and gives 1 to 30 paragraphs. For page 0 the seed
      // becomes 3429651764, shifted it is 52332, the remainder by 30 is 12, so the page gets 13
      // paragraphs.
      const int paragraphs = 1 + static_cast<int>((seed >> 16) % 30);
      for (int p = 0; p < paragraphs; ++p) body += "<p>Page " + std::to_string(i) + " says <b>hello</b> world</p>";
      const std::string up = i % 3 ? "../../" : "../";
      // Pages 0, 8, 16, 24, 32 and 40 get a frame, and i / 16 sends them to files 0, 0, 1, 1, 2,
      // 2: two pages for each frame file.
      if (i % 8 == 0) body += "<iframe src='" + up + "frag/part" + std::to_string(i / 16) + ".inc'></iframe>";
      WriteFile(Path(folder + "/page" + std::to_string(i) + ".html"),
                "<html><head><link rel='stylesheet' href='s.css'></head><body>" + body + "</body></html>");
      WriteFile(Path(folder + "/s.css"), "p { margin: " + std::to_string(i % 5) + "px }\n");
    }
    for (int f = 0; f < 3; ++f) WriteFile(Path("site/frag/part" + std::to_string(f) + ".inc"), "<p>Shared part</p>");
    // The target is relative to the link's own folder, so it leads to site/a/s.css.
    fs::create_symlink("a/s.css", Path("site/main.css"));
  }
  ProgramResult Shard(const std::string& out, int k, int n, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"translate",   "site",
                                          "--out-dir",   out,
                                          "--no-memory", "--progress=plain",
                                          "--shard",     std::to_string(k) + "/" + std::to_string(n)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Run(arguments);
  }
  // Every file and link under `folder` with what it holds (a link: where it leads).
  std::map<std::string, std::string> Contents(const fs::path& folder) const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().lexically_relative(folder).string();
      // Links are tested first because is_regular_file follows them: main.css would otherwise be
      // recorded as a file with the stylesheet's bytes, and a copy in place of a link would go
      // unnoticed.
      if (entry.is_symlink()) {
        contents[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file() && name != ".orvhtml-output") {
        contents[name] = ReadFile(entry.path());
      }
    }
    return contents;
  }
  std::vector<nlohmann::json> Plan(int n, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"plan", "site", "--shards", std::to_string(n)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ProgramResult result = Run(arguments);
    // EXPECT rather than ASSERT, as ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<nlohmann::json> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
};

TEST_F(Shards, PartsRunAtOnceOrApartWriteExactlyWhatOneRunWrites) {
  WriteSite();
  ProgramResult whole = Run({"translate", "site", "--out-dir", "whole", "--no-memory", "--jobs", "2", "--quiet"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::map<std::string, std::string> expected = Contents(Path("whole"));
  // 48 pages, 8 stylesheets (folders a to d, each with and without deep), 3 frame files and 1
  // link: 60 entries. This guards the later comparisons against a reference run that is itself
  // incomplete.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kPages + 8 + 3 + 1));

  // The README's line: four parts at once into one folder, each with a registry file of its own.
  const std::string line =
      "parallel -j4 --halt now,fail=1 \"$ORVHTML\" translate site --out-dir together --no-memory "
      "--registry reg-{}.db --progress=plain --shard {}/4 ::: 1 2 3 4";
  // Each wait -n collects the status of one background job, so four of them see every part. A bare
  // wait would return 0 even when a part had failed.
  const std::string fallback =
      "for k in 1 2 3 4; do \"$ORVHTML\" translate site --out-dir together --no-memory --registry reg-$k.db "
      "--progress=plain --shard $k/4 & done; fail=0; for k in 1 2 3 4; do wait -n || fail=1; done; exit $fail";
  const bool haveParallel = RunShell("command -v parallel").status == 0;
  ProgramResult together = RunShell(haveParallel ? line : fallback);
  ASSERT_EQ(together.status, 0) << together.err;
  EXPECT_EQ(Contents(Path("together")), expected);
  long translated = 0;
  for (int k = 1; k <= 4; ++k) {
    const std::string said = "part " + std::to_string(k) + "/4 of the site: ";
    const size_t at = together.err.find(said);
    ASSERT_NE(at, std::string::npos) << together.err;
    // stol stops at the first character that is no digit, so "48 of 48 pages" gives 48, the part's
    // own count.
    translated += std::stol(together.err.substr(at + said.size()));
  }
  EXPECT_EQ(translated, kPages);

  // Apart, as on machines of their own: every file is written by one part only.
  std::map<std::string, std::string> gathered;
  for (int k = 1; k <= 4; ++k) {
    const std::string out = "apart" + std::to_string(k);
    ProgramResult part = Shard(out, k, 4, {"--quiet"});
    ASSERT_EQ(part.status, 0) << part.err;
    for (auto& [name, bytes] : Contents(Path(out))) {
      // emplace refuses a name already gathered, so a stylesheet, frame or link written by two
      // parts fails here even when the bytes are equal.
      EXPECT_TRUE(gathered.emplace(name, bytes).second) << name << " written by two parts";
    }
  }
  EXPECT_EQ(gathered, expected);

  // One part of one is the whole site, and says so.
  ProgramResult all = Shard("all", 1, 1);
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.err.find("part 1/1 of the site: 48 of 48 pages"), std::string::npos) << all.err;
  EXPECT_EQ(Contents(Path("all")), expected);
}

TEST_F(Shards, ThePlanShowsThePartsTranslateTakesBalancedAndTheSameEachTime) {
  WriteSite();
  const std::vector<nlohmann::json> plan = Plan(3);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(Plan(3), plan);
  std::set<std::string> pages;
  // least starts at the largest value and most at zero, so the first part replaces both.
  std::uintmax_t least = UINTMAX_MAX, most = 0, biggestPage = 0;
  for (size_t p = 0; p < plan.size(); ++p) {
    EXPECT_EQ(plan[p]["shard"], p + 1);
    EXPECT_EQ(plan[p]["of"], 3);
    EXPECT_GT(plan[p]["words"].get<long>(), 0);
    EXPECT_EQ(plan[p]["pages"], plan[p]["names"].size());
    for (const auto& name : plan[p]["names"]) {
      EXPECT_TRUE(pages.insert(name.get<std::string>()).second) << name << " in two parts";
      biggestPage = std::max<std::uintmax_t>(biggestPage, fs::file_size(Path("site") / name.get<std::string>()));
    }
    least = std::min(least, plan[p]["bytes"].get<std::uintmax_t>());
    most = std::max(most, plan[p]["bytes"].get<std::uintmax_t>());
  }
  EXPECT_EQ(pages.size(), static_cast<size_t>(kPages));
  // A page goes whole to one part, so sizes cannot be evened out more finely than a page; the
  // allowed gap therefore follows the biggest one.
  EXPECT_LE(most - least, biggestPage + 64) << "the parts are not balanced";
  int frames = 0;
  for (const auto& part : plan) frames += part["frames"].get<int>();
  // Six pages hold a frame but only three files are framed, so a file counted once per page or
  // once per part would raise this sum.
  EXPECT_EQ(frames, 3);

  // The second part translates the pages the plan gives it, and a part with no page is no error.
  ProgramResult second = Shard("out", 2, 3);
  ASSERT_EQ(second.status, 0) << second.err;
  // plan[1] is shard 2, as the shards count from 1 here. Together with the equal count below, this
  // shows that the part wrote its own pages and no others.
  for (const auto& name : plan[1]["names"]) EXPECT_TRUE(fs::exists(Path("out") / name.get<std::string>())) << name;
  std::vector<std::string> written;
  for (const std::string& file : FilesUnder(Path("out"))) {
    // Frame files end in .inc and are not among the plan's names, so only .html files are counted.
    if (file.ends_with(".html")) written.push_back(file);
  }
  EXPECT_EQ(written.size(), plan[1]["names"].size());
  const std::vector<nlohmann::json> many = Plan(kPages + 2, {"--shard-base", "0"});
  ASSERT_EQ(many.size(), static_cast<size_t>(kPages + 2));
  EXPECT_EQ(many.front()["shard"], 0);
  EXPECT_EQ(many.back()["pages"], 0);
  // Counted from 0, the 50 parts run from 0 to 49, so this is the last one, which the plan shows
  // without pages.
  ProgramResult empty = Shard("none", kPages + 1, kPages + 2, {"--shard-base", "0"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.err.find("0 of " + std::to_string(kPages) + " pages"), std::string::npos) << empty.err;
}

TEST_F(Shards, AWrongPartIsAUsageErrorThatSaysHowToCount) {
  WriteFile(Path("site/index.html"), "<p>Hello</p>");
  // 0/4 is wrong only when counting from 1, and 4/4 only when counting from 0, so each message
  // names the other base. 5/4 is wrong in both and gets the plain range.
  const struct {
    std::vector<std::string> arguments;
    const char* said;
  } cases[] = {
      {{"--shard", "0/4"}, "needs --shard-base 0"}, {{"--shard", "4/4", "--shard-base", "0"}, "needs --shard-base 1"},
      {{"--shard", "5/4"}, "K from 1 to N"},        {{"--shard", "1/0"}, "not \"1/0\""},
      {{"--shard", "two/4"}, "not \"two/4\""},      {{"--shard", "1/4", "--shard-base", "2"}, "--shard-base"},
      {{"--shard-base", "0"}, "goes with --shard"},
  };
  for (const auto& [more, said] : cases) {
    std::vector<std::string> arguments = {"translate", "site", "--out-dir", "out"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ProgramResult result = Run(arguments);
    // The failure text reads more[1], so every case needs at least two arguments.
    EXPECT_EQ(result.status, 2) << more[0] << " " << more[1];
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
  }
  ProgramResult toFile = Run({"translate", "site/index.html", "-o", "x.html", "--shard", "1/2"});
  EXPECT_EQ(toFile.status, 2);
  EXPECT_NE(toFile.err.find("give --out-dir DIR or --in-place"), std::string::npos) << toFile.err;
  // Checked after all the cases that name this folder: a usage error must come before anything is
  // created.
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(Run({"plan", "site"}).status, 2);
}

}  // namespace
