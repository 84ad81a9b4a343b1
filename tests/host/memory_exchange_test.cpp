// The memory's PO and XLIFF files as translators meet them: page order, references and notes,
// the tools they check them with, import cases, per-page files, and the unknown words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/orvhtml_fixture.h"

namespace {

namespace fs = std::filesystem;
using orvtest::ProgramResult;

// The tests translate a small site, which fills the memory, then export, edit and import files by
// relative name. Shell commands run in the same folder as the program, so both see the same files.
class Exchange : public orvtest::OrvhtmlWithMemory {
 protected:
  // The line goes to the shell as it stands, so names put into it must not need quoting.
  // Redirections and pipes work.
  ProgramResult Shell(const std::string& commandLine) {
    orvtest::ProgramRun run;
    run.arguments = {"/bin/sh", "-c", commandLine};
    run.folder = folder_.string();
    return orvtest::RunProgram(run);
  }
  // "command -v" exits with 0 only when the shell can find the tool, so tests can leave out checks
  // that need one.
  bool Have(const std::string& tool) { return Shell("command -v " + tool).status == 0; }
  // The file without its dates, which say when it was written.
  std::string Undated(const std::string& name) const {
    std::istringstream lines(Read(name));
    std::string out;
    for (std::string line; std::getline(lines, line);) {
      // Whole lines go: those with "-Date: ", as in PO header fields such as PO-Revision-Date, and
      // those with a date attribute, as in XLIFF. Each kept line gets a line end, so a missing one
      // at the end of the file makes no difference.
      if (line.find("-Date: ") == std::string::npos && line.find(" date=\"") == std::string::npos) out += line + "\n";
    }
    return out;
  }
  // A small site: formatting, a link, kept code, a text of digits only, a text on two pages.
  void WriteSite() {
    // The tests' counts rest on these two pages. index.html gives four entries (Manual, Read…,
    // Next, A cat) and intro.html three (Intro, Next, Use…). "Next" is shared, so a file of the
    // whole site has 4 + 3 - 1 = 6. Changing a text here changes those numbers.
    Write("site/index.html",
          "<html><head><title>Manual</title></head><body><div id='main'>"
          "<p>Read <a href='guide.html'>the guide</a> and run <code>make check</code> <b>first</b>.</p>"
          "<p>Next</p><p> 9,781,109</p></div><img src='c.png' alt='A cat'></body></html>");
    Write("site/guide/intro.html",
          "<html><body><h1>Intro</h1><p>Next</p><p>Use {braces} and [brackets] as text.</p></body></html>");
  }
  // Only the target language is named. The output folder can be changed so that a second engine's
  // pages do not replace the first's.
  ProgramResult TranslateSite(const std::string& engine = "pseudo", const std::string& out = "out") {
    return Run({"translate", "site", "--out-dir", out, "-q", "--engine", engine, "--to", "es"});
  }
  // How many units Translate Toolkit's pocount counts in a file.
  int Units(const std::string& file) {
    // The first line of the output holds the column names and the second the figures for the file.
    // The loop reads nine fields and leaves the ninth, the total of messages, in field. A comma in
    // the file name would shift the columns. With no output the field stays empty and -1 comes
    // back, which no expected count matches.
    std::istringstream lines(Shell("pocount --csv " + file).out);
    std::string line;
    std::getline(lines, line);  // the names of the columns
    std::getline(lines, line);
    std::istringstream fields(line);
    std::string field;
    for (int k = 0; k < 9 && std::getline(fields, field, ','); ++k) {
    }
    return field.empty() ? -1 : std::stoi(field);
  }
};

// Placeholders share one count in the order they open. In the "Read" text the link is {1}, the
// kept code {k2} and the bold part {3}; the k marks a run that is restored, not translated. A "{"
// that belongs to the text is doubled, so "{braces}" becomes "{{braces}", while "}" and square
// brackets stay as they are.
TEST_F(Exchange, APoFileGivesEachTextOnceInPageOrderWithWhereItStandsAndWhatItsPlaceholdersAre) {
  WriteSite();
  ASSERT_EQ(TranslateSite().status, 0);
  ProgramResult exported = Run({"memory", "export", "all.po"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string po = Read("all.po");
  for (const char* field : {"Project-Id-Version: orvhtml site", "Language: es", "Plural-Forms: nplurals=2;",
                            "Content-Type: text/plain; charset=UTF-8", "X-Generator: orvhtml", "Last-Translator: "}) {
    EXPECT_NE(po.find(field), std::string::npos) << field;
  }
  // Pages by path (guide/intro.html before index.html), texts in the order of each page.
  const char* inOrder[] = {
      "#: guide/intro.html:body/h1\n#, fuzzy\nmsgid \"Intro\"",
      "#: guide/intro.html:body/p index.html:div#main/p[2]\n#, fuzzy\nmsgid \"Next\"",
      "msgid \"Use {{braces} and [brackets] as text.\"",
      "#: index.html:head/title\n#, fuzzy\nmsgid \"Manual\"",
      "#. {1}…{/1}: link to guide.html; {k2}: kept code \"make check\", restored as it is; {3}…{/3}: bold\n"
      "#: index.html:div#main/p\n#, fuzzy\nmsgid \"Read {1}the guide{/1} and run {k2} {3}first{/3}.\"",
      "#: index.html:body/img@alt\n#, fuzzy\nmsgid \"A cat\"",
  };
  // Finding all the entries is not enough: each must also start after the one before it. The first
  // is compared with 0, which holds because the file's header comes first. ASSERT stops at a
  // missing entry, since npos as a position would make the later comparisons meaningless.
  size_t at = 0;
  for (const char* entry : inOrder) {
    size_t found = po.find(entry);
    ASSERT_NE(found, std::string::npos) << entry << "\n" << po;
    EXPECT_GT(found, at) << entry;
    at = found;
  }
  EXPECT_EQ(po.find("9,781,109"), std::string::npos) << "a text without a letter is no entry";
  EXPECT_EQ(po.find("msgctxt"), std::string::npos) << "no two entries need telling apart";
  // The numbers start at 1, so a {0} would mean that a wrapper around the whole text had been
  // counted as well.
  EXPECT_EQ(po.find("{0}"), std::string::npos);
  // Seven texts with letters stand on the two pages, and "Next" is on both, which leaves six
  // entries.
  EXPECT_NE(exported.err.find("6 entries -> all.po"), std::string::npos) << exported.err;
}

// A text that is part of an element's text (cut at a line break) stands in that element; a deep
// element is named from the body, or the nearest element with an id, and its last three steps.
TEST_F(Exchange, PartsOfAnElementsTextAndDeepElementsAreNamedShortly) {
  // The LI lies at body/div/div/section/ul/li, and its reference keeps the last three steps:
  // body/../section/ul/li. The second paragraph is one step below an element with an id, so
  // div#x/p says enough and the body is left out.
  Write("site/p.html",
        "<html><body><div><div><section><ul><li>Deep<br>down</li></ul></section></div></div>"
        "<div id='x'><p><span><b>Anchored <i>here</i></b></span></p></div></body></html>");
  ASSERT_EQ(TranslateSite().status, 0);
  ASSERT_EQ(Run({"memory", "export", "p.po"}).status, 0);
  const std::string po = Read("p.po");
  // The BR cuts the item into two entries with the same reference. In the other paragraph the
  // nested elements are numbered from the outside in, and their closing marks come in the reverse
  // order: {1}{2}…{3}…{/3}{/2}{/1}.
  for (const char* entry : {"#: p.html:body/../section/ul/li\n#, fuzzy\nmsgid \"Deep\"",
                            "#: p.html:body/../section/ul/li\n#, fuzzy\nmsgid \"down\"",
                            "#. {1}…{/1}: <span>; {2}…{/2}: bold; {3}…{/3}: italic\n#: p.html:div#x/p\n#, fuzzy\n"
                            "msgid \"{1}{2}Anchored {3}here{/3}{/2}{/1}\""}) {
    EXPECT_NE(po.find(entry), std::string::npos) << entry << "\n" << po;
  }
}

TEST_F(Exchange, RoundTripsChangeNothingAndTheTranslatorsToolsFindNothingToSay) {
  WriteSite();
  // An engine that keeps brackets and braces, so that pofilter's checks see only the
  // placeholders; a second engine for the same languages adds no entry to the file.
  ASSERT_EQ(TranslateSite("command:python3 " ORV_EXAMPLE_ENGINE).status, 0);
  ASSERT_EQ(TranslateSite("pseudo:reverse", "out2").status, 0);
  ASSERT_EQ(Run({"memory", "export", "one.po"}).status, 0);
  ASSERT_EQ(Run({"memory", "export", "one.xlf"}).status, 0);
  // Taken before any import, so that the later exports can be compared with a memory no one has
  // reviewed.
  const std::string before = Undated("one.po");

  // Nothing reviewed: every entry is fuzzy and none is applied, from either file.
  ProgramResult imported = Run({"memory", "import", "one.po"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  // The whole message is compared, so a warning or a problem line would fail the test too.
  EXPECT_EQ(imported.err, "one.po: 0 entries applied as reviewed, 6 fuzzy entries not applied\n");
  imported = Run({"memory", "import", "one.xlf"});
  EXPECT_EQ(imported.err, "one.xlf: 0 entries applied as reviewed, 6 fuzzy entries not applied\n");
  ASSERT_EQ(Run({"memory", "export", "two.po"}).status, 0);
  // Importing fuzzy entries from either format must leave no trace in the memory, so a new export
  // is the same but for its dates.
  EXPECT_EQ(Undated("two.po"), before);

  // Everything reviewed as it stands: applied once, then unchanged through both formats.
  std::string reviewed = Read("one.po");
  // In PO a fuzzy flag marks a translation that still needs review, so taking the flag away is how
  // a translator approves it. The flag line is 9 characters with its line end. Each round erases
  // the first one left, and the loop ends when find returns npos.
  for (size_t flag; (flag = reviewed.find("#, fuzzy\n")) != std::string::npos;) reviewed.erase(flag, 9);
  Write("reviewed.po", reviewed);
  EXPECT_EQ(Run({"memory", "import", "reviewed.po"}).err, "reviewed.po: 6 entries applied as reviewed\n");
  ASSERT_EQ(Run({"memory", "export", "three.xlf"}).status, 0);
  EXPECT_NE(Read("three.xlf").find("approved=\"yes\""), std::string::npos);
  // XLIFF carries the approval as approved="yes". Reading back what the memory already holds as
  // reviewed counts as unchanged and not as applied again, so the import can be repeated.
  EXPECT_EQ(Run({"memory", "import", "three.xlf"}).err, "three.xlf: 0 entries applied as reviewed, 6 unchanged\n");
  ASSERT_EQ(Run({"memory", "export", "three.po"}).status, 0);
  // The entries have now gone from PO into the memory, out to XLIFF, back in and out to PO again.
  // The result must equal the edited file, not the first export, whose entries were fuzzy.
  EXPECT_EQ(Undated("three.po"), Undated("reviewed.po"));

  // GTEST_SKIP returns from the test here, so without gettext the later tool checks do not run
  // either. The round trips above have been checked by then.
  if (!Have("msgfmt") || !Have("msgcat")) GTEST_SKIP() << "skipped the tool checks: gettext is not installed";
  for (const char* file : {"one.po", "three.po"}) {
    // Standard error must be empty as well, because msgfmt can print a warning and still exit with
    // 0.
    ProgramResult check = Shell(std::string("msgfmt --check -o /dev/null ") + file);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "") << file;
    ProgramResult cat = Shell(std::string("msgcat ") + file + " >/dev/null");
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.err, "") << file;
  }
  if (Have("xmllint")) {
    for (const char* file : {"one.xlf", "three.xlf"}) {
      ProgramResult valid = Shell(std::string("xmllint --noout --schema " ORV_XLIFF_SCHEMA " ") + file);
      EXPECT_EQ(valid.status, 0) << valid.err;
    }
  } else {
    // A note instead of GTEST_SKIP, which would end the test and leave out the pocount and
    // pofilter checks below.
    std::fprintf(stderr, "skipped the XLIFF schema check: xmllint (libxml2-utils) is not installed\n");
  }
  if (!Have("pocount") || !Have("pofilter"))
    GTEST_SKIP() << "skipped pocount and pofilter: translate-toolkit is not installed";
  // An outside tool has to find the same six units in both formats. The second engine's
  // translations of the same texts must therefore not appear as units of their own.
  EXPECT_EQ(Units("one.po"), 6);
  EXPECT_EQ(Units("one.xlf"), 6);
  EXPECT_EQ(Units("three.xlf"), 6);
  // Just two of pofilter's checks are run, those that look at brackets and tags. It adds a note
  // with "(pofilter)" to a unit it objects to, so the absence of that word means that it found
  // nothing.
  ProgramResult filtered = Shell("pofilter -t brackets -t xmltags three.po filtered.po");
  EXPECT_EQ(filtered.status, 0) << filtered.err;
  EXPECT_EQ(Read("filtered.po").find("(pofilter)"), std::string::npos) << Read("filtered.po");
}

// Engines that name no languages share their entries in the file, as they share a correction.
TEST_F(Exchange, EnginesWithoutLanguagesShareTheirEntriesAndACorrection) {
  WriteSite();
  // Neither run names a language, and the pseudo engines bring none with them, so the export says
  // "und". The two engines share their entries: the file has 6, not 12.
  ASSERT_EQ(Run({"translate", "site", "--out-dir", "a", "-q", "--engine", "pseudo"}).status, 0);
  ASSERT_EQ(Run({"translate", "site", "--out-dir", "b", "-q", "--engine", "pseudo:reverse"}).status, 0);
  ProgramResult exported = Run({"memory", "export", "und.po"});
  ASSERT_EQ(exported.err, "6 entries -> und.po\n");
  std::string po = Read("und.po");
  EXPECT_NE(po.find("Language: und"), std::string::npos);
  if (Have("msgfmt")) {
    EXPECT_EQ(Shell("msgfmt --check -o /dev/null und.po").err, "");
  }
  const size_t intro = po.find("msgid \"Intro\"");
  // Searching backwards from the msgid finds this entry's own flag and not that of a neighbour.
  // Erasing 9 characters moves the text, so intro now points 9 characters into the 13 of msgid
  // "Intro". That is still before the entry's msgstr, so the next search finds the right one.
  po.erase(po.rfind("#, fuzzy\n", intro), 9);
  const size_t string = po.find("msgstr \"", intro);
  // Replaces the line up to its line end but not the line end itself, which keeps the entry apart
  // from what follows.
  po.replace(string, po.find('\n', string) - string, "msgstr \"Einleitung\"");
  Write("und.po", po);
  EXPECT_EQ(Run({"memory", "import", "und.po"}).err,
            "und.po: 1 entry applied as reviewed, 5 fuzzy entries not applied\n");
  // The correction was imported once, from a file tied to neither engine, and both must now give
  // it in place of their own translation.
  for (const char* engine : {"pseudo", "pseudo:reverse"}) {
    ASSERT_EQ(Run({"translate", "site", "--out-dir", "c", "-q", "--engine", engine}).status, 0);
    EXPECT_NE(Read("c/guide/intro.html").find("<h1>Einleitung</h1>"), std::string::npos) << engine;
  }
}

// An import is not all or nothing by entry: the good ones go in and the others are reported with
// their line and reason. A file that cannot be parsed is different, and nothing of it is imported.
TEST_F(Exchange, AnImportAppliesEveryGoodEntryAndSaysWhyEachOtherWasNot) {
  WriteSite();
  ASSERT_EQ(TranslateSite().status, 0);
  const std::string header =
      "msgid \"\"\nmsgstr \"\"\n\"Language: es\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  // The nine cases that begin with msgstr share this source. It has every kind of placeholder, a
  // link pair, a kept run and a bold pair, so each case can break one rule.
  const std::string read = "msgid \"Read {1}the guide{/1} and run {k2} {3}first{/3}.\"\n";
  struct Case {
    const char* entry;
    const char* problem;  // "" for an entry without one
  };
  const Case cases[] = {
      {"#, fuzzy\nmsgid \"Intro\"\nmsgstr \"Introducción\"\n", ""},
      {"msgid \"Manual\"\nmsgstr \"Manual de uso\"\n", ""},
      {"msgid \"Nowhere\"\nmsgstr \"En ninguna parte\"\n",
       "matches no entry of the memory: \"Nowhere\"; it was not added"},
      {"msgid \"A cat\"\nmsgstr \"\"\n", ""},
      {"msgstr \"Lea {1}la guía{/1} y ejecute {k2} {3}antes.\"\n", "refused: placeholder {/3} is missing"},
      {"msgstr \"Lea la guía y ejecute {k2} {3}antes{/3}.\"\n", "refused: placeholder {1}…{/1} is missing"},
      {"msgstr \"Lea {1}la guía{/1} y ejecute {3}antes{/3}.\"\n", "refused: placeholder {k2} is missing"},
      {"msgstr \"Lea {1}la guía{/1} y {k2} {3}antes{/3} {4}.\"\n", "refused: placeholder {4} is not in the source"},
      {"msgstr \"Lea {/1}la guía{1} y {k2} {3}antes{/3}.\"\n", "refused: placeholder {/1} comes before {1}"},
      {"msgstr \"Lea {1}la guía{/1} y {k2} {k2} {3}antes{/3}.\"\n", "refused: placeholder {k2} appears twice"},
      {"msgstr \"Lea {2}la guía{/2} y {3}antes{/3}.\"\n",
       "refused: placeholder {2} is not in the source (this run is kept: write {k2})"},
      {"msgstr \"Lea {1}la guía{/1} y {k2} {x} {3}antes{/3}.\"\n",
       "refused: \"{x}\" is not a placeholder (write a \"{\" of the text as \"{{\")"},
      {"msgstr \"Lea {1}la {3}guía{/1} y ejecute {k2} antes{/3}.\"\n",
       "refused: placeholders {1}…{/1} and {3}…{/3} cross (nest one inside the other, or keep them apart)"},
  };
  std::string po = header;
  std::string expected;
  int line = 6;
  for (const Case& c : cases) {
    const std::string entry = std::string(c.entry).rfind("msgstr", 0) == 0 ? read + c.entry : c.entry;
    if (*c.problem) expected += "fixes.po:" + std::to_string(line) + ": " + c.problem + "\n";
    po += entry + "\n";
    // Counts the entry's own line ends and one more for the empty line after it.
    line += static_cast<int>(std::count(entry.begin(), entry.end(), '\n')) + 1;
  }
  Write("fixes.po", po);
  ProgramResult imported = Run({"memory", "import", "fixes.po"});
  // One entry was applied, yet the status is 3, so a script can tell that some entries need
  // attention.
  EXPECT_EQ(imported.status, 3);
  // The thirteen cases add up: 1 applied, 1 fuzzy, 1 untranslated, 1 matching nothing and 9
  // refused. The problems follow in the order of the file. Fuzzy and untranslated entries are
  // counted but get no line of their own.
  EXPECT_EQ(imported.err,
            "fixes.po: 1 entry applied as reviewed, 1 fuzzy entry not applied, 1 untranslated, 1 matching nothing "
            "(not added), 9 refused\n" +
                expected);
  // The good entry is in, the refused ones are not, and nothing was added.
  ASSERT_EQ(Run({"memory", "export", "after.po"}).status, 0);
  const std::string after = Read("after.po");
  EXPECT_NE(after.find("msgid \"Manual\"\nmsgstr \"Manual de uso\""), std::string::npos);
  EXPECT_EQ(after.find("Nowhere"), std::string::npos);
  // Each of the nine refused translations contains "antes", so this one search shows that none of
  // them was stored.
  EXPECT_EQ(after.find("antes"), std::string::npos);
  EXPECT_NE(after.find("#, fuzzy\nmsgid \"Intro\""), std::string::npos);

  // Beyond twenty problems the terminal shows twenty; --report FILE holds them all.
  std::string many = header;
  for (int k = 0; k < 25; ++k) many += "msgid \"Gone " + std::to_string(k) + "\"\nmsgstr \"x\"\n\n";
  Write("many.po", many);
  imported = Run({"memory", "import", "many.po"});
  EXPECT_NE(imported.err.find("many.po:63: matches no entry"), std::string::npos) << imported.err;
  EXPECT_EQ(imported.err.find("many.po:66:"), std::string::npos);
  EXPECT_NE(imported.err.find("... and 5 more; --report FILE lists them all\n"), std::string::npos) << imported.err;
  imported = Run({"memory", "import", "many.po", "--report", "problems.txt"});
  const std::string report = Read("problems.txt");
  // One line for each problem, with no heading or summary in the report.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 25);
  EXPECT_NE(report.find("many.po:78: matches no entry of the memory: \"Gone 24\"; it was not added\n"),
            std::string::npos)
      << report;

  // A file that does not read changes nothing and says where.
  Write("broken.po", header + "msgid \"Manual\"\nmsgstr unquoted\n");
  imported = Run({"memory", "import", "broken.po"});
  EXPECT_EQ(imported.status, 3);
  EXPECT_NE(imported.err.find("broken.po: line 7: a quoted string must follow msgstr; nothing was imported"),
            std::string::npos)
      << imported.err;
  Write("broken.xlf", "<xliff version='1.2'><file><body><trans-unit id='1'><source>x</source></body></file>");
  imported = Run({"memory", "import", "broken.xlf"});
  EXPECT_EQ(imported.status, 3);
  EXPECT_NE(imported.err.find("broken.xlf: line 1: not well-formed XML"), std::string::npos) << imported.err;
}

TEST_F(Exchange, AnExportTakesSomePagesOrWhatIsNotReviewedAndPerPageFilesMirrorTheSite) {
  WriteSite();
  ASSERT_EQ(TranslateSite().status, 0);
  ProgramResult exported = Run({"memory", "export", "--per-page", "po", "--site", "site"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The page files hold 4 and 3 entries, and "Next" is in both. The message counts different
  // entries, so it says 6 and not 7.
  EXPECT_EQ(exported.err, "6 entries of 2 pages -> po\n");
  const std::string index = Read("po/index.html.po"), intro = Read("po/guide/intro.html.po");
  EXPECT_NE(index.find("msgid \"Manual\""), std::string::npos);
  EXPECT_NE(index.find("msgid \"Next\""), std::string::npos);
  EXPECT_EQ(index.find("msgid \"Intro\""), std::string::npos);
  EXPECT_NE(intro.find("msgid \"Intro\""), std::string::npos);
  EXPECT_NE(intro.find("Project-Id-Version: orvhtml guide/intro.html"), std::string::npos);
  // The pages are those translated: any other folder gives nothing, a page gives its own.
  Write("other/index.html", "<p>x</p>");
  // other/index.html exists but has not been translated, so the memory has nothing for that
  // folder. An empty export is reported as such and not as an error.
  EXPECT_EQ(Run({"memory", "export", "none.po", "--site", "other"}).err, "0 entries -> none.po\n");
  EXPECT_EQ(Run({"memory", "export", "one.po", "site/guide/intro.html"}).err, "3 entries -> one.po\n");
  // Naming one page limits which entries are exported, not their references: "Next" still lists
  // the other page it stands on, so a translator sees that a change reaches both.
  EXPECT_NE(Read("one.po").find("#: guide/intro.html:body/p index.html:div#main/p[2]"), std::string::npos)
      << Read("one.po");

  std::string po = Read("po/guide/intro.html.po");
  // The search text begins with the flag itself, so erasing 9 characters at that position approves
  // "Intro" and nothing else.
  po.erase(po.find("#, fuzzy\nmsgid \"Intro\""), 9);
  Write("po/guide/intro.html.po", po);
  ASSERT_EQ(Run({"memory", "import", "po/guide/intro.html.po"}).status, 0);
  // One of the six entries was just applied as reviewed, which leaves five.
  EXPECT_EQ(Run({"memory", "export", "todo.xlf", "--unreviewed"}).err, "5 entries -> todo.xlf\n");
  EXPECT_EQ(Read("todo.xlf").find("<source>Intro</source>"), std::string::npos);
  EXPECT_NE(Read("todo.xlf").find("<source>Manual</source>"), std::string::npos);
  ProgramResult usage = Run({"memory", "export", "x.po", "--site", "site", "site/index.html"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("name pages or --site DIR, not both"), std::string::npos);
}

TEST_F(Exchange, TheWordsApertiumDidNotKnowAreListedMostFrequentFirstAndNotedWithTheirEntries) {
  if (!fs::exists("/usr/share/apertium/modes/eng-spa.mode"))
    GTEST_SKIP() << "skipped: apertium-eng-spa is not installed (apt-get install apertium apertium-eng-spa)";
  // The made-up words are spread so that their counts differ: "blorptastic" three times here and
  // once on the other page, "wug" once on each, and "zorbles" and "fiability" once here. One "wug"
  // is in bold, so words inside formatting have to be counted too.
  Write("site/words.html",
        "<html><body><p>The blorptastic cat zorbles the fiability.</p>"
        "<p>A blorptastic <b>wug</b> sings.</p><p>The blorptastic end.</p></body></html>");
  Write("site/more/other.html", "<html><body><p>Every wug is blorptastic.</p></body></html>");
  ASSERT_EQ(Run({"translate", "site", "--out-dir", "out", "-q", "--engine", "apertium:eng-spa"}).status, 0);
  // Apertium puts a "*" before a word it does not know. The mark feeds the list of unknown words
  // but must not reach the page.
  EXPECT_EQ(Read("out/words.html").find('*'), std::string::npos) << Read("out/words.html");
  ProgramResult unknown = Run({"memory", "unknown", "--site", "site"});
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  // The counts are 3 + 1 = 4 and 1 + 1 = 2. Words with the same count stay in the order they are
  // met. One page is named for each word, the first by path that has it, and more/other.html comes
  // before words.html.
  EXPECT_EQ(unknown.out,
            "     4  blorptastic  more/other.html\n"
            "     2  wug  more/other.html\n"
            "     1  zorbles  words.html\n"
            "     1  fiability  words.html\n");
  // Limited to one page, the counts drop to that page's own. "wug" falls to 1 and moves behind
  // "zorbles" and "fiability", which stand earlier in the text.
  EXPECT_EQ(Run({"memory", "unknown", "site/words.html"}).out,
            "     3  blorptastic  words.html\n"
            "     1  zorbles  words.html\n"
            "     1  fiability  words.html\n"
            "     1  wug  words.html\n");
  ASSERT_EQ(Run({"memory", "export", "words.po", "--site", "site"}).status, 0);
  // The unknown words get a line of their own after the one that explains the placeholders, in the
  // order they have in this entry and without counts.
  EXPECT_NE(Read("words.po").find("#. {1}…{/1}: bold\n#. unknown: blorptastic, wug\n#: words.html:body/p[2]\n"),
            std::string::npos)
      << Read("words.po");
  ASSERT_EQ(Run({"memory", "export", "words.xlf", "--site", "site"}).status, 0);
  EXPECT_NE(Read("words.xlf").find("<note from=\"orvhtml\">unknown: blorptastic, zorbles, fiability</note>"),
            std::string::npos)
      << Read("words.xlf");
}

}  // namespace
