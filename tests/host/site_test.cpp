// orvhtml translate on whole folders: the program run as a user runs it, on small sites.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "tests/host/run_program.h"
#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using orvtest::ProgramResult;
using orvtest::ProgramRun;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every entry under `folder` (files, and links as they are), relative, sorted.
std::vector<std::string> EntriesUnder(const fs::path& folder) {
  std::vector<std::string> entries;
  if (!fs::exists(folder)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory() || entry.is_symlink())
      entries.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The local targets of a page's quoted href and src attributes, without their query and fragment.
// (Found by hand rather than with <regex>, whose inlined code gcc 12 warns about under ASan.)
std::vector<std::string> LocalLinks(const std::string& page) {
  std::vector<std::string> links;
  for (const std::string_view name : {"href=", "src="}) {
    for (size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + 1)) {
      const size_t start = at + name.size();
      if (start >= page.size() || (page[start] != '"' && page[start] != '\'')) continue;
      const size_t end = page.find_first_of("\"'#?", start + 1);
      std::string target = page.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
      if (!target.empty() && target.find(':') == std::string::npos) links.push_back(target);
    }
  }
  return links;
}

// The number just before `at` in `text`, or -1 when there is none.
long NumberBefore(const std::string& text, size_t at) {
  size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  return start == at ? -1 : std::stol(text.substr(start, at - start));
}

class Site : public orvtest::InTemporaryFolder {
 protected:
  ProgramRun Prepared(const std::vector<std::string>& arguments) const {
    return orvtest::OrvhtmlRun(folder_.string(), arguments);
  }
  ProgramResult Run(std::vector<std::string> arguments) const { return orvtest::RunProgram(Prepared(arguments)); }
  fs::path Path(const std::string& name) const { return folder_ / name; }

  // A small site: nested folders, a stylesheet and an image, a frame shared by two pages (one
  // of them a frameset), a frame file that is not named as a page, and links to the stylesheet
  // from inside and from outside the folder.
  void WriteSite() {
    WriteFile(Path("site/index.html"),
              "<html><head><title>Home</title><link rel='stylesheet' href='css/site.css'></head><body>"
              "<p>Welcome <b>home</b></p><img src='img/logo.png' alt='Logo'><a href='docs/guide/intro.html'>Intro</a>"
              "<iframe src='shared/menu.html'></iframe></body></html>");
    WriteFile(Path("site/frames.html"),
              "<html><frameset cols='30%,70%'><frame src='shared/menu.html'><frame src='docs/part.inc'>"
              "</frameset></html>");
    WriteFile(Path("site/shared/menu.html"),
              "<html><body><p>Menu entry</p><a href='../index.html'>Up</a></body></html>");
    WriteFile(Path("site/docs/part.inc"), "<html><body><p>Included part</p></body></html>");
    WriteFile(
        Path("site/docs/guide/intro.html"),
        "<html><head><link rel='stylesheet' href='../../css/site.css'><link rel='stylesheet' href='../../style.css'>"
        "</head><body><p>First steps</p><img src='../../img/logo.png' alt='Logo'></body></html>");
    WriteFile(Path("site/css/site.css"), "body { color: black }\n");
    WriteFile(Path("site/img/logo.png"), std::string("\x89PNG\r\n\x1a\n", 8));
    WriteFile(Path("elsewhere/private.txt"), "not part of the site\n");
    fs::create_symlink("../elsewhere/private.txt", Path("site/private.txt"));
    fs::create_symlink("css/site.css", Path("site/style.css"));
  }
};

TEST_F(Site, TranslatesNestedFoldersIntoAWorkingCopy) {
  WriteSite();
  ProgramResult result = Run({"translate", "site", "--out-dir", "out", "--progress", "plain", "--jobs", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(EntriesUnder(Path("out")),
            (std::vector<std::string>{".orvhtml-output", "css/site.css", "docs/guide/intro.html", "docs/part.inc",
                                      "frames.html", "img/logo.png", "index.html", "shared/menu.html", "style.css"}));
  // Every relative link of every page resolves in the copy.
  for (const char* page : {"index.html", "frames.html", "shared/menu.html", "docs/guide/intro.html"}) {
    std::string translated = ReadFile(Path("out") / page);
    EXPECT_NE(translated, ReadFile(Path("site") / page)) << page;
    for (const std::string& link : LocalLinks(translated)) {
      EXPECT_TRUE(fs::exists(Path("out") / fs::path(page).parent_path() / link)) << page << " -> " << link;
    }
  }
  // The shared frame is translated once although two pages frame it; the frame file with
  // another name is translated as a frame.
  EXPECT_TRUE(Has(ReadFile(Path("out/shared/menu.html")), "<p>[Ṁëñû ëñţŕý]</p>"));
  EXPECT_TRUE(Has(ReadFile(Path("out/docs/part.inc")), "<p>[Îñçļûðëð þáŕţ]</p>"));
  // Assets are the same bytes; the link inside the folder stays a link; the one out of it is
  // not followed, and the user is told.
  EXPECT_EQ(ReadFile(Path("out/img/logo.png")), ReadFile(Path("site/img/logo.png")));
  EXPECT_TRUE(fs::is_symlink(Path("out/style.css")));
  EXPECT_EQ(ReadFile(Path("out/style.css")), ReadFile(Path("site/css/site.css")));
  EXPECT_TRUE(Has(result.err, "private.txt not followed: the link leads out of")) << result.err;
  EXPECT_TRUE(Has(result.err, "4 pages translated, 0 failed, 0 skipped\norvhtml: 3 files copied, 1 link made"))
      << result.err;
  EXPECT_TRUE(Has(result.err, "texts sent to the engine, 0 failed")) << result.err;
  EXPECT_EQ(ReadFile(Path("site/shared/menu.html")),
            "<html><body><p>Menu entry</p><a href='../index.html'>Up</a></body></html>");
}

TEST_F(Site, ARerunTranslatesTheSourcesAndNeverAnEarlierOutput) {
  WriteSite();
  // The output inside the site, twice; then a second language beside it.
  for (int run = 0; run < 2; ++run) {
    ProgramResult result = Run({"translate", "site", "--out-dir", "site/fr", "-q"});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  ProgramResult second = Run({"translate", "site", "--out-dir", "site/de", "--progress", "plain"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Has(second.err, "fr/ left out: it holds the output of an earlier run")) << second.err;
  for (const char* out : {"site/fr", "site/de"}) {
    EXPECT_FALSE(fs::exists(Path(out) / "fr")) << out;
    EXPECT_FALSE(fs::exists(Path(out) / "de")) << out;
    EXPECT_FALSE(Has(ReadFile(Path(out) / "index.html"), "[[")) << out;
    EXPECT_TRUE(Has(ReadFile(Path(out) / "index.html"), "[Ŵëļçöɱë")) << out;
  }
  // Naming an earlier output as a source is refused.
  ProgramResult again = Run({"translate", "site/fr", "--out-dir", "fr2"});
  EXPECT_EQ(again.status, 3);
  EXPECT_TRUE(Has(again.err, "holds the output of an earlier run")) << again.err;
}

TEST_F(Site, TranslatesFoldersInPlaceEachDocumentOnce) {
  WriteSite();
  ProgramResult result = Run({"translate", "site", "--in-place", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("site/shared/menu.html")).find("[["), std::string::npos);
  EXPECT_TRUE(Has(ReadFile(Path("site/shared/menu.html")), "<p>[Ṁëñû ëñţŕý]</p>"));
  EXPECT_TRUE(Has(ReadFile(Path("site/docs/part.inc")), "<p>[Îñçļûðëð þáŕţ]</p>"));
  EXPECT_EQ(ReadFile(Path("site/css/site.css")), "body { color: black }\n");
  EXPECT_TRUE(fs::is_symlink(Path("site/private.txt")));
}

TEST_F(Site, PagesAndFoldersMixAndSniffingFindsPagesByTheirContent) {
  WriteFile(Path("docs/manual/start.htm"), "<p>Start here</p>");
  WriteFile(Path("docs/manual/page.php"), "\xEF\xBB\xBF  <!DOCTYPE html><p>Served page</p>");
  WriteFile(Path("docs/manual/notes.txt"), "<p>Not named as a page</p>");
  WriteFile(Path("docs/manual/data.txt"), "plain text");
  WriteFile(Path("docs/readme.xhtml"), "<html><body><p>Read me</p></body></html>");
  for (bool sniff : {false, true}) {
    std::string out = sniff ? "sniffed" : "named";
    std::vector<std::string> arguments = {"translate", "docs/manual", "docs/readme.xhtml", "--out-dir", out, "-q"};
    if (sniff) arguments.push_back("--sniff");
    ProgramResult result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    // Paths are kept relative to the folder that holds every input.
    EXPECT_TRUE(Has(ReadFile(Path(out + "/manual/start.htm")), "[Šţáŕţ ĥëŕë]")) << out;
    EXPECT_TRUE(Has(ReadFile(Path(out + "/readme.xhtml")), "[Ŕëáð ɱë]")) << out;
    EXPECT_EQ(Has(ReadFile(Path(out + "/manual/page.php")), "[Šëŕṽëð þáĝë]"), sniff) << out;
    EXPECT_EQ(Has(ReadFile(Path(out + "/manual/notes.txt")), "[Ñöţ ñáɱëð áš á þáĝë]"), sniff) << out;
    EXPECT_EQ(ReadFile(Path(out + "/manual/data.txt")), "plain text") << out;
  }
}

TEST_F(Site, WorkersShareTheTranslationMemorySoARerunSendsNothingToTheEngine) {
  WriteSite();
  auto translate = [&](const std::string& out) {
    ProgramRun run = Prepared({"translate", "site", "--out-dir", out, "--jobs", "3", "--progress", "plain"});
    run.environment.push_back("ORV_MEMORY_FILE=" + Path("memory.db").string());
    return orvtest::RunProgram(run);
  };
  ProgramResult first = translate("first");
  ASSERT_EQ(first.status, 0) << first.err;
  // A text that two pages share may already be served to the later one: a repeat within the run,
  // never an answer of an earlier run, as the memory was empty.
  const size_t sent = first.err.find(" texts sent to the engine, ");
  ASSERT_NE(sent, std::string::npos) << first.err;
  const size_t repeats = first.err.find(" repeats within this run, 0 answers of earlier runs", sent);
  const long sentCount = NumberBefore(first.err, sent);
  const long repeatCount = repeats == std::string::npos ? 0 : NumberBefore(first.err, repeats);
  ASSERT_TRUE(sentCount > 0 && repeatCount >= 0) << first.err;
  long texts = sentCount + repeatCount;
  ProgramResult second = translate("second");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Has(second.err, "0 texts sent to the engine")) << second.err;
  EXPECT_TRUE(Has(second.err, "0 repeats within this run, " + std::to_string(texts) + " answers of earlier runs"))
      << second.err;
  // Every line of the summary fits a terminal of 80 columns.
  const size_t summary = second.err.find(" pages translated");
  ASSERT_NE(summary, std::string::npos) << second.err;
  for (size_t start = second.err.rfind('\n', summary) + 1; start < second.err.size();) {
    size_t end = std::min(second.err.find('\n', start), second.err.size());
    EXPECT_LE(end - start, 80u) << second.err.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(ReadFile(Path("second/index.html")), ReadFile(Path("first/index.html")));
}

TEST_F(Site, UsageErrors) {
  fs::create_directories(Path("site"));
  WriteFile(Path("site/a.html"), "<p>A</p>");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"translate", "site", "-o", "x.html"}, "-o writes a single page"},
      {{"translate", "site", "-", "--out-dir", "out"}, "standard input (-) cannot be translated together"},
      {{"translate", "site", "--out-dir", "out", "--jobs", "0"}, "--jobs takes a number"},
      {{"translate", "site", "--out-dir", "out", "--page-timeout", "x"}, "--page-timeout takes seconds"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_TRUE(Has(result.err, c.message)) << result.err;
  }
  EXPECT_FALSE(fs::exists(Path("out")));
}

// A worker gives up a page whose output a link would lead out of the output folder, or that
// does not fit its share of the run's memory, before it translates the page; a page the
// component refuses is explained by the setting that made it refuse.
TEST_F(Site, AWorkerGivesUpWhatItMayNotWriteOrOpenAndSaysWhyAPageWasRefused) {
  WriteFile(Path("site/a.html"), "<p>A</p>");
  WriteFile(Path("site/sub/b.html"), "<p>B</p>");
  fs::create_directories(Path("elsewhere"));
  fs::create_directories(Path("linked"));
  fs::create_symlink("../elsewhere", Path("linked/sub"));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"translate", "site", "--out-dir", "linked"}, 3, "sub/b.html: failed: the output"},
      {{"translate", "site", "--out-dir", "small", "--max-memory", "1K"}, 3, "Not opened; this page's worker has"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.message << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, c.message)) << result.err;
  }
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
  EXPECT_FALSE(fs::exists(Path("small/a.html")));

  ASSERT_EQ(Run({"settings", "set", "Context", "1"}).status, 0);
  ASSERT_EQ(Run({"settings", "set", "PopUpWnd", "0"}).status, 0);
  ProgramResult refused = Run({"translate", "site", "--out-dir", "out", "--jobs", "1"});
  EXPECT_EQ(refused.status, 5) << refused.err;
  EXPECT_TRUE(Has(refused.err, "the host setting Context was 1 and PopUpWnd is 0")) << refused.err;
}

// What a single run refuses to replace in its output's place (a FIFO, a device) a folder or --jobs
// run refuses too, before it translates anything: a page's, a frame's or a copied file's place.
TEST_F(Site, NothingButAFileInTheOutputFolderIsReplaced) {
  WriteFile(Path("site/a.html"), "<p>A</p>");
  WriteFile(Path("site/b.html"), "<iframe src='part.inc'></iframe>");
  WriteFile(Path("site/part.inc"), "<p>Part</p>");
  WriteFile(Path("site/logo.png"), "PNG");
  struct Case {
    std::vector<std::string> arguments;
    const char* node;
  };
  const Case cases[] = {
      {{"translate", "site", "--out-dir", "out"}, "a.html"},
      {{"translate", "site/a.html", "--jobs", "2", "--out-dir", "out"}, "a.html"},
      {{"translate", "site", "--out-dir", "out"}, "logo.png"},
      {{"translate", "site", "--out-dir", "out"}, "part.inc"},
  };
  for (const Case& c : cases) {
    const fs::path node = Path("out/" + std::string(c.node));
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 3) << c.node << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, "the output " + node.string() + " exists and is a FIFO")) << c.node << "\n"
                                                                                          << result.err;
    EXPECT_TRUE(fs::is_fifo(node)) << c.node;
    EXPECT_EQ(EntriesUnder(Path("out")), std::vector<std::string>{c.node}) << c.node;
  }
  if (geteuid() != 0) return;  // making a device node needs root
  fs::remove_all(Path("out"));
  fs::create_directories(Path("out"));
  ASSERT_EQ(mknod(Path("out/logo.png").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ProgramResult device = Run({"translate", "site", "--out-dir", "out", "-q"});
  EXPECT_EQ(device.status, 3) << device.err;
  EXPECT_TRUE(Has(device.err, "exists and is a character device")) << device.err;
  EXPECT_TRUE(fs::is_character_file(Path("out/logo.png")));
}

// An engine that answers every text unchanged, and kills the worker that runs it on a text
// holding CRASH.
constexpr char kCrashingEngine[] =
    "#!/bin/sh\n"
    "while read -r line; do\n"
    "  case \"$line\" in *CRASH*) kill -KILL $PPID; exit 0;; esac\n"
    "  printf '%s\\n' \"$line\"\n"
    "done\n";

TEST_F(Site, AWorkerThatCrashesFailsOnlyItsPageAndLeavesItsEarlierOutput) {
  WriteFile(Path("site/one.html"), "<p>First page</p>");
  WriteFile(Path("site/bad.html"), "<p>Here the engine will CRASH</p>");
  WriteFile(Path("site/sub/two.html"), "<p>Second page</p>");
  WriteFile(Path("out/bad.html"), "an earlier translation");
  WriteFile(Path("engine"), kCrashingEngine);
  fs::permissions(Path("engine"), fs::perms::owner_all);
  ProgramResult result =
      Run({"translate", "site", "--out-dir", "out", "--engine", "command:exec ./engine", "--progress", "plain"});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_TRUE(Has(result.err, "bad.html: failed: its worker ended with signal 9")) << result.err;
  EXPECT_TRUE(Has(result.err, "2 pages translated, 1 failed, 0 skipped")) << result.err;
  EXPECT_EQ(ReadFile(Path("out/bad.html")), "an earlier translation");
  EXPECT_TRUE(Has(ReadFile(Path("out/one.html")), "<p>First page</p>"));
  EXPECT_TRUE(Has(ReadFile(Path("out/sub/two.html")), "<p>Second page</p>"));
  // The killed worker's Busy was its own registry file's: the next run goes ahead.
  fs::remove(Path("site/bad.html"));
  ProgramResult rerun = Run({"translate", "site", "--out-dir", "out", "--engine", "command:exec ./engine", "-q"});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
}

// A worker stopped by a signal that the run did not send has not translated its page: the page
// failed, and the run's status says so.
TEST_F(Site, AWorkerStoppedFromOutsideFailsItsPage) {
  WriteFile(Path("site/one.html"), "<p>First page</p>");
  WriteFile(Path("site/stop.html"), "<p>Here the engine will STOP</p>");
  for (const char* signal : {"TERM", "INT"}) {
    WriteFile(Path("engine"), std::string("#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in *STOP*) kill -") +
                                  signal + " $PPID; sleep 5;; esac\n  printf '%s\\n' \"$line\"\ndone\n");
    fs::permissions(Path("engine"), fs::perms::owner_all);
    fs::remove_all(Path("out"));
    ProgramResult result = Run({"translate", "site", "--out-dir", "out", "--engine", "command:exec ./engine",
                                "--no-memory", "--progress", "plain"});
    EXPECT_EQ(result.status, 3) << signal << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, "stop.html: failed: its worker was stopped by a signal from outside the run"))
        << result.err;
    EXPECT_TRUE(Has(result.err, "1 page translated, 1 failed")) << result.err;
    EXPECT_FALSE(fs::exists(Path("out/stop.html")));
  }
}

TEST_F(Site, TheUsersBusySettingRefusesTheRunAsItWouldRefuseOnePage) {
  WriteFile(Path("site/a.html"), "<p>A</p>");
  WriteFile(Path("site/b.html"), "<p>B</p>");
  ASSERT_EQ(Run({"settings", "set", "Busy", "1"}).status, 0);
  ProgramResult result = Run({"translate", "site", "--out-dir", "out", "--jobs", "1", "--progress", "plain"});
  EXPECT_EQ(result.status, 5) << result.err;
  EXPECT_TRUE(Has(result.err, "the host setting Busy is 1")) << result.err;
  EXPECT_TRUE(Has(result.err, "1 failed, 1 skipped")) << result.err;
  EXPECT_FALSE(fs::exists(Path("out/a.html")));
  EXPECT_FALSE(fs::exists(Path("out/b.html")));
}

// Given up with the engines it started: a hung engine does not live on after its worker.
TEST_F(Site, AWorkerThatStopsAnsweringIsGivenUp) {
  WriteFile(Path("site/slow.html"), "<p title='A title'>Text</p>");
  WriteFile(Path("hung-engine"), "#!/bin/sh\necho $$ >> engine.pids\nwhile read line; do sleep 60; done\n");
  fs::permissions(Path("hung-engine"), fs::perms::owner_all);
  for (const char* engine : {"pseudo:slow=20000", "command:./hung-engine"}) {
    ProgramResult result = Run({"translate", "site", "--out-dir", "out", "--engine", engine, "--timeout", "100",
                                "--no-memory", "--page-timeout", "1", "--progress", "plain"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_TRUE(Has(result.err, "slow.html: failed: its worker gave no sign of life for 1 s")) << result.err;
    EXPECT_FALSE(fs::exists(Path("out/slow.html")));
  }
  std::ifstream pids(Path("engine.pids"));
  int engines = 0;
  for (pid_t pid; pids >> pid; ++engines) EXPECT_NE(kill(-pid, 0), 0) << "engine group " << pid << " still runs";
  EXPECT_GT(engines, 0);
}

// Pages whose quick-mode attribute pass makes many engine calls, so that a run lasts a while.
std::string ManyTitles(int page) {
  std::string text = "<html><body>";
  for (int i = 0; i < 8; ++i) {
    text += "<p title='Title " + std::to_string(i) + "'>Page " + std::to_string(page) + "</p>";
  }
  return text + "</body></html>";
}

TEST_F(Site, CtrlCLeavesFinishedPagesWholeAndNoPartialFile) {
  constexpr int kPages = 8;
  for (int page = 0; page < kPages; ++page)
    WriteFile(Path("site/p" + std::to_string(page) + ".html"), ManyTitles(page));
  ProgramRun run = Prepared({"translate", "site", "--out-dir", "out", "--engine", "pseudo:slow=60", "--mode", "quick",
                             "--jobs", "2", "--progress", "plain"});
  run.watchFor = "[2/8]";
  run.onSeen = [](pid_t pid) { kill(pid, SIGINT); };
  ProgramResult result = orvtest::RunProgram(run);
  EXPECT_EQ(result.status, 4) << result.err;
  int finished = 0;
  for (const std::string& entry : EntriesUnder(Path("out"))) {
    if (entry == ".orvhtml-output") continue;
    ASSERT_EQ(entry[0], 'p') << "a file that is no page: " << entry;
    // Each page written is whole, and the user was told it was.
    EXPECT_TRUE(Has(ReadFile(Path("out") / entry), "</p></body></html>")) << entry;
    EXPECT_TRUE(Has(result.err, entry + ": translated")) << entry;
    ++finished;
  }
  EXPECT_GE(finished, 2);
  EXPECT_LT(finished, kPages);
  EXPECT_TRUE(Has(result.err, "stopped; nothing written for it")) << result.err;
  // Nothing the workers held blocks the next run.
  ProgramResult rerun = Run({"translate", "site", "--out-dir", "out", "-q"});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(EntriesUnder(Path("out")).size(), kPages + 1u);
}

// The first stop signal lets the workers end their pages; a second one, while they still run,
// ends the run at once.
TEST_F(Site, ASecondStopSignalEndsTheRunAtOnce) {
  WriteFile(Path("site/page.html"), ManyTitles(0));
  // An engine that says when it is inside a call, then takes long to answer, from a helper in a
  // session of its own that the first stop signal does not end.
  WriteFile(Path("slow-engine"),
            "#!/bin/sh\nwhile read line; do setsid sh -c 'touch in-call; sleep 5; echo \"{\\\"text\\\": \\\"x\\\"}\"'; "
            "done\n");
  fs::permissions(Path("slow-engine"), fs::perms::owner_all);
  ProgramRun run =
      Prepared({"translate", "site", "--out-dir", "out", "--no-prefetch", "--engine", "command:./slow-engine"});
  std::thread interrupter;
  const fs::path marker = Path("in-call");
  run.onStart = [&](pid_t pid) {
    interrupter = std::thread([pid, marker] {
      for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The second signal right behind the first, and of another kind: two of one kind sent
      // while the first is still pending are one, and the first stop now ends the engines at
      // once, so a later second signal may find the run already over.
      kill(pid, SIGINT);
      kill(pid, SIGTERM);
    });
  };
  const auto started = std::chrono::steady_clock::now();
  ProgramResult result = orvtest::RunProgram(run);
  interrupter.join();
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(Has(result.err, "interrupted; nothing written")) << result.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(Path("out/page.html")));
}

}  // namespace
