// orvhtml end to end: the program run as a user runs it, on small pages and on corpus pages.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/host/orvhtml_fixture.h"

namespace {

using orvtest::FilesUnder;
using orvtest::Orvhtml;
using orvtest::ProgramResult;
using orvtest::ProgramRun;
using orvtest::ReadFile;
using orvtest::WriteFile;
namespace fs = std::filesystem;

// One frame sits beside the page and one in a subfolder, so a test on this page covers both
// following the frames and keeping their relative folders in the output.
constexpr char kFramesetPage[] =
    "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
    "<frame src='left.html'><frame src='sub/right.html'></frameset></html>";
constexpr char kLeftPage[] = "<html><body><p>Left side</p></body></html>";
constexpr char kRightPage[] = "<html><body><p>Right <b>side</b></p></body></html>";

// Paths given to the program are relative to the test's own folder, the same one that Path()
// resolves against, so "out" on the command line and Path("out") are the same place.
TEST_F(Orvhtml, TranslatesAFramesetPageWithItsFramesIntoAnOutputFolder) {
  WriteFile(Path("in/index.html"), kFramesetPage);
  WriteFile(Path("in/left.html"), kLeftPage);
  WriteFile(Path("in/sub/right.html"), kRightPage);

  ProgramResult result =
      Run({"translate", "in/index.html", "--out-dir", "out", "--progress", "plain", "--mode", "quick"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The whole list is compared, so an extra output fails the test just as a missing one does. The
  // frame from sub/ must keep that folder, since the frameset page refers to it by that path.
  EXPECT_EQ(FilesUnder(Path("out")), (std::vector<std::string>{"index.html", "left.html", "sub/right.html"}));
  EXPECT_NE(ReadFile(Path("out/left.html")).find("[Ļëƒţ šîðë]"), std::string::npos);
  // Quick mode hands the text before the bold word and the bold word to the engine separately, so
  // each gets its own pair of brackets. Structured mode would put one pair around the whole
  // paragraph.
  EXPECT_NE(ReadFile(Path("out/sub/right.html")).find("[Ŕîĝĥţ] <b>[šîðë]</b>"), std::string::npos);
  // The inputs are as they were, and the user is told where the results went.
  EXPECT_EQ(ReadFile(Path("in/left.html")), kLeftPage);
  EXPECT_EQ(ReadFile(Path("in/sub/right.html")), kRightPage);
  // The four words are "Left side" and "Right side" from the two frames; the title "Frames" is not
  // among them. The [1/1] counts pages named on the command line, so the frames do not raise it.
  EXPECT_NE(result.err.find("[1/1] in/index.html: translated (4 words, "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" -> out/index.html, out/left.html, out/sub/right.html\n"), std::string::npos)
      << result.err;
  // The test never runs register, so this message shows that translate registers the component
  // itself when the registry does not have it yet.
  EXPECT_NE(result.err.find("registered the component"), std::string::npos) << result.err;
}

TEST_F(Orvhtml, QuickModeTranslatesTheFramesOfTheExamplePage) {
  // Quick mode rewrites the whole body, frames and all; the frame page must still be translated.
  fs::path examples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  if (!fs::exists(examples / "index.html")) GTEST_SKIP() << "examples not found at " << examples;
  ProgramResult result =
      Run({"translate", (examples / "index.html").string(), "--out-dir", "out", "--mode", "quick", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The page is given by its full path, yet the output lands directly in out: folders above the
  // page are not reproduced there.
  EXPECT_EQ(FilesUnder(Path("out")), (std::vector<std::string>{"hours.html", "index.html"}));
  std::string hours = ReadFile(Path("out/hours.html"));
  EXPECT_NE(hours.find("<th>[Ðáý]</th>"), std::string::npos) << hours;
  EXPECT_NE(hours.find("<b>[çļöšëð]</b>"), std::string::npos) << hours;
}

TEST_F(Orvhtml, TranslatesInStructuredModeUnlessToldOtherwise) {
  // One block with its formatted word inside it, and the document title: both only the
  // structured mode does.
  WriteFile(Path("page.html"), "<html><head><title>Hello</title></head><body><p>Hello <i>world</i></p></body></html>");
  // Here the options come before and after the page name, and --mode is left out so that the
  // default decides.
  ProgramResult result = Run({"translate", "-o", "done.html", "page.html", "--quiet"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string translated = ReadFile(Path("done.html"));
  EXPECT_NE(translated.find("<title>[Ĥëļļö]</title>"), std::string::npos) << translated;
  // The closing mark follows the formatted word's slice; with no text after the word in the
  // source it is written where the word's range ends, inside the element.
  EXPECT_NE(translated.find("<p>[Ĥëļļö <i>ŵöŕļð]</i></p>"), std::string::npos) << translated;
}

TEST_F(Orvhtml, WritesTheTopPageToTheOutputFileAndItsFramesBesideIt) {
  WriteFile(Path("page.html"),
            "<html><head><title>T</title></head><body><p>Hello <i>world</i></p><iframe src='inner.html'></iframe>"
            "</body></html>");
  WriteFile(Path("inner.html"), "<p>Inner text</p>");
  ProgramResult result = Run({"translate", "-o", "done/result.html", "page.html", "--quiet", "--mode", "quick"});
  ASSERT_EQ(result.status, 0) << result.err;
  // An empty error stream is a strict check: this run also has to register the component, which
  // the first test sees announced, and --quiet must silence that as well.
  EXPECT_EQ(result.err, "");
  // Only the top page takes the name given with -o. The frame keeps its own name and goes into the
  // same folder, done, which the program has to create.
  EXPECT_EQ(FilesUnder(Path("done")), (std::vector<std::string>{"inner.html", "result.html"}));
  EXPECT_NE(ReadFile(Path("done/result.html")).find("<p>[Ĥëļļö] <i>[ŵöŕļð]</i></p>"), std::string::npos);
}

TEST_F(Orvhtml, NeverOverwritesAnInputUnlessAskedTo) {
  const std::string page = "<html><body><p>Keep me</p></body></html>";
  WriteFile(Path("page.html"), page);
  // The output is spelled "./page.html" while the input is "page.html", so comparing the two
  // strings would not notice that they are one file.
  ProgramResult refused = Run({"translate", "page.html", "-o", "./page.html"});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("is the input"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(Path("page.html")), page);

  ProgramResult inPlace = Run({"translate", "--in-place", "page.html", "--quiet"});
  ASSERT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_NE(ReadFile(Path("page.html")).find("[Ķëëþ ɱë]"), std::string::npos);
  // The translation replaces the page under its own name, and the listing of the folder must show
  // nothing beside it.
  EXPECT_EQ(FilesUnder(folder_), std::vector<std::string>{"page.html"});
}

TEST_F(Orvhtml, APageThatCannotBeOpenedIsCountedAsFailed) {
  WriteFile(Path("good.html"), "<p>Good</p>");
  // The page that opens comes first and the missing one second. The run must still translate the
  // good page, and then report the failure through its status.
  ProgramResult result = Run({"translate", "good.html", "missing.html", "--out-dir", "out"});
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("orvhtml: missing.html: cannot open (No such file or directory)\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("1 page translated, 1 failed, 0 skipped"), std::string::npos) << result.err;
  EXPECT_EQ(FilesUnder(Path("out")), std::vector<std::string>{"good.html"});
}

TEST_F(Orvhtml, ReadsStandardInputAndWritesStandardOutput) {
  // No output option is needed with "-": the result goes to standard output. For a named page the
  // same omission is an error, as the table of error cases below checks.
  ProgramResult result = Run({"translate", "-", "--engine", "pseudo:reverse", "--quiet"},
                             "<html><body><p>one two three.</p></body></html>");
  ASSERT_EQ(result.status, 0) << result.err;
  // The reverse engine turns the word order around but keeps the full stop at the end, so "one two
  // three." becomes "three two one." before the letters are accented. This shows that the sentence
  // reached the engine as one text.
  EXPECT_NE(result.out.find("<p>[ţĥŕëë ţŵö öñë.]</p>"), std::string::npos) << result.out;
}

TEST_F(Orvhtml, KeepsCodeAndSaysTheLanguageUnlessAskedToRunAsSpecified) {
  WriteFile(Path("page.html"),
            "<html lang=\"en\"><body><p>Run <code>ls</code> <span translate=\"no\">keep</span> "
            "<input placeholder=\"name\"></p></body></html>");
  // Each case runs in both modes, six runs in all, and every expected piece must occur somewhere
  // in the output. The pieces are short so that they hold in either mode.
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> expected;
  };
  // The first case keeps code and the translate="no" span and labels both with the source
  // language. The second translates the code, as "ls" turning into "ļš" shows, and adds dir="rtl"
  // for Arabic. The third leaves the page's lang and the placeholder alone, but translates even
  // the span marked translate="no".
  const Case cases[] = {
      {{"--from", "en", "--to", "es"},
       {"<html lang=\"es\">", "<code lang=\"en\">ls</code>", "<span translate=\"no\" lang=\"en\">keep</span>",
        "placeholder=\"[ñáɱë]\""}},
      // Where the pseudo engine's marks fall depends on the mode; the letters do not.
      {{"--to", "ar", "--translate-code"}, {"<html lang=\"ar\" dir=\"rtl\">", "ļš", ">keep</span>"}},
      {{"--as-specified", "--to", "es"}, {"<html lang=\"en\">", "ļš", "ķëëþ", "placeholder=\"name\""}},
  };
  for (const char* mode : {"structured", "quick"}) {
    for (const Case& c : cases) {
      // Each run writes over the done.html of the run before it, so a failed run must end the test
      // through the ASSERT below; otherwise the checks would read the previous result.
      std::vector<std::string> arguments = {"translate", "-o", "done.html", "page.html", "--quiet", "--mode", mode};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      ProgramResult result = Run(arguments);
      ASSERT_EQ(result.status, 0) << result.err;
      const std::string translated = ReadFile(Path("done.html"));
      for (const std::string& piece : c.expected) {
        EXPECT_NE(translated.find(piece), std::string::npos) << mode << " " << c.options[0] << ": " << piece << "\n"
                                                             << translated;
      }
    }
  }
}

TEST_F(Orvhtml, GivesADistinctStatusAndAClearMessageForEachKindOfError) {
  WriteFile(Path("page.html"), "<p>x</p>");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // Status 2 stands for a command line or setting value that is not accepted, 3 for a file that
  // cannot be read or written, and 6 for an engine that is not available. The folder under /proc
  // serves as an output that cannot be created, even by root.
  const Case cases[] = {
      {{}, 2, "Usage: orvhtml COMMAND"},
      {{"fly"}, 2, "unknown command \"fly\""},
      {{"translate", "page.html"}, 2, "say where the translation goes"},
      {{"translate", "page.html", "--out-dir", "o", "--bogus"}, 2, "unknown option --bogus"},
      {{"translate", "page.html", "--out-dir"}, 2, "option --out-dir needs a value"},
      {{"translate", "page.html", "-o", "a.html", "--in-place"}, 2, "give only one of"},
      {{"translate", "page.html", "--out-dir", "o", "--mode", "fast"}, 2, "--mode is structured or quick"},
      {{"translate", "page.html", "--out-dir", "o", "--engine", "babel"}, 2, "apertium:PAIR"},
      {{"translate", "page.html", "--out-dir", "o", "--charset", "utf-7"}, 2, "--charset takes a label"},
      {{"translate", "missing.html", "--out-dir", "o"}, 3, "missing.html"},
      {{"translate", "page.html", "--out-dir", "/proc/orvhtml-out"}, 3, "/proc/orvhtml-out"},
      {{"translate", "page.html", "--out-dir", "o", "--engine", "apertium:xxx-yyy"}, 6, "apertium-xxx-yyy"},
      {{"settings", "set", "QuickMode", "many"}, 2, "whole number"},
      {{"settings", "get", "Colour"}, 2, "unknown setting"},
      {{"translate", "page.html", "--out-dir", "o", "--to", "en_GB"}, 2, "BCP 47"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run(c.arguments);
    // The first case has no arguments, so taking arguments[0] without this test would read past
    // the end of an empty vector.
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0] + " ...";
    EXPECT_EQ(result.status, c.status) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
  }
  // Many of the cases name "o" as their output folder. One check after the loop is enough, because
  // a folder made by any of them would still be there.
  EXPECT_FALSE(fs::exists(Path("o")));
}

TEST_F(Orvhtml, ExplainsARefusedRunAndWritesNothing) {
  WriteFile(Path("page.html"), "<p>x</p>");
  // Settings are kept in the registry between runs, so a value set by one run of the program
  // governs the next.
  ASSERT_EQ(Run({"settings", "set", "Busy", "1"}).status, 0);
  ProgramResult busy = Run({"translate", "page.html", "--out-dir", "out"});
  EXPECT_EQ(busy.status, 5);
  EXPECT_NE(busy.err.find("orvhtml settings set Busy 0"), std::string::npos) << busy.err;
  EXPECT_FALSE(fs::exists(Path("out")));

  // The name is in lower case on purpose: setting names are matched without regard to case. If
  // "busy" did not reach Busy, the next run would be refused for Busy and not for PopUpWnd.
  ASSERT_EQ(Run({"settings", "set", "busy", "0"}).status, 0);
  ASSERT_EQ(Run({"settings", "set", "Context", "1"}).status, 0);
  // The refusal needs both settings. PopUpWnd stays 0 for the rest of the test, and the last run
  // still succeeds once Context has been reset.
  ASSERT_EQ(Run({"settings", "set", "PopUpWnd", "0"}).status, 0);
  ProgramResult ignored = Run({"translate", "page.html", "--out-dir", "out"});
  EXPECT_EQ(ignored.status, 5);
  EXPECT_NE(ignored.err.find("PopUpWnd is 0"), std::string::npos) << ignored.err;
  // The component reset Context, so the next run goes ahead.
  EXPECT_EQ(Run({"translate", "page.html", "--out-dir", "out", "--quiet"}).status, 0);
}

TEST_F(Orvhtml, SettingsCanBeListedReadAndWritten) {
  ASSERT_EQ(Run({"settings", "set", "QuickMode", "0"}).status, 0);
  // The value "01" shows that a setting is stored and listed as the text that was given; a number
  // written back would come out as "1".
  ASSERT_EQ(Run({"settings", "set", "Busy", "01"}).status, 0);
  EXPECT_EQ(Run({"settings", "get", "QuickMode"}).out, "0\n");
  ProgramResult list = Run({"settings"});
  // Names are padded to a column of eleven characters: "Busy" is followed by seven spaces and
  // "PopUpWnd" by three. A change of the column width breaks both checks.
  EXPECT_NE(list.out.find("Busy       01"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("PopUpWnd   (not set)"), std::string::npos) << list.out;
  // A run writes QuickMode from --mode.
  WriteFile(Path("page.html"), "<p>x</p>");
  // Busy has to be cleared first, since a run that finds it set to 1 is refused with status 5 and
  // would not reach the point of writing QuickMode.
  ASSERT_EQ(Run({"settings", "set", "Busy", "0"}).status, 0);
  ASSERT_EQ(Run({"translate", "page.html", "--out-dir", "out", "--mode", "quick", "-q"}).status, 0);
  EXPECT_EQ(Run({"settings", "get", "QuickMode"}).out, "1\n");
}

TEST_F(Orvhtml, TranslatesPlainTexts) {
  ProgramResult result = Run({"text", "Hello", "", "two words"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The empty argument yields an empty line without brackets, so output lines still match the
  // arguments one to one. "two words" is a single argument and therefore a single text.
  EXPECT_EQ(result.out, "[Ĥëļļö]\n\n[ţŵö ŵöŕðš]\n");
  // With no texts on the command line they are read from standard input, one per line. The words
  // are reversed within "one two" only, so lines are translated separately. This call also covers
  // the --engine=VALUE spelling.
  ProgramResult piped = Run({"text", "--engine=pseudo:reverse"}, "one two\nthree\n");
  EXPECT_EQ(piped.out, "[ţŵö öñë]\n[ţĥŕëë]\n");
}

TEST_F(Orvhtml, RegistersAndUnregistersTheComponent) {
  ProgramResult registered = Run({"register"});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_EQ(Run({"unregister"}).status, 0);
  // translate registers it again by itself, and says so.
  WriteFile(Path("page.html"), "<p>x</p>");
  ProgramResult result = Run({"translate", "page.html", "--out-dir", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("registered the component"), std::string::npos) << result.err;
  // A component file that does not exist gives status 1, apart from the statuses 2 to 6 that the
  // other tests expect for errors.
  EXPECT_EQ(Run({"register", "--component", "nowhere.so"}).status, 1);
}

TEST_F(Orvhtml, SaysWhenTheRegistryNamesAnotherComponentFile) {
  // As after an upgrade that moved the component: another copy of it is the registered one.
  const fs::path beside = fs::path(ORVHTML_PROGRAM).parent_path() / "libOrvHTMLParser.so";
  fs::create_directories(Path("old"));
  fs::copy_file(beside, Path("old/libOrvHTMLParser.so"));
  // The registry now names the copy in the old folder, while the program still has its own
  // component file beside it.
  ASSERT_EQ(Run({"register", "--component", Path("old/libOrvHTMLParser.so").string()}).status, 0);
  WriteFile(Path("page.html"), "<p>x</p>");
  ProgramResult other = Run({"translate", "page.html", "--out-dir", "out"});
  // The mismatch is only reported; the page is translated all the same and the status stays 0.
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.err.find("the registry names the component " + Path("old/libOrvHTMLParser.so").string()),
            std::string::npos)
      << other.err;
  // Without --component, register puts the program's own file back in the registry, so the next
  // run has nothing to report.
  ASSERT_EQ(Run({"register"}).status, 0);
  ProgramResult own = Run({"translate", "page.html", "--out-dir", "out2"});
  EXPECT_EQ(own.err.find("the registry names"), std::string::npos) << own.err;
}

// A page whose quick-mode attribute pass makes many engine calls, for the stop tests.
std::string ManyTitles() {
  std::string page = "<html><body>";
  // Thirty paragraphs with a title and a text each make sixty texts. At the 150 milliseconds that
  // the stop test sets for its slow engine, that is 60 x 0.15 = 9 seconds.
  for (int i = 0; i < 30; ++i) page += "<p title='Title " + std::to_string(i) + "'>Text " + std::to_string(i) + "</p>";
  return page + "</body></html>";
}

TEST_F(Orvhtml, CtrlCStopsTheRunAndLeavesNoOutput) {
  WriteFile(Path("page.html"), ManyTitles());
  // The run is put together by hand because the test needs the onStart hook to learn the process
  // id. That means giving the program path, registry and folder here as well.
  ProgramRun run;
  run.arguments = {ORVHTML_PROGRAM,   "translate",  "page.html", "--out-dir", "out",  "--engine",
                   "pseudo:slow=150", "--progress", "plain",     "--mode",    "quick"};
  // This must be the same registry that Run uses, or the check of Busy at the end would read a
  // file that the stopped run never touched.
  run.environment = {"ORV_REGISTRY_FILE=" + Registry()};
  run.folder = folder_.string();
  // The page takes nine seconds: a second in, it is being translated.
  std::thread interrupter;
  // The wait happens in a thread of its own so that the hook returns at once and RunProgram can go
  // on. The thread copies pid, since the hook's parameter is gone by the time the signal is sent.
  run.onStart = [&interrupter](pid_t pid) {
    interrupter = std::thread([pid] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      kill(pid, SIGINT);
    });
  };
  ProgramResult result = orvtest::RunProgram(run);
  // The thread must be joined before it goes out of scope, because destroying a std::thread that
  // is still joinable ends the test program. This comes before the first check for the same
  // reason.
  interrupter.join();
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_NE(result.err.find("[1/1] page.html: stopped; nothing written for it"), std::string::npos) << result.err;
  // Not even the output folder may exist after a stop, although the run had been told to write
  // there.
  EXPECT_FALSE(fs::exists(Path("out")));
  // A stopped run clears Busy, so the next one is not refused.
  EXPECT_EQ(Run({"settings", "get", "Busy"}).out, "0\n");
}

TEST_F(Orvhtml, ASecondCtrlCEndsTheProgramAtOnceWithoutOutput) {
  WriteFile(Path("page.html"), ManyTitles());
  // An engine that says when it is inside a call and then takes long, answering from a helper in
  // a session of its own that the first Ctrl-C does not end: that cannot be acted on before the
  // call returns, so the second one finds the run still going.
  WriteFile(Path("slow-engine"),
            "#!/bin/sh\nwhile read line; do setsid sh -c 'touch in-call; sleep 5; echo \"{\\\"text\\\": \\\"x\\\"}\"'; "
            "done\n");
  // A file written by WriteFile is not necessarily executable, and the engine is started by its
  // path, so the execute permission has to be added.
  fs::permissions(Path("slow-engine"), fs::perms::owner_all);
  ProgramRun run;
  run.arguments = {ORVHTML_PROGRAM, "translate",     "page.html", "--out-dir",
                   "out",           "--no-prefetch", "--engine",  "command:./slow-engine"};
  run.environment = {"ORV_REGISTRY_FILE=" + Registry()};
  run.folder = folder_.string();
  std::thread interrupter;
  // The script touches in-call relative to its working folder, which is the run's folder, so the
  // test finds the marker there.
  fs::path marker = Path("in-call");
  run.onStart = [&](pid_t pid) {
    interrupter = std::thread([pid, marker] {
      // The wait ends after at most 1000 x 10 milliseconds, ten seconds, and the signals are sent
      // even then, so an engine that never starts cannot hold the test forever.
      for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The second signal right behind the first, and of another kind: two of one kind sent
      // while the first is still pending are one, and the first stop now ends the engines at
      // once, so a later second signal may find the run already over.
      kill(pid, SIGINT);
      kill(pid, SIGTERM);
    });
  };
  auto started = std::chrono::steady_clock::now();
  ProgramResult result = orvtest::RunProgram(run);
  interrupter.join();
  // The status is 130, the shell's convention of 128 plus 2 for SIGINT, although the second signal
  // sent here is SIGTERM.
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
  // The helper sleeps for five seconds inside the engine call. Ending in under four shows that the
  // program did not wait for that call to return.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(Orvhtml, TranslatesCorpusPages) {
  const std::string corpus = ORV_CORPUS_DIR;
  const char* pages[] = {"pages/apache-da-index/index.html", "pages/lynx-edit-help/edit_help.html",
                         "pages/cups-tmpl-edit-config/edit-config.tmpl"};
  for (const char* page : pages) {
    fs::path input = fs::path(corpus) / page;
    if (!fs::exists(input)) GTEST_SKIP() << "corpus not found at " << corpus;
    // The input is read before the run so that the last check of the loop can show that the corpus
    // file was left untouched.
    std::string before = ReadFile(input);
    // Each page gets an output folder named after its own folder, for example out/lynx-edit-help
    // for pages/lynx-edit-help/edit_help.html, which keeps the results of the three runs apart.
    fs::path out = Path("out") / fs::path(page).parent_path().filename();
    ProgramResult result = Run({"translate", input.string(), "--out-dir", out.string(), "-q"});
    ASSERT_EQ(result.status, 0) << page << "\n" << result.err;
    std::string translated = ReadFile(out / input.filename());
    // Marked, accented texts: a mark followed by a letter outside ASCII.
    bool marked = false;
    // A bracket may be part of the page itself, so the search goes on until one is followed by a
    // suitable byte. In UTF-8 the accented letters from U+00C0 up begin with 0xC3 or more; "Ĥ",
    // for example, begins with 0xC4. The cast is needed because char may be signed, and such a
    // byte would then compare as negative.
    for (size_t at = translated.find('['); at != std::string::npos && !marked; at = translated.find('[', at + 1)) {
      marked = at + 1 < translated.size() && static_cast<unsigned char>(translated[at + 1]) >= 0xC3;
    }
    EXPECT_TRUE(marked) << page;
    EXPECT_EQ(ReadFile(input), before) << page;
  }
}

TEST_F(Orvhtml, TranslatesACorpusFramesetWithItsFrameDocuments) {
  fs::path input = fs::path(ORV_CORPUS_DIR) / "pages/junit-api-frameset/index.html";
  if (!fs::exists(input)) GTEST_SKIP() << "corpus not found at " << ORV_CORPUS_DIR;
  ProgramResult result = Run({"translate", input.string(), "--out-dir", "out", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> files = FilesUnder(Path("out"));
  // At least three files are expected, the frameset page and the two frames named below; the lower
  // bound leaves room for further frame documents.
  EXPECT_GE(files.size(), 3u);
  for (std::string frame : {"overview-frame.html", "allclasses-frame.html"}) {
    ASSERT_NE(std::find(files.begin(), files.end(), frame), files.end()) << frame;
    // The check only asks that the text changed, which is enough to tell a translated frame from
    // one that was merely copied.
    EXPECT_NE(ReadFile(Path("out") / frame), ReadFile(input.parent_path() / frame)) << frame;
  }
}

TEST_F(Orvhtml, TranslatesCorpusPagesWithApertiumInQuickMode) {
  // This test depends on an installed language pair, so it looks for the pair's mode file first
  // and is skipped where that is missing.
  if (!fs::exists("/usr/share/apertium/modes/eng-spa.mode")) {
    GTEST_SKIP() << "apertium-eng-spa is not installed (apt-get install apertium apertium-eng-spa)";
  }
  for (const char* page : {"pages/lynx-edit-help/edit_help.html", "pages/validator-frameset/html40-frameset.html"}) {
    fs::path input = fs::path(ORV_CORPUS_DIR) / page;
    if (!fs::exists(input)) GTEST_SKIP() << "corpus not found at " << ORV_CORPUS_DIR;
    fs::path out = Path("out") / fs::path(page).parent_path().filename();
    ProgramResult result = Run({"translate", input.string(), "--out-dir", out.string(), "--engine", "apertium:eng-spa",
                                "--mode", "quick", "-q"});
    ASSERT_EQ(result.status, 0) << page << "\n" << result.err;
    // Output names are relative to out and mirror the folder of the input, so the same name leads
    // to the source of each page or frame for the comparison.
    for (const std::string& file : FilesUnder(out)) {
      std::string translated = ReadFile(out / file);
      EXPECT_NE(translated, ReadFile(input.parent_path() / file)) << file;
      EXPECT_EQ(translated.find("[["), std::string::npos) << file << ": a mark was left in";
    }
  }
}

}  // namespace
