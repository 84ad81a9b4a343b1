// What a run keeps as it is: PRE and the code elements by default, the user's stored choice, and
// --keep / --keep-only, which the run writes to the settings without replacing the user's.
#include <gtest/gtest.h>

#include "tests/host/orvhtml_fixture.h"

namespace {

using orvtest::Orvhtml;
using orvtest::ProgramResult;
using orvtest::ReadFile;
using orvtest::WriteFile;

// Each piece answers one question: a plain PRE and a CODE for the defaults, a span that is kept
// only on request, and a PRE whose translate="yes" overrides the default.
constexpr char kPage[] =
    "<html><body><pre>make all</pre><p>Run <code>ls</code> <span class=\"k\">keep</span></p>"
    "<pre translate=\"yes\">say</pre></body></html>";

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class KeptChoice : public Orvhtml {
 protected:
  // The translated page, and what the run left in KeptSelectors.
  std::string Translate(std::vector<std::string> options, const char* mode = "structured") {
    // The options follow the page name, so they are read after a positional argument. The failure
    // check is EXPECT because ASSERT cannot be used in a function that returns a value.
    std::vector<std::string> arguments = {"translate", "-o", "done.html", "page.html", "-q", "--mode", mode};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ProgramResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(Path("done.html"));
  }
  // Returns the value as printed, line end included, so an empty setting reads as "\n".
  std::string Setting(const std::string& name) { return Run({"settings", "get", name}).out; }
};

TEST_F(KeptChoice, PreAndCodeAreKeptUnlessTheRunSaysOtherwise) {
  WriteFile(Path("page.html"), kPage);
  for (const char* mode : {"structured", "quick"}) {
    std::string page = Translate({}, mode);
    EXPECT_TRUE(Has(page, "<pre>make all</pre>")) << mode << page;
    EXPECT_TRUE(Has(page, "<code>ls</code>")) << mode << page;
    EXPECT_FALSE(Has(page, ">say</pre>")) << "translate=\"yes\" translates a PRE: " << mode << page;
    // --translate-code lifts both defaults at once, the PRE as well as the CODE inside a
    // paragraph.
    page = Translate({"--translate-code"}, mode);
    EXPECT_FALSE(Has(page, "make all")) << mode << page;
    EXPECT_FALSE(Has(page, ">ls<")) << mode << page;
    // --keep-only replaces the default list, so the PRE is translated again, and --keep adds to
    // what is left. The span matches both selectors.
    page = Translate({"--keep", ".k", "--keep-only", "span"}, mode);
    EXPECT_FALSE(Has(page, "make all")) << mode << page;
    EXPECT_TRUE(Has(page, ">keep</span>")) << mode << page;
  }
}

TEST_F(KeptChoice, TheUsersStoredChoiceServesEveryRunAndTheRunsOwnChoiceNeverReplacesIt) {
  WriteFile(Path("page.html"), kPage);
  // Stored with spaces between the names. The run later reports the same choice in KeptSelectors
  // with commas, as a selector list.
  ASSERT_EQ(Run({"settings", "set", "KeptElements", "code kbd samp var pre span"}).status, 0);
  std::string page = Translate({});
  EXPECT_TRUE(Has(page, ">keep</span>")) << page;
  EXPECT_EQ(Setting("KeptSelectors"), "code, kbd, samp, var, pre, span\n");

  // Replaces the user's list for this run alone: PRE and span are translated, KeptSelectors shows
  // "code", and KeptElements is untouched.
  page = Translate({"--keep-only", "code"});
  EXPECT_FALSE(Has(page, "make all")) << page;
  EXPECT_FALSE(Has(page, ">keep</span>")) << page;
  EXPECT_EQ(Setting("KeptSelectors"), "code\n") << "the settings show what the run used";
  EXPECT_EQ(Setting("KeptElements"), "code kbd samp var pre span\n") << "the user's choice stays";

  // "#none" matches nothing on the page, so what the run keeps is the user's own list. It still
  // shows up at the end of KeptSelectors, which proves that --keep adds to the stored choice and
  // not to the list left by the run before.
  page = Translate({"--keep", "#none"});
  EXPECT_TRUE(Has(page, ">keep</span>")) << "the next run goes back to the user's choice: " << page;
  EXPECT_EQ(Setting("KeptSelectors"), "code, kbd, samp, var, pre, span, #none\n");
  EXPECT_EQ(Translate({"--as-specified"}).find("make all"), std::string::npos);
  // With --as-specified nothing is kept, and the run records that as an empty list instead of
  // leaving the earlier one standing.
  EXPECT_EQ(Setting("KeptSelectors"), "\n");
}

TEST_F(KeptChoice, ASelectorThatDoesNotParseIsAUsageErrorAndNothingIsWritten) {
  WriteFile(Path("page.html"), kPage);
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The third case is a well-formed element name that fails on length alone: 300 characters
  // against the 255 that a setting holds.
  const Case cases[] = {
      {{"--keep", "div > p"}, "--keep: the combinator \">\" is not supported"},
      {{"--keep-only", "a:hover"}, "--keep-only: pseudo-classes"},
      {{"--keep", std::string(300, 'x')}, "the host settings hold 255"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"translate", "-o", "done.html", "page.html"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[0];
    EXPECT_TRUE(Has(result.err, c.message)) << result.err;
  }
  // Storing the value succeeds although "[x" is not closed. The mistake comes out when a run reads
  // the setting, and the message then names the setting, not an option.
  ASSERT_EQ(Run({"settings", "set", "KeptElements", "pre, [x"}).status, 0);
  ProgramResult stored = Run({"translate", "-o", "done.html", "page.html"});
  EXPECT_EQ(stored.status, 2);
  EXPECT_TRUE(Has(stored.err, "the host setting KeptElements")) << stored.err;
  EXPECT_FALSE(std::filesystem::exists(Path("done.html")));
}

TEST_F(KeptChoice, TheWorkersOfASiteRunKeepWhatTheRunKeeps) {
  // The stored choice takes the place of the defaults, so CODE is translated here and PRE is kept
  // only because the run adds it. Both parts have to reach the workers: span from the settings and
  // pre from the command line.
  ASSERT_EQ(Run({"settings", "set", "KeptElements", "span"}).status, 0);
  WriteFile(Path("site/a.html"), kPage);
  WriteFile(Path("site/b/c.html"), kPage);
  ProgramResult result = Run({"translate", "site", "--out-dir", "out", "-q", "--jobs", "2", "--keep", "pre"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* page : {"out/a.html", "out/b/c.html"}) {
    const std::string translated = ReadFile(Path(page));
    EXPECT_TRUE(Has(translated, ">keep</span>")) << page << translated;
    EXPECT_TRUE(Has(translated, "<pre>make all</pre>")) << page << translated;
    EXPECT_FALSE(Has(translated, ">ls<")) << "code is not the user's choice: " << page << translated;
  }
  EXPECT_EQ(Setting("KeptSelectors"), "span, pre\n") << "the settings show what the run used";
}

}  // namespace
