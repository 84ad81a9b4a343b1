// The translation memory as a user meets it: reruns that cost no engine call, entries kept
// apart by their runs, and a reviewed translation brought back through a PO file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/host/orvhtml_fixture.h"

namespace {

namespace fs = std::filesystem;
using orvtest::ProgramResult;

class Memory : public orvtest::OrvhtmlWithMemory {
 protected:
  // How many requests the counting engine was sent so far.
  int EngineCalls() const {
    std::ifstream in(folder_ / "requests.log");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  // A JSON lines engine that writes down every request it is sent.
  static std::string CountingEngine() { return LoggingEngine("requests.log"); }
  // Each request is written down before the engine sees it: tee passes a line on before it
  // writes its file, so a run could end, and its requests be counted, before tee wrote the last.
  static std::string LoggingEngine(const std::string& log) {
    return "command:while IFS= read -r line; do printf '%s\\n' \"$line\" >> " + log +
           " && printf '%s\\n' \"$line\"; done | python3 " + std::string(ORV_EXAMPLE_ENGINE);
  }
};

TEST_F(Memory, ARerunOfAnUnchangedPageCostsNoEngineCallAndAChangedOneOnlyItsNewTexts) {
  const std::string page =
      "<html><head><title>Manual</title></head><body><p title='Go on'>Read <b>this</b> first.</p>"
      "<p>Next</p><ul><li>Up</li><li>Next</li></ul><input type='button' value='Send'></body></html>";
  for (const char* mode : {"structured", "quick"}) {
    SCOPED_TRACE(mode);
    fs::remove(folder_ / "memory.db");
    fs::remove(folder_ / "requests.log");
    Write("page.html", page);
    ProgramResult first =
        Run({"translate", "page.html", "-o", "first.html", "--mode", mode, "-q", "--engine", CountingEngine()});
    ASSERT_EQ(first.status, 0) << first.err;
    const int calls = EngineCalls();
    ASSERT_GT(calls, 3);
    ProgramResult second =
        Run({"translate", "page.html", "-o", "second.html", "--mode", mode, "-q", "--engine", CountingEngine()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(EngineCalls(), calls);
    EXPECT_EQ(Read("second.html"), Read("first.html"));
    EXPECT_NE(Read("second.html").find("NEXT"), std::string::npos);

    Write("page.html", std::string(page).insert(page.find("</body>"), "<p>A new paragraph</p>"));
    ProgramResult changed =
        Run({"translate", "page.html", "-o", "third.html", "--mode", mode, "--engine", CountingEngine()});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(Read("third.html").find("A NEW PARAGRAPH"), std::string::npos);
    EXPECT_NE(changed.err.find("sent to the engine"), std::string::npos) << changed.err;
    // Quick mode sends the body's markup run by run, so only the run that changed goes again.
    EXPECT_EQ(EngineCalls(), calls + 1) << changed.err;
  }
  // orvhtml text keeps and finds its answers in the same memory.
  for (int run = 0; run < 2; ++run) {
    ProgramResult text = Run({"text", "--engine", CountingEngine(), "Fresh words"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "FRESH WORDS\n");
  }
  const int calls = EngineCalls();
  ProgramResult elsewhere =
      Run({"text", "--engine", CountingEngine(), "--memory", (folder_ / "other.db").string(), "Fresh words"});
  ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(EngineCalls(), calls + 1);
  EXPECT_EQ(Run({"text", "--engine", CountingEngine(), "Fresh words"}).out, "FRESH WORDS\n");
  EXPECT_EQ(EngineCalls(), calls + 1);
}

TEST_F(Memory, TextsThatDifferOnlyInTheirRunsAreAnsweredApart) {
  // The same words, formatted in different places: with reversed words the runs land apart.
  Write("a.html", "<p><b>one</b> two three</p>");
  Write("b.html", "<p>one two <b>three</b></p>");
  ASSERT_EQ(Run({"translate", "b.html", "-o", "fresh.html", "--no-memory", "-q", "--engine", "pseudo:reverse"}).status,
            0);
  ASSERT_EQ(Run({"translate", "a.html", "-o", "a-out.html", "-q", "--engine", "pseudo:reverse"}).status, 0);
  ProgramResult b = Run({"translate", "b.html", "-o", "b-out.html", "--engine", "pseudo:reverse"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(Read("b-out.html"), Read("fresh.html"));
  EXPECT_NE(Read("a-out.html"), Read("b-out.html"));
  EXPECT_NE(b.err.find("1 text sent to the engine"), std::string::npos) << b.err;
  EXPECT_EQ(b.err.find("repeats within this run"), std::string::npos) << b.err;
}

TEST_F(Memory, AnotherTargetLanguageIsAnotherEntry) {
  // A program is told the languages and may answer by them; the memory must not give the
  // answer for one target language to a run into another.
  Write("page.html", "<p>Hello</p>");
  ASSERT_EQ(Run({"translate", "page.html", "-o", "de.html", "-q", "--to", "de", "--engine", CountingEngine()}).status,
            0);
  const int calls = EngineCalls();
  ASSERT_EQ(Run({"translate", "page.html", "-o", "fr.html", "-q", "--to", "fr", "--engine", CountingEngine()}).status,
            0);
  // The text is the same as in the German run, so only a lookup that takes the target language
  // into account sends it again.
  EXPECT_GT(EngineCalls(), calls);
  const int both = EngineCalls();
  // Going back to German must cost nothing, which shows that the French answer was stored beside
  // the German one and did not replace it.
  ASSERT_EQ(Run({"translate", "page.html", "-o", "de2.html", "-q", "--to", "de", "--engine", CountingEngine()}).status,
            0);
  EXPECT_EQ(EngineCalls(), both);
}

TEST_F(Memory, AReviewedEntryImportedFromAPoFileChangesTheNextRun) {
  Write("page.html", "<html><body><p>Hello <b>world</b></p><p title='Next'>x</p></body></html>");
  ASSERT_EQ(Run({"translate", "page.html", "-o", "out.html", "-q"}).status, 0);
  ProgramResult exported = Run({"memory", "export", "memory.po"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  std::string po = Read("memory.po");

  // A reviewer rewrites two answers, moving the bold run's marks with its word, and clears
  // their fuzzy flags; a third entry stays as the engine gave it.
  auto review = [&](const std::string& msgid, const std::string& msgstr) {
    size_t id = po.find("msgid \"" + msgid + "\"");
    ASSERT_NE(id, std::string::npos) << msgid << "\n" << po;
    size_t flag = po.rfind("#, fuzzy\n", id);
    size_t string = po.find("msgstr \"", id);
    size_t end = po.find('\n', string);
    po.replace(string, end - string, "msgstr \"" + msgstr + "\"");
    po.erase(flag, 9);
  };
  review("Hello {1}world{/1}", "{1}Mundo{/1} hola");
  review("Next", "Siguiente");
  Write("memory.po", po);
  ProgramResult imported = Run({"memory", "import", "memory.po"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.err.find("2 entries applied as reviewed"), std::string::npos) << imported.err;
  EXPECT_NE(Run({"memory", "stats"}).out.find("(2 reviewed)"), std::string::npos);

  ASSERT_EQ(Run({"translate", "page.html", "-o", "reviewed.html", "-q"}).status, 0);
  std::string page = Read("reviewed.html");
  EXPECT_NE(page.find("<b>Mundo</b> hola</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("title=\"Siguiente\""), std::string::npos) << page;
  EXPECT_NE(page.find("[ẋ]"), std::string::npos) << page;

  ASSERT_EQ(Run({"memory", "clear"}).status, 0);
  EXPECT_NE(Run({"memory", "stats"}).out.find("entries  0"), std::string::npos);
}

// An export is saved as a page is: a link planted where a temporary file might go is never
// written through, a link at the file's own name is followed and kept, a FIFO is refused.
TEST_F(Memory, AnExportReplacesOnlyItsOwnFile) {
  Write("page.html", "<p>Hello</p>");
  ASSERT_EQ(Run({"translate", "page.html", "-o", "out.html", "-q"}).status, 0);
  Write("victim.txt", "keep\n");
  fs::create_symlink("victim.txt", folder_ / "out.po.orvhtml-tmp");
  Write("real.po", "old\n");
  fs::create_symlink("real.po", folder_ / "linked.po");
  ASSERT_EQ(mkfifo((folder_ / "pipe.po").c_str(), 0600), 0);

  ProgramResult exported = Run({"memory", "export", "out.po"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(Read("out.po").find("Hello"), std::string::npos) << Read("out.po");
  ASSERT_EQ(Run({"memory", "export", "linked.po"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "linked.po"));
  EXPECT_EQ(Read("real.po"), Read("out.po"));
  ProgramResult fifo = Run({"memory", "export", "pipe.po"});
  EXPECT_EQ(fifo.status, 3);
  EXPECT_NE(fifo.err.find("is a FIFO"), std::string::npos) << fifo.err;

  EXPECT_EQ(Read("victim.txt"), "keep\n");
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// The memory knows an engine program by the file it runs, not by the words that name it: the
// same ./engine in another folder, or after it was changed, is asked afresh.
TEST_F(Memory, AnEngineProgramIsKnownByItsFileNotByItsName) {
  auto engine = [](const std::string& word) {
    return "#!/bin/sh\nwhile read -r line; do echo '{\"text\": \"" + word + "\"}'; done\n";
  };
  struct Step {
    const char* folder;
    std::string engine;
    const char* expected;
  };
  const Step steps[] = {
      {"one", engine("ONE"), "<p>ONE</p>"},
      {"two", engine("TWO"), "<p>TWO</p>"},
      {"one", engine("ONE"), "<p>ONE</p>"},  // served from the memory
      {"one", engine("EDITED"), "<p>EDITED</p>"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.folder) + " " + step.expected);
    fs::create_directories(folder_ / step.folder);
    Write(std::string(step.folder) + "/page.html", "<p>Hello</p>");
    Write(std::string(step.folder) + "/engine", step.engine);
    fs::permissions(folder_ / step.folder / "engine", fs::perms::owner_all);
    orvtest::ProgramRun run =
        orvtest::OrvhtmlRun((folder_ / step.folder).string(),
                            {"translate", "page.html", "-o", "out.html", "-q", "--engine", "command:./engine"});
    run.environment.push_back("ORV_MEMORY_FILE=" + (folder_ / "memory.db").string());
    ProgramResult result = orvtest::RunProgram(run);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(Read(std::string(step.folder) + "/out.html").find(step.expected), std::string::npos)
        << Read(std::string(step.folder) + "/out.html");
  }
}

// A memory that may not be written (here unchangeable, as on a read-only medium, even for root)
// still serves its answers; what would change it is refused with the cause.
TEST_F(Memory, AMemoryThatMayNotBeWrittenIsReadAndServes) {
  // The registry and the engine's log lie outside the folder that is made unchangeable.
  const std::string outside = (fs::temp_directory_path() / ("orvhtml-romemory-" + std::to_string(getpid()))).string();
  const std::string log = outside + ".log";
  std::ofstream(log).close();
  auto lines = [&log] {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  };
  auto run = [&](const std::string& out) {
    orvtest::ProgramRun program =
        orvtest::OrvhtmlRun(folder_.string(), {"translate", "page.html", "-o", out, "--engine", LoggingEngine(log)});
    program.environment.push_back("ORV_MEMORY_FILE=" + (folder_ / "memory.db").string());
    program.environment.push_back("ORV_REGISTRY_FILE=" + outside + ".db");
    return orvtest::RunProgram(program);
  };
  Write("page.html", "<p>Hello</p><p>World</p>");
  ASSERT_EQ(run((folder_ / "first.html").string()).status, 0);
  const int calls = lines();
  ASSERT_GT(calls, 0);
  // Its WAL files gone, as a copy on a read-only medium would be.
  ASSERT_EQ(std::system(("python3 -c \"import sqlite3; sqlite3.connect('" + (folder_ / "memory.db").string() +
                         "').execute('PRAGMA wal_checkpoint(TRUNCATE)')\"")
                            .c_str()),
            0);
  auto immutable = [&](bool on) {
    return std::system(("chattr " + std::string(on ? "+i " : "-i ") + (folder_ / "memory.db").string() + " " +
                        folder_.string() + " 2>/dev/null")
                           .c_str()) == 0;
  };
  struct Undo {
    std::function<void()> undo;
    ~Undo() { undo(); }
  } undo{[&] {
    immutable(false);
    for (const char* suffix : {".log", ".html", ".db", ".db-wal", ".db-shm", ".db.lock"}) fs::remove(outside + suffix);
  }};
  if (!immutable(true)) GTEST_SKIP() << "chattr +i is not available here";
  ProgramResult served = run(outside + ".html");
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_NE(served.err.find("may not be written: its answers are used"), std::string::npos) << served.err;
  std::ifstream in(outside + ".html");
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find("HELLO"), std::string::npos) << bytes.str();
  EXPECT_EQ(lines(), calls);
  ProgramResult clear = Run({"memory", "clear"});
  EXPECT_EQ(clear.status, 3);
  EXPECT_NE(clear.err.find("cannot clear it"), std::string::npos) << clear.err;
}

TEST_F(Memory, AFileThatIsNotAMemoryIsRefusedAndLeftAsItWas) {
  Write("page.html", "<p>x</p>");
  Write("notes.txt", "my notes\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"translate", "page.html", "-o", "out.html", "--memory", "notes.txt"}, 3, "holds something else"},
      {{"memory", "stats", "--memory", "notes.txt"}, 3, "holds something else"},
      {{"translate", "page.html", "-o", "out.html", "--memory", "m.db", "--no-memory"}, 2, "only one of"},
      {{"memory", "export"}, 2, "export takes a file (or --per-page DIR)"},
      {{"memory", "forget"}, 2, "unknown memory action"},
      {{"memory", "import", "missing.po"}, 3, "cannot read missing.po"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[1] << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments[1] << "\n" << result.err;
  }
  EXPECT_EQ(Read("notes.txt"), "my notes\n");
  EXPECT_FALSE(fs::exists(folder_ / "out.html"));
}

TEST_F(Memory, AStreamedRunGivesThePageOfARunThatAsksAsItGoesAndSendsEachTextOnce) {
  const fs::path input = fs::path(ORV_CORPUS_DIR) / "pages/lynx-edit-help/edit_help.html";
  if (!fs::exists(input)) GTEST_SKIP() << "corpus not found at " << ORV_CORPUS_DIR;
  for (const char* mode : {"structured", "quick"}) {
    SCOPED_TRACE(mode);
    fs::remove(folder_ / "requests.log");
    ProgramResult asked = Run({"translate", input.string(), "-o", "asked.html", "--mode", mode, "--no-memory",
                               "--no-prefetch", "-q", "--engine", CountingEngine()});
    ASSERT_EQ(asked.status, 0) << asked.err;
    fs::remove(folder_ / "requests.log");
    ProgramResult streamed = Run({"translate", input.string(), "-o", "streamed.html", "--mode", mode, "--no-memory",
                                  "--engine-procs", "3", "--progress", "none", "--engine", CountingEngine()});
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(Read("streamed.html"), Read("asked.html"));
    // The prefetch runs beside the real job, which may ask for its very first texts itself.
    EXPECT_NE(streamed.err.find("streamed ahead: "), std::string::npos) << streamed.err;
    // The three copies wrote to one log; a text repeated on the page went once.
    std::ifstream log(folder_ / "requests.log");
    std::vector<std::string> requests;
    for (std::string line; std::getline(log, line);) requests.push_back(line);
    std::sort(requests.begin(), requests.end());
    EXPECT_GT(requests.size(), 10u);
    EXPECT_EQ(std::adjacent_find(requests.begin(), requests.end()), requests.end());
  }
  EXPECT_EQ(Run({"translate", input.string(), "-o", "x.html", "--engine-procs", "0"}).status, 2);
}

TEST_F(Memory, EveryWorkerOfASiteRunStreamsToItsOwnEngine) {
  const fs::path corpus = fs::path(ORV_CORPUS_DIR) / "pages";
  const char* pages[] = {"lynx-edit-help/edit_help.html", "apache-da-index/index.html"};
  for (const char* page : pages) {
    if (!fs::exists(corpus / page)) GTEST_SKIP() << "corpus not found at " << ORV_CORPUS_DIR;
    fs::create_directories(folder_ / "site" / fs::path(page).parent_path());
    fs::copy_file(corpus / page, folder_ / "site" / page);
  }
  ProgramResult asked = Run({"translate", "site", "--out-dir", "asked", "--jobs", "2", "--no-memory", "--no-prefetch",
                             "-q", "--engine", CountingEngine()});
  ASSERT_EQ(asked.status, 0) << asked.err;
  fs::remove(folder_ / "requests.log");
  ProgramResult streamed = Run({"translate", "site", "--out-dir", "streamed", "--jobs", "2", "--no-memory",
                                "--engine-procs", "2", "--progress", "none", "--engine", CountingEngine()});
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  // The workers' prefetch found the pages: a worker knows its page by its name in the site, and
  // a prefetch that opened that name found nothing and sent nothing ahead.
  const size_t ahead = streamed.err.find("streamed ahead: ");
  ASSERT_NE(ahead, std::string::npos) << streamed.err;
  EXPECT_NE(streamed.err[ahead + 16], '0') << streamed.err;
  for (const char* page : pages) {
    EXPECT_EQ(Read("streamed/" + std::string(page)), Read("asked/" + std::string(page))) << page;
  }
  std::ifstream log(folder_ / "requests.log");
  std::vector<std::string> requests;
  for (std::string line; std::getline(log, line);) requests.push_back(line);
  std::sort(requests.begin(), requests.end());
  EXPECT_GT(requests.size(), 10u);
  EXPECT_EQ(std::adjacent_find(requests.begin(), requests.end()), requests.end());
}

}  // namespace
