// Identifiers and a glossary end to end: with an engine that reverses the words of each
// sentence, kept and forced texts come back whole in both modes, from CSV and TBX, in a site's
// workers too, and a changed glossary is never answered from the memory.
#include <gtest/gtest.h>

#include "tests/host/orvhtml_fixture.h"

namespace {

using orvtest::Orvhtml;
using orvtest::ProgramResult;
using orvtest::ReadFile;
using orvtest::WriteFile;

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The first sentence mixes plain words with things shaped like identifiers: a call, a dotted path,
// a dotted command and an option. The second has "e.g." and "3.14 p.m.", which also hold dots but
// are prose. "Database" and "database" differ in case, and "open source" lies inside formatting.
constexpr char kPage[] =
    "<html><body><p>Python opens the Database with sqlite3_open() and os.path.join, then .dump and --out-dir.</p>"
    "<p>An <b>open source</b> database in Python today, e.g. at 3.14 p.m.</p></body></html>";

class Glossary : public Orvhtml {
 protected:
  // The status is left to the caller, because some tests expect a failure. page.html must be
  // written first, and each call that succeeds writes the same done.html, so a test has to read it
  // before the next call.
  ProgramResult Translate(const std::string& mode, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"translate", "page.html", "-o",       "done.html",     "-q",
                                          "--mode",    mode,        "--engine", "pseudo:reverse"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Run(arguments);
  }
};

TEST_F(Glossary, KeptAndForcedTermsAndIdentifiersComeBackWholeFromCsvAndTbx) {
  WriteFile(Path("page.html"), kPage);
  // An empty target keeps the term as it is, and an empty pair applies to any languages. "yes"
  // under ignore-case lets the row for "database" match "Database" too. The last row belongs to
  // English-French and plays no part in this en-es run.
  WriteFile(Path("terms.csv"),
            "source,target,pair,ignore-case\n"
            "Python,,,\n"
            "database,base de datos,,yes\n"
            "open source,\"código abierto\",en-es,\n"
            "open source software,software libre,eng-fra,\n");
  // The same terms as TBX. Python is kept by having itself as its Spanish term, the two spellings
  // of database are listed one by one, and the source marked en-US has to serve a run from "en".
  // "today" has a German term alone, so a run to Spanish must treat it as ordinary text.
  WriteFile(Path("terms.tbx"),
            "<?xml version=\"1.0\"?><martif type=\"TBX\"><text><body>"
            "<termEntry><langSet xml:lang=\"en\"><tig><term>Python</term></tig></langSet>"
            "<langSet xml:lang=\"es\"><tig><term>Python</term></tig></langSet></termEntry>"
            "<termEntry><langSet xml:lang=\"en-US\"><tig><term>Database</term></tig><tig><term>database</term></tig>"
            "</langSet><langSet xml:lang=\"es\"><ntig><termGrp><term>base de datos</term></termGrp></ntig></langSet>"
            "</termEntry><termEntry><langSet xml:lang=\"en\"><tig><term>open source</term></tig></langSet>"
            "<langSet xml:lang=\"es\"><tig><term>c&#243;digo abierto</term></tig></langSet></termEntry>"
            "<termEntry><langSet xml:lang=\"en\"><tig><term>today</term></tig></langSet>"
            "<langSet xml:lang=\"de\"><tig><term>heute</term></tig></langSet></termEntry>"
            "</body></text></martif>");
  for (const char* file : {"terms.csv", "terms.tbx"}) {
    for (const char* mode : {"structured", "quick"}) {
      ProgramResult result = Translate(mode, {"--glossary", file, "--from", "en", "--to", "es"});
      ASSERT_EQ(result.status, 0) << result.err;
      const std::string page = ReadFile(Path("done.html"));
      for (const char* whole : {"Python ", "base de datos", "<b>código abierto</b>", "sqlite3_open()", "os.path.join",
                                ".dump", "--out-dir"}) {
        EXPECT_TRUE(Has(page, whole)) << file << " " << mode << ": " << whole << "\n" << page;
      }
      // The absence checks work because the reversing engine leaves no ordinary word in its source
      // spelling. A capitalised "Database" still on the page would mean that it was neither
      // matched as a term nor translated.
      EXPECT_FALSE(Has(page, "Database")) << file << " " << mode << page;
      EXPECT_FALSE(Has(page, "today")) << "a term of another pair is no term: " << file << " " << mode << page;
      EXPECT_FALSE(Has(page, "e.g.")) << "prose is translated: " << file << " " << mode << page;
    }
  }
}

// The two options differ in reach: --translate-identifiers gives up the identifiers but leaves the
// glossary working, while --as-specified sets both aside.
TEST_F(Glossary, TranslateIdentifiersAndAsSpecifiedTurnItOff) {
  WriteFile(Path("page.html"), kPage);
  // With no header row the columns are taken in order, so this is the source "Python" with an
  // empty target: a term to keep.
  WriteFile(Path("terms.csv"), "Python,\n");
  for (const char* mode : {"structured", "quick"}) {
    ASSERT_EQ(Translate(mode, {"--translate-identifiers", "--glossary", "terms.csv"}).status, 0);
    std::string page = ReadFile(Path("done.html"));
    EXPECT_FALSE(Has(page, "sqlite3_open")) << mode << page;
    EXPECT_TRUE(Has(page, "Python ")) << mode << page;
    // The glossary is passed again so that the loss of "Python" can come from --as-specified
    // alone.
    ASSERT_EQ(Translate(mode, {"--as-specified", "--glossary", "terms.csv"}).status, 0);
    page = ReadFile(Path("done.html"));
    EXPECT_FALSE(Has(page, "sqlite3_open")) << mode << page;
    EXPECT_FALSE(Has(page, "Python ")) << mode << page;
  }
}

TEST_F(Glossary, AChangedGlossaryIsNeverAnsweredFromTheMemory) {
  WriteFile(Path("page.html"), "<html><body><p>Open the database now</p></body></html>");
  for (const char* mode : {"structured", "quick"}) {
    // The page, the file name and memory.db stay the same from round to round, and only the target
    // inside the CSV changes. An answer stored in the first round would bring back "base de datos"
    // in the second, where "banco de datos" is expected.
    for (const char* target : {"base de datos", "banco de datos"}) {
      WriteFile(Path("terms.csv"), std::string("database,") + target + "\n");
      ProgramResult result = Translate(mode, {"--glossary", "terms.csv", "--memory", "memory.db"});
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(Has(ReadFile(Path("done.html")), target)) << mode << ReadFile(Path("done.html"));
    }
  }
}

// Status 2 marks a usage error, found before any page is written.
TEST_F(Glossary, AGlossaryThatCannotBeReadIsAUsageErrorThatSaysWhereAndWhy) {
  WriteFile(Path("page.html"), kPage);
  const std::pair<const char*, const char*> files[] = {
      {"Python,,,maybe\n", "line 1: the ignore-case column holds \"maybe\""},
      {"Python,,xx,\n", "the pair \"xx\" names no two languages"},
      {"source,target,colour\nPython,,red\n", "unknown column \"colour\""},
      {"a,b\n,c\n", "line 2: a term without its source"},
      {"\"two\nlines\",x\n", "a term holds a line end"},
      {"<html></html>", "no TBX"},
  };
  for (const auto& [bytes, message] : files) {
    WriteFile(Path("bad.csv"), bytes);
    ProgramResult result = Translate("structured", {"--glossary", "bad.csv", "--from", "en", "--to", "es"});
    EXPECT_EQ(result.status, 2) << bytes;
    EXPECT_TRUE(Has(result.err, "the glossary bad.csv")) << result.err;
    EXPECT_TRUE(Has(result.err, message)) << result.err;
  }
  // A TBX file marks its terms by language, so without --from and --to there is no telling which
  // are source and which are target. The CSV files in the other tests do without them.
  WriteFile(Path("t.tbx"), "<martif></martif>");
  EXPECT_TRUE(Has(Translate("quick", {"--glossary", "t.tbx"}).err, "needs the run's languages"));
  EXPECT_TRUE(Has(Translate("quick", {"--glossary", "missing.csv"}).err, "missing.csv does not exist"));
  // Covers all eight runs above, since each would have written to this one name.
  EXPECT_FALSE(std::filesystem::exists(Path("done.html")));
}

// No engine is named here, so the checks look for a forced term and a kept identifier, which must
// be on the page whatever the engine makes of the other words. One page lies in a subfolder, while
// terms.csv is given relative to the run's own folder.
TEST_F(Glossary, TheWorkersOfASiteRunUseTheGlossary) {
  WriteFile(Path("terms.csv"), "database,base de datos\nPython,\n");
  WriteFile(Path("site/a.html"), kPage);
  WriteFile(Path("site/b/c.html"), kPage);
  ProgramResult result = Run({"translate", "site", "--out-dir", "out", "-q", "--jobs", "2", "--glossary", "terms.csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* page : {"out/a.html", "out/b/c.html"}) {
    const std::string translated = ReadFile(Path(page));
    EXPECT_TRUE(Has(translated, "base de datos")) << page << translated;
    EXPECT_TRUE(Has(translated, "sqlite3_open()")) << page << translated;
  }
}

}  // namespace
