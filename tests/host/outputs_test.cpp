// orvhtml's outputs, run as a user runs it: every output of a run is planned before anything is
// translated, a page is saved whole or not at all, and nothing but a file the user names is
// ever replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/host/orvhtml_fixture.h"

namespace {

namespace fs = std::filesystem;
using orvtest::FilesUnder;
using orvtest::Orvhtml;
using orvtest::ProgramResult;
using orvtest::ReadFile;
using orvtest::WriteFile;

constexpr char kFramed[] = "<html><body><p>Outer</p><iframe src='inner.html'></iframe></body></html>";
constexpr char kInner[] = "<html><body><p>Inner</p></body></html>";

TEST_F(Orvhtml, OutDirKeepsEachPagePathBelowTheCommonFolderOfThePages) {
  WriteFile(Path("site/index.html"), "<p>Top</p>");
  WriteFile(Path("site/a/index.html"), "<p>Alpha</p>");
  WriteFile(Path("site/b/index.html"), kFramed);
  WriteFile(Path("site/b/inner.html"), kInner);
  ProgramResult result =
      Run({"translate", "site/index.html", "site/a/index.html", "site/b/index.html", "--out-dir", "out", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FilesUnder(Path("out")),
            (std::vector<std::string>{"a/index.html", "b/index.html", "b/inner.html", "index.html"}));
  EXPECT_NE(ReadFile(Path("out/a/index.html")).find("[Áļþĥá]"), std::string::npos);
  EXPECT_NE(ReadFile(Path("out/index.html")).find("Ţöþ"), std::string::npos);
}

TEST_F(Orvhtml, RefusesAPlanThatWritesOverAnInputOrTwiceToOneFileBeforeTranslating) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> links;  // link, target: made before the run
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      // The first page's output is the frame file of the second page, which would be lost.
      {"output over a later page's frame",
       {{"x/p.html", "<p>P</p>"}, {"y/q.html", "<iframe src='out/x/p.html'></iframe>"}, {"y/out/x/p.html", "<p>F</p>"}},
       {},
       {"translate", "x/p.html", "y/q.html", "--out-dir", "y/out"},
       "is the input"},
      {"two pages through a linked output folder",
       {{"a/p.html", "<p>A</p>"}, {"b/p.html", "<p>B</p>"}, {"out/b/keep", ""}},
       {"out/a", "b"},
       {"translate", "a/p.html", "b/p.html", "--out-dir", "out"},
       "would both be written to"},
      {"standard input beside a page of the same name",
       {{"stdin.html", "<p>S</p>"}},
       {},
       {"translate", "-", "stdin.html", "--out-dir", "out"},
       "would both be written to"},
      {"the page's output over its own frame",
       {{"page.html", kFramed}, {"inner.html", kInner}},
       {},
       {"translate", "page.html", "-o", "inner.html"},
       "is the input inner.html"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const auto& [name, bytes] : c.files) WriteFile(Path(name), bytes);
    for (size_t i = 0; i + 1 < c.links.size(); i += 2) fs::create_directory_symlink(c.links[i + 1], Path(c.links[i]));
    std::vector<std::string> before = FilesUnder(folder_);
    ProgramResult result = Run(c.arguments, "<p>from standard input</p>");
    EXPECT_EQ(result.status, 3) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find("Nothing was translated"), std::string::npos) << c.name << "\n" << result.err;
    EXPECT_EQ(FilesUnder(folder_), before) << c.name;
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadFile(Path(name)), bytes) << c.name << ": " << name;
  }
}

TEST_F(Orvhtml, OutputOptionRefusesWhatIsNotAFileAndFollowsLinks) {
  WriteFile(Path("page.html"), "<p>Hello</p>");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  for (const char* target : {"fifo", "folder"}) {
    ProgramResult refused = Run({"translate", "page.html", "-o", target});
    EXPECT_EQ(refused.status, 3) << target << "\n" << refused.err;
    EXPECT_NE(refused.err.find("not a file that can be replaced"), std::string::npos) << refused.err;
  }
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  EXPECT_TRUE(fs::is_empty(Path("folder")));
  // Standard output by its system name is written into, a pipe as well.
  ProgramResult piped = RunShell("\"$ORVHTML\" translate page.html -o /dev/stdout -q | cat");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("[Ĥëļļö]"), std::string::npos) << piped.out;

  // A link is followed: the file it leads to is written, and the link stays.
  WriteFile(Path("real/done.html"), "old");
  fs::create_symlink("real/done.html", Path("link.html"));
  ProgramResult linked = Run({"translate", "page.html", "-o", "link.html", "-q"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(Path("link.html")));
  EXPECT_NE(ReadFile(Path("real/done.html")).find("Ĥëļļö"), std::string::npos);
  EXPECT_EQ(FilesUnder(Path("real")), std::vector<std::string>{"done.html"});
}

TEST_F(Orvhtml, OutputOptionWritesIntoACharacterDeviceWithoutReplacingIt) {
  // Device nodes of our own, so that a fault replaces nothing of the system's.
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  WriteFile(Path("page.html"), kFramed);
  WriteFile(Path("inner.html"), kInner);
  ProgramResult result = Run({"translate", "page.html", "-o", "null"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("frame inner.html is translated but not saved"), std::string::npos) << result.err;
  ProgramResult full = Run({"translate", "page.html", "-o", "full", "-q"});
  EXPECT_EQ(full.status, 3) << full.err;
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  for (const char* device : {"null", "full"}) EXPECT_TRUE(fs::is_character_file(Path(device))) << device;
  EXPECT_EQ(FilesUnder(folder_), (std::vector<std::string>{"inner.html", "page.html"}));
}

TEST_F(Orvhtml, InPlaceTranslatesWhatALinkLeadsToAndKeepsTheLink) {
  WriteFile(Path("pages/real.html"), "<p>Hello</p>");
  fs::create_symlink("pages/real.html", Path("link.html"));
  ProgramResult result = Run({"translate", "--in-place", "link.html", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(Path("link.html")));
  EXPECT_NE(ReadFile(Path("pages/real.html")).find("[Ĥëļļö]"), std::string::npos);
  EXPECT_EQ(FilesUnder(Path("pages")), std::vector<std::string>{"real.html"});
}

TEST_F(Orvhtml, TranslatesEachDocumentOncePerRun) {
  // A frame shared by two pages, and a page that is also a frame of an earlier one.
  WriteFile(Path("a.html"), "<p>A</p><iframe src='shared.html'></iframe>");
  WriteFile(Path("b.html"), "<p>B</p><iframe src='shared.html'></iframe>");
  WriteFile(Path("shared.html"), "<p>Shared</p>");
  ProgramResult result = Run({"translate", "--in-place", "a.html", "b.html", "shared.html", "--mode", "quick"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string shared = ReadFile(Path("shared.html"));
  EXPECT_NE(shared.find("<p>[Šĥáŕëð]</p>"), std::string::npos) << shared;
  EXPECT_NE(result.err.find("shared.html: translated once"), std::string::npos) << result.err;
  EXPECT_NE(ReadFile(Path("b.html")).find("[Ɓ]"), std::string::npos);
}

TEST_F(Orvhtml, APageIsSavedWholeOrNotAtAll) {
  // The frame is too large to be written under the file size limit; the page, which could be,
  // must not be written without it, and no temporary file may stay behind.
  WriteFile(Path("page.html"), "<html><body><p>Outer</p><iframe src='sub/big.html'></iframe></body></html>");
  WriteFile(Path("sub/big.html"), "<html><body><p>Big</p><!--" + std::string(3 << 20, 'x') + "--></body></html>");
  ASSERT_EQ(Run({"register"}).status, 0);
  ProgramResult result =
      RunShell("trap '' XFSZ; ulimit -f 2048; \"$ORVHTML\" translate page.html -o out/page.html --mode quick -q");
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_NE(result.err.find("out/sub/big.html"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("nothing was written for this page"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(Path("out"))) << "made for the page and removed with its temporaries";
}

// Of several pages, one that cannot be saved leaves the others to run; one that is refused or
// stopped ends the run, since the same would happen to every page after it.
TEST_F(Orvhtml, APageThatCannotBeSavedLeavesTheNextToRunARefusedOneEndsTheRun) {
  WriteFile(Path("big.html"), "<html><body><p>Big</p><!--" + std::string(3 << 20, 'x') + "--></body></html>");
  WriteFile(Path("small.html"), "<p>Small</p>");
  ASSERT_EQ(Run({"register"}).status, 0);
  ProgramResult unsaved = RunShell(
      "trap '' XFSZ; ulimit -f 2048; \"$ORVHTML\" translate big.html small.html --out-dir out --mode quick -q");
  EXPECT_EQ(unsaved.status, 3) << unsaved.err;
  EXPECT_EQ(FilesUnder(Path("out")), std::vector<std::string>{"small.html"}) << unsaved.err;

  ASSERT_EQ(Run({"settings", "set", "Context", "1"}).status, 0);
  ASSERT_EQ(Run({"settings", "set", "PopUpWnd", "0"}).status, 0);
  ProgramResult refused = Run({"translate", "small.html", "big.html", "--out-dir", "refused", "-q"});
  EXPECT_EQ(refused.status, 5) << refused.err;
  // The refusal reset Context, so big.html would have gone ahead.
  EXPECT_TRUE(FilesUnder(Path("refused")).empty()) << refused.err;
}

}  // namespace

namespace {

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A run killed while it saved a page, or while its workers ran, leaves a temporary file beside
// the page or the workers' folder; the next run that goes there knows them by the process id in
// their names and removes them, and leaves alone what a running process holds.
TEST_F(Orvhtml, WhatAKilledRunLeftBehindIsRemovedByTheNext) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getpid());
  WriteFile(Path("page.html"), "<p>Hello</p>");
  WriteFile(Path("site/a.html"), "<p>A</p>");
  WriteFile(Path("site/logo.png"), "PNG");
  const fs::path runs = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path leftRun = runs / ("orvhtml-run-" + ended + "-test" + running);
  const fs::path heldRun = runs / ("orvhtml-run-" + running + "-test");
  fs::create_directories(leftRun / "claims");
  fs::create_directories(heldRun);
  const std::vector<std::string> left = {"out/.page.html.orvhtml-" + ended + "-a1b2c3",
                                         "site-out/.a.html.orvhtml-" + ended + "-d4e5f6",
                                         "site-out/.logo.png.orvtmp" + ended + "-0"};
  const std::vector<std::string> held = {"out/.page.html.orvhtml-" + running + "-a1b2c3",
                                         "out/.other.orvhtml-" + ended + "-x"};
  for (const auto* names : {&left, &held})
    for (const std::string& name : *names) WriteFile(Path(name), "partial");

  ASSERT_EQ(Run({"translate", "page.html", "-o", "out/page.html", "-q"}).status, 0);
  ASSERT_EQ(Run({"translate", "site", "--out-dir", "site-out", "-q"}).status, 0);
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(Path(name))) << name;
  for (const std::string& name : held) EXPECT_TRUE(fs::exists(Path(name))) << name;
  EXPECT_FALSE(fs::exists(leftRun));
  EXPECT_TRUE(fs::exists(heldRun));
  fs::remove_all(leftRun);
  fs::remove_all(heldRun);
}

}  // namespace
