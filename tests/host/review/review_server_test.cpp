// orvhtml review over HTTP: a small site translated with the pseudo engine into a memory, then
// reviewed through the server the program starts on a free port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/host/orvhtml_fixture.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Five texts in page order: title, heading, two paragraphs and the alt text. The paragraph with
// the red car is repeated word for word in kOther, so one memory entry stands on two pages, and
// the tests count on that.
constexpr char kIndex[] =
    "<!DOCTYPE html><html><head><title>Home page</title><link rel=stylesheet href=style.css></head><body>"
    "<h1>Welcome home</h1><p>The <b>red</b> car is fast.</p><p>Run <code>ls</code> now.</p>"
    "<img src=a.png alt=\"A picture\"></body></html>";
// Shares only the red car paragraph with kIndex; "Second text." stands on this page alone, so
// correcting it concerns one page.
constexpr char kOther[] =
    "<!DOCTYPE html><html><head><title>Other</title></head><body>"
    "<p>The <b>red</b> car is fast.</p><p>Second text.</p></body></html>";

// Each test gets a folder with a site already translated into out and memory.db. StartServer runs
// the review as a child process and leaves its port, base path and client in the members that
// GetJson and Save use, so it has to be called before them. A test that reviews another output
// folder translates it first and sets started_ before StartServer.
class Review : public orvtest::Orvhtml {
 protected:
  void SetUp() override {
    Orvhtml::SetUp();
    orvtest::WriteFile(folder_ / "site/index.html", kIndex);
    orvtest::WriteFile(folder_ / "site/sub/other.html", kOther);
    orvtest::WriteFile(folder_ / "site/style.css", "p { color: blue }");
    // Lies beside site and out, not in them, so a single ".." from either would reach it. The
    // refusal cases ask for it that way.
    orvtest::WriteFile(folder_ / "secret.txt", "not to be served");
    // This run fills memory.db with the pseudo engine's answers. Without it the review would have
    // no engine answers to show, so a failure here ends the set-up.
    ASSERT_EQ(Run({"translate", "site", "--out-dir", "out", "--memory", "memory.db", "--quiet"}).status, 0);
  }
  void TearDown() override {
    // The server works inside folder_ and uses its memory.db, so it is ended before the base class
    // tears down.
    StopServer();
    Orvhtml::TearDown();
  }

  // Starts orvhtml review and reads the address it prints.
  void StartServer(std::vector<std::string> extra = {}) {
    if (started_.empty()) started_ = "out";
    std::vector<std::string> arguments = {ORVHTML_PROGRAM, "review",   started_,   "--source",
                                          "site",          "--memory", "memory.db"};
    // The extra options go last, after the fixed ones, and may bring values of their own, as in
    // {"--glossary", "terms.csv"}.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    int out[2];
    // With O_CLOEXEC both pipe ends close in the child at execv. The copy that dup2 puts on
    // standard output does not inherit the flag, so it is the one end the server keeps.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      // The site, memory and output names are relative, so the child has to be in folder_ before
      // execv. Failures leave through _exit, so that the forked copy of the test program runs no
      // exit handlers and flushes no buffers it shares with the parent.
      if (chdir(folder_.c_str()) != 0) _exit(127);
      setenv("ORV_REGISTRY_FILE", (folder_ / "registry.db").c_str(), 1);
      std::vector<char*> argv;
      // execv wants writable char pointers ending in a null one. They point into the strings of
      // arguments, which must not be changed or resized after this.
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // The parent gives up its write end, or the read loop would never see the end of the pipe if
    // the child died before printing its line.
    close(out[1]);
    std::string line;
    // Reading blocks until the server prints its address, so no sleep or polling is needed. An
    // early end of the pipe leaves the line short or empty, and the prefix check below then fails
    // with what was read.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // http://127.0.0.1:PORT/TOKEN/
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    const size_t slash = line.find('/', prefix.size());
    port_ = std::stoi(line.substr(prefix.size(), slash - prefix.size()));
    base_ = line.substr(slash);  // "/TOKEN/"
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  void StopServer() {
    client_.reset();
    // Makes a second call, or one without a server, do nothing. Tests stop the server themselves
    // before they read the memory, and TearDown then calls this again.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits without a limit until the child has ended, which also reaps it; whatever the server
    // writes while stopping is done when this returns.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A stop signal ends the review cleanly (and, under the sanitizers, without a report).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // Uses EXPECT and an explicit return because gtest's ASSERT macros need a function returning
  // void. A status other than 200 is recorded as a failure, but the body is still parsed.
  Json GetJson(const std::string& path) {
    auto response = client_->Get((base_ + path).c_str());
    EXPECT_TRUE(response);
    if (!response) return {};
    EXPECT_EQ(response->status, 200) << path << ": " << response->body;
    return Json::parse(response->body);
  }
  // Hands back the raw result so that tests can check refusals too. It is false when no response
  // came at all, so callers test it before they read the status.
  httplib::Result Save(const Json& body) {
    return client_->Post((base_ + "api/save").c_str(), body.dump(), "application/json");
  }
  // The id of the page's text whose source reads `source`.
  int TextId(const Json& page, const std::string& source) {
    // The tests use the id found here as an index into page["texts"] as well, which relies on the
    // texts being listed by id from 0.
    for (const Json& text : page["texts"]) {
      if (text["source"] == source) return text["id"];
    }
    ADD_FAILURE() << "no text " << source;
    return -1;
  }
  // The memory as PO text. Besides being searched for an entry, it serves as a snapshot: equal
  // exports before and after show that nothing was stored.
  std::string Export() { return Run({"memory", "export", "-", "--memory", "memory.db"}).out; }

  std::string started_;  // the OUT reviewed
  pid_t pid_ = -1;
  int port_ = 0;
  std::string base_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(Review, ListsThePagesAndEachTextWithItsStateMarksAndPages) {
  // The review renders with a registry of its own: a Busy left in the user's does not stop it,
  // and stays as it was.
  ASSERT_EQ(Run({"settings", "set", "Busy", "1"}).status, 0);
  StartServer();
  Json pages = GetJson("api/pages");
  ASSERT_EQ(pages["pages"].size(), 2u);
  EXPECT_EQ(pages["pages"][0]["path"], "index.html");
  EXPECT_EQ(pages["pages"][1]["path"], "sub/other.html");
  EXPECT_EQ(pages["pages"][0]["texts"], 5);  // title, heading, two paragraphs, alt
  EXPECT_EQ(pages["reviewed"], 0);

  Json page = GetJson("api/page?path=index.html");
  // A reference into page, which therefore has to outlive it. In the texts {1} and {/1} stand
  // where the page has <b> and </b>.
  const Json& red = page["texts"][TextId(page, "The {1}red{/1} car is fast.")];
  EXPECT_EQ(red["origin"], "engine");
  EXPECT_EQ(red["translation"], "[Ţĥë {1}ŕëð{/1} çáŕ îš ƒášţ.]");
  EXPECT_EQ(red["pages"], 2);
  EXPECT_EQ(red["kept"], false);
  EXPECT_EQ(page["texts"][TextId(page, "Run {1}ls{/1} now.")]["kept"], true);

  // The served page says which element holds which text; the saved page says nothing of it.
  auto view = client_->Get((base_ + "view/index.html").c_str());
  ASSERT_TRUE(view);
  // The number before the colon is the page's place in the api/pages list, here 0 for index.html,
  // and the one after it is the text's id on that page.
  EXPECT_NE(view->body.find("<span data-orv=\"0:" + std::to_string(int(red["id"])) + "\">[Ţĥë <b>ŕëð</b>"),
            std::string::npos);
  EXPECT_NE(view->body.find("data-orv-attr="), std::string::npos);  // the alt text
  // Position 0 means the policy starts with sandbox; a missing header reads as empty, gives npos
  // and fails as well.
  EXPECT_EQ(view->get_header_value("Content-Security-Policy").find("sandbox"), 0u);
  EXPECT_EQ(orvtest::ReadFile(folder_ / "out/index.html").find("data-orv"), std::string::npos);
  auto style = client_->Get((base_ + "view/style.css").c_str());
  ASSERT_TRUE(style);
  EXPECT_EQ(style->status, 200);
  EXPECT_EQ(client_->Get((base_ + "src/sub/other.html").c_str())->body, kOther);
  EXPECT_EQ(Run({"settings", "get", "Busy"}).out, "1\n");
}

TEST_F(Review, ACorrectionIsKeptReviewedShownOnEveryPageAndWrittenByTheNextTranslate) {
  StartServer();
  Json page = GetJson("api/page?path=index.html");
  const int id = TextId(page, "The {1}red{/1} car is fast.");
  auto saved = Save({{"path", "index.html"}, {"id", id}, {"translation", "El coche {1}rojo{/1} es rápido."}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  Json after = Json::parse(saved->body);
  EXPECT_EQ(after["texts"][id]["origin"], "reviewed");
  EXPECT_EQ(after["texts"][id]["translation"], "El coche {1}rojo{/1} es rápido.");
  EXPECT_EQ(GetJson("api/pages")["reviewed"], 2);  // the text on both pages

  for (const char* shown : {"view/index.html", "view/sub/other.html"}) {
    auto view = client_->Get((base_ + shown).c_str());
    ASSERT_TRUE(view);
    EXPECT_NE(view->body.find("El coche <b>rojo</b> es rápido."), std::string::npos) << shown;
  }
  // Without --write OUT is left as it was.
  EXPECT_EQ(orvtest::ReadFile(folder_ / "out/index.html").find("rojo"), std::string::npos);
  // The server is ended before the export, so the memory is read as the review left it on disk.
  StopServer();

  const std::string po = Export();
  const size_t entry = po.find("msgstr \"El coche {1}rojo{/1} es rápido.\"");
  ASSERT_NE(entry, std::string::npos) << po;
  // PO entries are parted by blank lines, so the stretch from the last blank line up to msgstr
  // holds this entry's comments, flags and msgid. A fuzzy flag there would mark the translation as
  // not confirmed.
  const size_t start = po.rfind("\n\n", entry);
  const std::string before = po.substr(start, entry - start);
  EXPECT_EQ(before.find("fuzzy"), std::string::npos) << before;

  // The next translate writes it, with another engine too: it belongs to the languages.
  for (const char* engine : {"pseudo", "pseudo:reverse"}) {
    ASSERT_EQ(
        Run({"translate", "site", "--out-dir", "again", "--memory", "memory.db", "--quiet", "--engine", engine}).status,
        0);
    EXPECT_NE(orvtest::ReadFile(folder_ / "again/sub/other.html").find("El coche <b>rojo</b> es rápido."),
              std::string::npos)
        << engine;
    // Removed so that the second engine's run has to write the page itself and cannot pass on the
    // first run's file.
    fs::remove_all(folder_ / "again");
  }
}

TEST_F(Review, WithWriteTheCorrectedPagesGoIntoOut) {
  StartServer({"--write"});
  Json page = GetJson("api/page?path=sub/other.html");
  auto saved = Save({{"path", "sub/other.html"}, {"id", TextId(page, "Second text.")}, {"translation", "Segundo."}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  // Read straight after the reply, with the server still running: the page has to be on disk by
  // the time the save is answered.
  const std::string written = orvtest::ReadFile(folder_ / "out/sub/other.html");
  EXPECT_NE(written.find("<p>Segundo.</p>"), std::string::npos) << written;
  EXPECT_EQ(written.find("data-orv"), std::string::npos);
}

// A frame's copy is served from one page's render, and its texts are named by that page.
TEST_F(Review, AFramesTextsAreNamedByThePageWhoseRenderServesIt) {
  orvtest::WriteFile(folder_ / "site/sub/other.html", "<p>Top text.</p><iframe src=\"frame.html\"></iframe>");
  orvtest::WriteFile(folder_ / "site/sub/frame.html", "<p>Frame text.</p>");
  ASSERT_EQ(Run({"translate", "site", "--out-dir", "framed", "--memory", "memory.db", "--quiet"}).status, 0);
  started_ = "framed";
  StartServer();
  Json pages = GetJson("api/pages");
  ASSERT_EQ(pages["pages"].size(), 3u);
  // The list is index.html, sub/frame.html, sub/other.html, so the frame is page 1 and its only
  // text is expected below as "1:0".
  ASSERT_EQ(pages["pages"][1]["path"], "sub/frame.html");
  auto frame = client_->Get((base_ + "view/sub/frame.html").c_str());
  ASSERT_TRUE(frame);
  EXPECT_NE(frame->body.find("<span data-orv=\"1:0\">[Ƒŕáɱë ţëẋţ.]</span>"), std::string::npos) << frame->body;
  Json page = GetJson("api/page?path=sub/frame.html");
  EXPECT_EQ(page["texts"][0]["source"], "Frame text.");
  EXPECT_EQ(page["texts"][0]["pages"], 2);  // the frame and the page that holds it
}

// Every option that changes the answers keys them: with the run's glossary the review finds them.
TEST_F(Review, WithTheRunsGlossaryEveryAnswerIsFound) {
  orvtest::WriteFile(folder_ / "terms.csv", "car,car\n");
  ASSERT_EQ(
      Run({"translate", "site", "--out-dir", "glossed", "--memory", "memory.db", "--glossary", "terms.csv", "--quiet"})
          .status,
      0);
  started_ = "glossed";
  StartServer({"--glossary", "terms.csv"});
  Json page = GetJson("api/page?path=sub/other.html");
  // An answer not found in the memory would show another origin than "engine".
  for (const Json& text : page["texts"]) EXPECT_EQ(text["origin"], "engine") << text.dump();
}

// The texts an engine failed on, which the memory never keeps, stand in the source.
TEST_F(Review, ATextTheEngineFailedOnIsShownAsLeftInTheSource) {
  // Answers each JSON line with the text in capitals, or with an error if it contains "Second".
  // Capitals keep the length of these ASCII texts, so the runs go back with their positions
  // unchanged. The flush matters because the output is a pipe, where an answer would otherwise sit
  // in Python's buffer.
  orvtest::WriteFile(folder_ / "failing.py",
                     "import json, sys\n"
                     "for line in sys.stdin:\n"
                     "    r = json.loads(line)\n"
                     "    a = {'error': 'no'} if 'Second' in r['text'] else {'text': r['text'].upper()}\n"
                     "    if 'runs' in r and 'text' in a: a['runs'] = [{'start': x['start'], 'length': x['length']} "
                     "for x in r['runs']]\n"
                     "    print(json.dumps(a), flush=True)\n");
  const std::string engine = "command:python3 failing.py";
  orvtest::ProgramResult translated =
      Run({"translate", "site", "--out-dir", "failed", "--memory", "memory.db", "--engine", engine});
  ASSERT_EQ(translated.status, 6) << translated.err;  // some texts failed
  started_ = "failed";
  StartServer({"--engine", engine});
  Json page = GetJson("api/page?path=sub/other.html");
  EXPECT_EQ(page["texts"][TextId(page, "Second text.")]["origin"], "source");
  EXPECT_EQ(page["texts"][TextId(page, "Second text.")]["translation"], "Second text.");
  EXPECT_EQ(page["texts"][TextId(page, "Other")]["translation"], "OTHER");
}

TEST_F(Review, TheWordsApertiumDidNotKnowComeWithTheirText) {
  if (!fs::exists("/usr/share/apertium/modes/eng-spa.mode")) {
    GTEST_SKIP() << "apertium-eng-spa is not installed (apt-get install apertium apertium-eng-spa)";
  }
  orvtest::WriteFile(folder_ / "site/sub/other.html", "<p>The zorblax is red.</p>");
  ASSERT_EQ(Run({"translate", "site", "--out-dir", "spanish", "--memory", "memory.db", "--engine", "apertium:eng-spa",
                 "--quiet"})
                .status,
            0);
  started_ = "spanish";
  StartServer({"--engine", "apertium:eng-spa"});
  Json page = GetJson("api/page?path=sub/other.html");
  // The rewritten page has no title, so its paragraph is the only text.
  ASSERT_EQ(page["texts"].size(), 1u);
  EXPECT_EQ(page["texts"][0]["origin"], "engine");
  EXPECT_EQ(page["texts"][0]["unknown"], Json::array({"zorblax"})) << page.dump();
}

TEST_F(Review, AMemoryThatCannotBeWrittenSaysSoAndKeepsItsEntry) {
  // The file refuses every new or changed entry, as a full disk or a lock held too long would.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder_ / "memory.db").c_str(), &db), SQLITE_OK);
  // The triggers are stored in the database file, so they hold for the server's own connection
  // too. RAISE(ABORT) undoes the statement and fails it with "disk full", the message the 500
  // reply has to carry. They come after SetUp has filled the memory, which they would have
  // blocked. Deletes still work, so the export compared at the end would show an entry that was
  // removed and not put back.
  ASSERT_EQ(
      sqlite3_exec(db,
                   "CREATE TRIGGER no_insert BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                   "CREATE TRIGGER no_update BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Export();
  StartServer();
  Json page = GetJson("api/page?path=index.html");
  const int id = TextId(page, "Welcome home");
  auto saved = Save({{"path", "index.html"}, {"id", id}, {"translation", "Bienvenido"}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 500);
  EXPECT_NE(saved->body.find("disk full"), std::string::npos) << saved->body;
  EXPECT_EQ(GetJson("api/page?path=index.html")["texts"][id]["origin"], "engine");
  auto view = client_->Get((base_ + "view/index.html").c_str());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->body.find("Bienvenido"), std::string::npos);
  StopServer();
  EXPECT_EQ(Export(), before);
}

TEST_F(Review, RefusesWhatItMustAndChangesNothing) {
  StartServer();
  Json page = GetJson("api/page?path=index.html");
  const int id = TextId(page, "The {1}red{/1} car is fast.");
  // A body that would be accepted with the right token, origin and host, so the cases that send it
  // can be refused only for those.
  const std::string good = Json{{"path", "index.html"}, {"id", id}, {"translation", "Bien {1}rojo{/1}."}}.dump();
  const std::string memoryBefore = Export();
  const std::string outBefore = orvtest::ReadFile(folder_ / "out/index.html");
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    bool post;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
  };
  // The expected statuses follow the kind of refusal: 403 for who asks or for a path that leads
  // outside, 400 for a body that cannot be used, 404 for an unknown page or text, and 422 for a
  // translation whose marks do not match the source, such as one that opens run 1 twice.
  const std::vector<Case> cases = {
      {"no token", false, "/api/pages", {}, "", 403},
      {"no token, saving", true, "/api/save", {}, good, 403},
      {"a wrong token", true, "/0123456789abcdef0123456789abcdef/api/save", {}, good, 403},
      {"a foreign origin", true, base_ + "api/save", {{"Origin", "http://evil.example"}}, good, 403},
      {"another port's origin", true, base_ + "api/save", {{"Origin", "http://127.0.0.1:1"}}, good, 403},
      {"a foreign host (DNS rebinding)",
       true,
       base_ + "api/save",
       {{"Host", "evil.example:" + std::to_string(port_)}},
       good,
       403},
      {"a path out of OUT", false, base_ + "out/../secret.txt", {}, "", 403},
      {"a path out of SRC", false, base_ + "src/../secret.txt", {}, "", 403},
      {"an escaped path out of the view", false, base_ + "view/%2e%2e/secret.txt", {}, "", 403},
      {"an absolute path", false, base_ + "src//etc/passwd", {}, "", 403},
      {"a body that is no JSON", true, base_ + "api/save", {}, "path=index.html", 400},
      {"a body without the id", true, base_ + "api/save", {}, R"({"path":"index.html","translation":"x"})", 400},
      {"an id that is text", true, base_ + "api/save", {}, R"({"path":"index.html","id":"2","translation":"x"})", 400},
      {"a text that does not exist",
       true,
       base_ + "api/save",
       {},
       Json{{"path", "index.html"}, {"id", 99}, {"translation", "x"}}.dump(),
       404},
      {"a page that does not exist",
       true,
       base_ + "api/save",
       {},
       Json{{"path", "none.html"}, {"id", 0}, {"translation", "x"}}.dump(),
       404},
      {"a lost formatting mark",
       true,
       base_ + "api/save",
       {},
       Json{{"path", "index.html"}, {"id", id}, {"translation", "Bien rojo."}}.dump(),
       422},
      {"runs that cross",
       true,
       base_ + "api/save",
       {},
       Json{{"path", "index.html"}, {"id", id}, {"translation", "{1}Bien{/1}{1}x{/1}"}}.dump(),
       422},
      {"a page listing for no page", false, base_ + "api/page?path=none.html", {}, "", 404},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = c.headers;
    // Headers can hold a name more than once, so the real host is added only where the case has
    // not set its own; otherwise the foreign host case would send two.
    if (headers.find("Host") == headers.end()) headers.emplace("Host", host);
    auto response = c.post ? client_->Post(c.path.c_str(), headers, c.body, "application/json")
                           : client_->Get(c.path.c_str(), headers);
    ASSERT_TRUE(response) << c.what;
    EXPECT_EQ(response->status, c.status) << c.what << ": " << response->body;
    // With exceptions off, a body that is not JSON parses to a discarded value that contains
    // nothing, so the check fails under the case's name and the loop goes on.
    EXPECT_TRUE(Json::parse(response->body, nullptr, false).contains("error")) << c.what;
  }
  EXPECT_EQ(GetJson("api/pages")["reviewed"], 0);
  StopServer();
  EXPECT_EQ(Export(), memoryBefore);
  EXPECT_EQ(orvtest::ReadFile(folder_ / "out/index.html"), outBefore);
}

}  // namespace
