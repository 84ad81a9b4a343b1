// Identifiers and glossary terms of running text: which tokens are code and which are prose, how
// terms match, and that both modes keep them whole while the rest of the text is translated.
#include <gtest/gtest.h>

#include <tuple>

#include "jobs/kept_text.h"
#include "tests/extensions/extension_fixture.h"

namespace {

// Returns the source text each span covers, not span.text, which holds a term's target when it has
// one. The spans count UTF-16 units, so they are cut from the converted string and not from the
// UTF-8 bytes.
std::vector<std::u16string> KeptTexts(const KeptTextRules& rules, const std::string& text) {
  std::vector<std::u16string> texts;
  const std::u16string wide = Utf8ToUtf16(text);
  for (const KeptSpan& span : FindKeptSpans(rules, wide)) {
    texts.push_back(wide.substr(size_t(span.start), size_t(span.length)));
  }
  return texts;
}

// Rules that look for identifiers alone. There are no terms here, so PrepareKeptTextRules is not
// called as it is in Glossary().
KeptTextRules Identifiers() {
  KeptTextRules rules;
  rules.identifiers = true;
  return rules;
}

// The tokens go in whole, without a sentence around them: names with underscores, calls, dotted
// and scoped names, options, paths, addresses and file names.
TEST(Identifiers, CodeShapedTokensMatch) {
  for (const char* token : {"sqlite3_open",
                            "SQLITE_OPEN_READONLY",
                            "__init__",
                            "_private",
                            "os.remove",
                            "PurePath.parts",
                            "os.path.join",
                            "add_argument()",
                            "open()",
                            "std::vector",
                            "ptr->next",
                            "--out-dir",
                            "--level=3",
                            "-v",
                            "-rf",
                            ".dump",
                            ".open",
                            "/usr/bin",
                            "/etc/passwd",
                            "~/.config",
                            "./configure",
                            "../lib/x.so",
                            "https://sqlite.org/c3ref/open.html",
                            "ftp://x.org/a",
                            "www.sqlite.org",
                            "mailto:drh@sqlite.org",
                            "drh@sqlite.org",
                            "index.html",
                            "sqlite3.h",
                            "stdio.h"}) {
    EXPECT_TRUE(IsIdentifier(Utf8ToUtf16(token))) << token;
  }
}

TEST(Identifiers, ProseNeverMatches) {
  for (const char* token : {"e.g",
                            "i.e",
                            "U.S",
                            "U.S.A",
                            "Ph.D",
                            "a.m",
                            "3.14",
                            "1.2.3",
                            "v2.0",
                            "Python3.11",
                            "...",
                            "..",
                            "-",
                            "--",
                            "-5",
                            "-3.14",
                            "well-known",
                            "and/or",
                            "km/h",
                            "1/2",
                            "file(s)",
                            "word",
                            "Word",
                            "C++",
                            "#1",
                            "50%",
                            "_",
                            "__",
                            "1_000",
                            "a@b",
                            "user@localhost",
                            "/",
                            "~",
                            "naïve_name",
                            "文件_名",
                            "Москва.ру",
                            "ελληνικά",
                            "etc",
                            "vs",
                            "http://",
                            "www.",
                            "."}) {
    EXPECT_FALSE(IsIdentifier(Utf8ToUtf16(token))) << token;
  }
}

// Checks where a token ends within running text. An empty "()" belongs to the name, but
// "sqlite3_open(const char" yields only "sqlite3_open". A "|" or a comma separates two names, and
// "SQLITE_MAX_EXPR_DEPTH=0." ends before the "=". In "a.dump" no ".dump" is found, because the
// token does not begin at the dot.
TEST(Identifiers, TokensAreFoundInSentencesWithoutThePunctuationAroundThem) {
  const KeptTextRules rules = Identifiers();
  const std::pair<const char*, std::vector<std::u16string>> cases[] = {
      {"Call sqlite3_open() first, then sqlite3_close.", {u"sqlite3_open()", u"sqlite3_close"}},
      {"Use (SQLITE_OK) or \"os.remove\"; see .dump.", {u"SQLITE_OK", u"os.remove", u".dump"}},
      {"sqlite3_open(const char *filename, sqlite3 **ppDb)", {u"sqlite3_open"}},
      {"sqlite3_db_config(db,SQLITE_DBCONFIG_DEFENSIVE,1,0) now", {u"sqlite3_db_config", u"SQLITE_DBCONFIG_DEFENSIVE"}},
      {"SQLITE_OPEN_READONLY|SQLITE_OPEN_CREATE", {u"SQLITE_OPEN_READONLY", u"SQLITE_OPEN_CREATE"}},
      {"SQLITE_MAX_EXPR_DEPTH=0. SQLITE_DEFAULT_CACHE_SIZE=<N>",
       {u"SQLITE_MAX_EXPR_DEPTH", u"SQLITE_DEFAULT_CACHE_SIZE"}},
      {"e.g. this, i.e. that, in the U.S. at 3.14 p.m. ... version 1.2.3 of Ph.D. work.", {}},
      {"Run `make -j4 --quiet` in ~/src (see https://x.org/a.html).",
       {u"-j4", u"--quiet", u"~/src", u"https://x.org/a.html"}},
      {"Die Datei ist «/etc/hosts»; 文件在 /usr/share 里。", {u"/etc/hosts", u"/usr/share"}},
      {"a.dump is no dot-command", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(KeptTexts(rules, text), expected) << text;
}

// Builds rules from terms, each a source text, a target and optionally a flag to ignore case. An
// empty target keeps the term as it is written. PrepareKeptTextRules runs last, when the terms are
// in place, so that the result is ready for FindKeptSpans.
KeptTextRules Glossary(std::vector<GlossaryTerm> terms, bool identifiers = false) {
  KeptTextRules rules;
  rules.identifiers = identifiers;
  rules.glossary = std::move(terms);
  PrepareKeptTextRules(rules);
  return rules;
}

// Where two terms start at the same word the longer one wins, so the second "Python" is part of
// "Python Software Foundation". "MySQL", "SQLite" and "databases" hold a term only as part of a
// word and give no span.
TEST(Glossary, TermsMatchWholeWordsLongestFirstWithTheirCase) {
  // Only "database" ignores case, which is why "DATABASE" matches while "PYTHON" does not.
  const KeptTextRules rules = Glossary(
      {{u"Python", u""}, {u"Python Software Foundation", u""}, {u"database", u"base de datos", true}, {u"SQL", u""}});
  const std::pair<const char*, std::vector<std::u16string>> cases[] = {
      {"Python and the Python Software Foundation", {u"Python", u"Python Software Foundation"}},
      {"Pythonic python PYTHON", {}},
      {"A Database, the DATABASE; databases", {u"Database", u"DATABASE"}},
      {"SQL, MySQL, SQLite, (SQL)", {u"SQL", u"SQL"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(KeptTexts(rules, text), expected) << text;
  // KeptTexts shows only what was matched, so the replacement is checked on the span itself.
  const std::vector<KeptSpan> spans = FindKeptSpans(rules, u"The Database");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].text, u"base de datos") << "a term with a target stands as its target";
}

// Both rules compete for the same characters here. "open" alone becomes "abrir", but in
// "sqlite3_open" and "os.open" the identifier takes the whole token. "Node.js" is covered from end
// to end by its term, so it becomes "Nodo".
TEST(Glossary, ATermInsideAnIdentifierIsNoTermThereAndOneThatCoversItIsTheTerm) {
  const KeptTextRules rules = Glossary({{u"open", u"abrir"}, {u"Node.js", u"Nodo"}}, true);
  const std::u16string text = u"open sqlite3_open, os.open and Node.js";
  std::vector<std::u16string> placed;
  // Collects span.text, what will stand in the translation; for an identifier that is its own
  // source text.
  for (const KeptSpan& span : FindKeptSpans(rules, text)) placed.push_back(span.text);
  EXPECT_EQ(placed, (std::vector<std::u16string>{u"abrir", u"sqlite3_open", u"os.open", u"Nodo"}));
}

// Both modes, with the test engine, which upper-cases every letter it is sent (kept runs too).
struct KeptTextCase {
  const char* name;
  std::string body;
  // The body's inner HTML, the same for both modes. As the engine upper-cases kept runs too,
  // lower-case letters left in a kept text show that the job put the text back itself.
  std::string result;
  friend void PrintTo(const KeptTextCase& c, std::ostream* out) { *out << c.name; }
};

class KeptTextTable : public ExtensionTest, public testing::WithParamInterface<std::tuple<KeptTextCase, Mode>> {};

TEST_P(KeptTextTable, KeptTextComesBackAsItIs) {
  const auto& [c, mode] = GetParam();
  // Covers the three kinds of kept text at once: "Python" stays as it is, "database" is replaced
  // by its target, and identifiers are found by their shape.
  state.extensions.keptText = Glossary({{u"Python", u""}, {u"database", u"base de datos"}}, true);
  Run("<body>" + c.body + "</body>", mode);
  EXPECT_EQ(Body(), c.result);
}

// The code case relies on the fixture's kept elements: inside <code>, "database" stays and is not
// replaced by "base de datos". The title case relies on translateAttributes, which the fixture
// turns on, and shows that attribute values follow the same rules as text.
const KeptTextCase kKeptTextCases[] = {
    {"IdentifiersInALeaf", "<p>Call sqlite3_open() on os.path first.</p>",
     "<p>CALL sqlite3_open() ON os.path FIRST.</p>"},
    {"IdentifiersBesideFormattedParts", "<p>Use <b>bold</b> with SQLITE_OK and <i>x</i> here</p>",
     "<p>USE <b>BOLD</b> WITH SQLITE_OK AND <i>X</i> HERE</p>"},
    {"IdentifierInsideAFormattedPart", "<p>Then <b>run .dump now</b> please</p>",
     "<p>THEN <b>RUN .dump NOW</b> PLEASE</p>"},
    {"TermsKeptAndForced", "<p>Python reads the database.</p>", "<p>Python READS THE base de datos.</p>"},
    {"NothingButIdentifiers", "<p>sqlite3_open</p>", "<p>sqlite3_open</p>"},
    {"ATermInsideAKeptElementStaysAsTheElementSays", "<p>See <code>database</code> now</p>",
     "<p>SEE <code>database</code> NOW</p>"},
    {"Titles", "<p title=\"Call os.remove here\">x</p>", "<p title=\"CALL os.remove HERE\">X</p>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeptTextTable,
                         testing::Combine(testing::ValuesIn(kKeptTextCases),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           // Gives names such as "TitlesStructured", so a failure tells which mode
                           // broke.
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

// The target of a term is put into the sentence before it is sent, so the engine sees "base de
// datos" in its context. The identifier is sent too, and both are marked by runs of their own.
TEST_F(ExtensionTest, StructuredModeSendsTheSentenceWholeWithKeptRunsHoldingTheKeptTexts) {
  state.extensions.keptText = Glossary({{u"database", u"base de datos"}}, true);
  Run("<body><p>Open the database with sqlite3_open now</p></body>", Mode::Structured);
  const auto calls = engine->CallsOf(orvtest::EngineMethod::TranslateRuns);
  // Has to be an ASSERT, as the checks below read calls[0]; the same holds for the count of runs.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"Open the base de datos with sqlite3_open now");
  ASSERT_EQ(calls[0].runs.size(), 3u);
  // Masks the style, so that other style bits on the run would not matter.
  EXPECT_EQ(calls[0].runs[1].style & kRunStyleKeep, kRunStyleKeep);
  // Run positions refer to the text as sent, with the target already in it: "base de datos" starts
  // at 9 with length 13, which moves "sqlite3_open" to 28.
  EXPECT_EQ(calls[0].text.substr(size_t(calls[0].runs[1].start), size_t(calls[0].runs[1].length)), u"base de datos");
  EXPECT_EQ(calls[0].text.substr(size_t(calls[0].runs[2].start), size_t(calls[0].runs[2].length)), u"sqlite3_open");
}

// In contrast to structured mode, the identifier never reaches the engine here. The sentence is
// sent as the two pieces around it, without the blanks next to the cut.
TEST_F(ExtensionTest, QuickModeCutsKeptTextOutOfWhatItSends) {
  state.extensions.keptText = Glossary({}, true);
  Run("<body><p>Open it with sqlite3_open now</p></body>", Mode::Quick);
  std::vector<std::u16string> sent;
  for (const auto& call : engine->CallsOf(orvtest::EngineMethod::TranslateString)) sent.push_back(call.text);
  EXPECT_EQ(sent, (std::vector<std::u16string>{u"Open it with", u"now"}));
}

}  // namespace

namespace {

// The mode is the only parameter, as both modes must give the same markup for one page.
class KeptTextLanguage : public ExtensionTest, public testing::WithParamInterface<Mode> {};

// The first two items hold nothing but kept text, one an identifier and one a term without a
// target, so they still read as the source and get lang="en". The third has a translated word and
// gets none, and neither does the list, whose text is partly translated.
TEST_P(KeptTextLanguage, AnElementOfNothingButKeptTextSaysTheSourceLanguage) {
  state.extensions.keptText = Glossary({{u"Python", u""}}, true);
  state.extensions.sourceLanguage = u"en";
  state.extensions.targetLanguage = u"es";
  Run("<body><ul><li>SQLITE_OK</li><li>Python</li><li>Returns SQLITE_OK</li></ul></body>", GetParam());
  EXPECT_EQ(Body(), "<ul><li lang=\"en\">SQLITE_OK</li><li lang=\"en\">Python</li><li>RETURNS SQLITE_OK</li></ul>");
}

// The test names end in just "Quick" or "Structured".
INSTANTIATE_TEST_SUITE_P(Modes, KeptTextLanguage, testing::Values(Mode::Quick, Mode::Structured),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace

namespace {

TEST_F(ExtensionTest, AKeptRunWhoseSliceTheEngineLostIsFoundByItsTextAndWrittenOnce) {
  state.extensions.keptText = Glossary({}, true);
  // The answer keeps the words in place but gives the kept run (run 2, inside the link) an empty
  // slice after the name, and the link only "(S)": the name must not come out twice.
  const std::u16string sent = u"The sqlite3_reset(S) call";
  // The script is keyed by the text sent, so it must match the paragraph's text, link included. In
  // the answer of 27 characters, "El " takes 0 to 2 and "sqlite3_reset" 3 to 15. The link's slice
  // {16, 3} is therefore just "(S)", and the kept run's {16, 0} is empty.
  engine->ScriptText(sent, {.translation = u"El sqlite3_reset(S) llamada",
                            .resultRuns = std::vector<orvtest::RunValues>{
                                {0, 27, 0, 0, -1, 1}, {16, 3, 0, 1, 0, 1}, {16, 0, kRunStyleKeep, 2, 1, 0}}});
  // Uses structured mode because the scripted answer carries runs, and runs only after the script
  // is in place.
  Run("<body><p>The <a href=\"x\">sqlite3_reset(S)</a> call</p></body>", Mode::Structured);
  // The name is back inside the link, in front of "(S)", and is gone from the plain text before
  // it, where the answer had left it.
  EXPECT_EQ(Body(), "<p>El <a href=\"x\">sqlite3_reset(S)</a> llamada</p>");
}

}  // namespace
