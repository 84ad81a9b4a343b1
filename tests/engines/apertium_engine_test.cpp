// The Apertium engine through the engine interfaces, on the real eng-spa pair (the stream format
// on its own: apertium_format_test). Wording can vary with the tagger's state, so the tests look
// at structure and offsets.
#include "engines/apertium_engine.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>

namespace {

using engines::ApertiumEngine;
using engines::ApertiumOptions;
using engines::FormattedText;
using engines::RunValues;

bool PairInstalled() { return std::filesystem::exists("/usr/share/apertium/modes/eng-spa.mode"); }

// GTEST_SKIP in SetUp keeps the test body from running, so engine_ is set whenever a body uses it.
// Each test gets a new engine, which is why the PipelinesStarted() and FailedCalls() checks count
// from zero.
class Apertium : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PairInstalled())
      GTEST_SKIP() << "apertium-eng-spa is not installed (apt-get install apertium apertium-eng-spa)";
    engine_ = engines::MakeEngine<ApertiumEngine>(ApertiumOptions{"eng-spa"});
  }
  // Hands back whatever the engine wrote, even when the call failed, so that a test can check that
  // the source text was kept. The HRESULT is reported only to callers that pass `status`.
  std::u16string Translate(const std::u16string& text, HRESULT* status = nullptr) {
    Bstr translation;
    HRESULT result = engine_->TranslateString(Bstr(text).Get(), translation.Out());
    if (status) *status = result;
    return translation.Str();
  }
  // Packs text and runs into a RunList, translates it and unpacks the answer. Without an answer
  // the returned value has no runs, so tests assert the number of runs before they index them.
  FormattedText TranslateRuns(const FormattedText& source, HRESULT* status = nullptr) {
    ComPtr<engines::RunList> list = engines::RunList::Make(source.text, source.runs);
    ComPtr<IFormatRunList> result;
    HRESULT answer = engine_->TranslateRuns(list.Get(), result.Out());
    if (status) *status = answer;
    FormattedText read;
    if (result) engines::ReadRunList(result.Get(), read.text, read.runs);
    return read;
  }
  // `d` must be a valid run index. Offsets count UTF-16 units of the translated text, not of the
  // source.
  static std::u16string Slice(const FormattedText& result, size_t d) {
    return result.text.substr(result.runs[d].start, result.runs[d].length);
  }
  ComPtr<ApertiumEngine> engine_;
};

TEST_F(Apertium, EscapesWhatTheStreamFormatReservesAndKeepsLineBreaks) {
  std::u16string special = u"the cat < the dog > [one] ^two$ /three @four {five} \\six";
  std::u16string translated = Translate(special);
  for (char16_t c : std::u16string(u"<>[]^$/@{}\\")) {
    EXPECT_EQ(std::count(translated.begin(), translated.end(), c), std::count(special.begin(), special.end(), c))
        << "character " << static_cast<char>(c) << " in " << Utf16ToUtf8(translated);
  }
  EXPECT_NE(translated.find(u"gato"), std::u16string::npos) << Utf16ToUtf8(translated);

  std::u16string lines = Translate(u"Hello world\r\nthe red car\n\nTom &amp; Jerry");
  size_t first = lines.find(u"\r\n");
  ASSERT_NE(first, std::u16string::npos) << Utf16ToUtf8(lines);
  EXPECT_NE(lines.substr(0, first).find(u"Hola"), std::u16string::npos) << Utf16ToUtf8(lines);
  EXPECT_NE(lines.find(u"coche rojo\n\n"), std::u16string::npos) << Utf16ToUtf8(lines);
  EXPECT_NE(lines.find(u"&amp;"), std::u16string::npos) << Utf16ToUtf8(lines);
  EXPECT_EQ(engine_->PipelinesStarted(), 1);
}

// Carets used to stop the pipeline's answer short (the call timed out), tildes vanished and
// typographic apostrophes came back plain.
TEST_F(Apertium, CaretsTildesAndApostrophesComeBackWhereverTheyStand) {
  engine_->SetTimeout(std::chrono::seconds(5));
  const std::u16string cases[] = {u"x ^",
                                  u"x ^ #",
                                  u"[^]",
                                  u"^",
                                  u"^^",
                                  u"the red car^",
                                  u"^=",
                                  u"a ^ b",
                                  u"a ~ b",
                                  u"x~y",
                                  u"~",
                                  u"~/tmp/x",
                                  u"r'[^^]' matches ^ and ~ only",
                                  u"\u2018the red car\u2019",
                                  u"x \u2019 y"};
  for (const std::u16string& text : cases) {
    HRESULT status = E_FAIL;
    std::u16string translated = Translate(text, &status);
    EXPECT_EQ(status, S_OK) << Utf16ToUtf8(text) << ": " << engine_->LastError();
    // Quotes and square brackets are counted along with carets and tildes, because they stand
    // right next to them in some of the cases.
    for (char16_t c : std::u16string(u"^~[]'\u2019")) {
      EXPECT_EQ(std::count(translated.begin(), translated.end(), c), std::count(text.begin(), text.end(), c))
          << "character " << Utf16ToUtf8(std::u16string(1, c)) << " of \"" << Utf16ToUtf8(text) << "\" in \""
          << Utf16ToUtf8(translated) << "\"";
    }
  }
  // One pipeline served all fifteen texts. A timeout would have led to a second one on the
  // following call, so this also shows that no text but possibly the last ran into it.
  EXPECT_EQ(engine_->PipelinesStarted(), 1);
}

// The generator's marks of unknown words stay out of the page; the words are kept for review,
// and the stars of the text itself come back as they were.
TEST_F(Apertium, UnknownWordsAreGivenApartAndTheirMarksLeftOut) {
  std::u16string translated = Translate(u"The blorptastic cat zorbles 5*3 *stars*.");
  EXPECT_EQ(std::count(translated.begin(), translated.end(), u'*'), 3) << Utf16ToUtf8(translated);
  EXPECT_NE(translated.find(u"blorptastic gato"), std::u16string::npos) << Utf16ToUtf8(translated);
  EXPECT_EQ(engine_->UnknownWords(), (std::vector<std::string>{"blorptastic", "zorbles"}));
  FormattedText result = TranslateRuns({u"the red fiability", {{0, 17}, {8, 9}}});
  EXPECT_EQ(Slice(result, 1), u"fiability");
  EXPECT_EQ(engine_->UnknownWords(), std::vector<std::string>{"fiability"});
  Translate(u"the red car");
  EXPECT_TRUE(engine_->UnknownWords().empty());
}

TEST_F(Apertium, EntityReferencesTravelWhole) {
  // The last word has a reference at both ends of a plain "t", so references must survive inside a
  // word as well as between words.
  std::u16string translated = Translate(u"the &copy; car &#233; &eacute;t&eacute;");
  for (std::u16string_view entity : {u"&copy;", u"&#233;", u"&eacute;"}) {
    EXPECT_NE(translated.find(entity), std::u16string::npos) << Utf16ToUtf8(translated);
  }
}

// A run that holds no word loses its mark; its carried characters still show where it went.
TEST_F(Apertium, ARunWithoutAWordIsPlacedOverItsCarriedCharacters) {
  FormattedText alone = TranslateRuns({u"^", {{0, 1}, {0, 1}, {0, 1, 0, 2, 1, 0}}});
  ASSERT_EQ(alone.runs.size(), 3u);
  EXPECT_EQ(alone.text, u"^");
  EXPECT_EQ(Slice(alone, 1), u"^");
  EXPECT_EQ(Slice(alone, 2), u"^");

  FormattedText inside = TranslateRuns({u"the caret ^ matches", {{0, 19}, {10, 1}}});
  ASSERT_EQ(inside.runs.size(), 2u);
  EXPECT_EQ(Slice(inside, 1), u"^") << Utf16ToUtf8(inside.text);

  // Runs of punctuation alone are carried too: "#" and a brace would lose their marks.
  FormattedText symbols = TranslateRuns({u"I go # home {", {{0, 13}, {0, 4}, {5, 1}, {7, 4}, {12, 1}}});
  ASSERT_EQ(symbols.runs.size(), 5u);
  EXPECT_EQ(Slice(symbols, 2), u"#") << Utf16ToUtf8(symbols.text);
  EXPECT_EQ(Slice(symbols, 4), u"{") << Utf16ToUtf8(symbols.text);

  // Symbols beyond ASCII are no word either: a permalink's pilcrow, a sidebar's guillemet, a
  // section sign inside a sentence each stay over their run.
  const struct {
    FormattedText source;
    std::u16string symbol;
  } wordless[] = {
      {{u"Basic use\u00b6", {{0, 10}, {9, 1}}}, u"\u00b6"},
      {{u"\u00ab Previous topic", {{0, 16}, {0, 1}}}, u"\u00ab"},
      {{u"See \u00a7 3 and \u00a7 here.", {{0, 19}, {12, 1}}}, u"\u00a7"},
      {{u"Next \u2192", {{0, 6}, {5, 1}}}, u"\u2192"},
      {{u"a note \u2020 here", {{0, 13}, {7, 1}}}, u"\u2020"},
  };
  for (const auto& c : wordless) {
    FormattedText result = TranslateRuns(c.source);
    ASSERT_EQ(result.runs.size(), 2u);
    EXPECT_EQ(Slice(result, 1), c.symbol) << Utf16ToUtf8(result.text);
  }

  // Keys in a group: the group's word mark ends before the tilde, the group still takes it in.
  FormattedText keys = TranslateRuns({u"press 1 ~ now", {{0, 13}, {6, 3}, {6, 1, 0, 2, 1, 0}, {8, 1, 0, 3, 1, 0}}});
  ASSERT_EQ(keys.runs.size(), 4u);
  EXPECT_EQ(Slice(keys, 1), u"1 ~") << Utf16ToUtf8(keys.text);
  EXPECT_EQ(Slice(keys, 3), u"~") << Utf16ToUtf8(keys.text);
}

// Marks leave quotes, braces and carets at their ends outside; between runs the page would lose
// them, so each run takes back what repeats its own source's ends.
TEST_F(Apertium, RunsKeepThePunctuationAtTheirEnds) {
  // The 18 units are tiled without a gap by runs 1 to 4: 1 + 12 + 3 + 2. A quote, brace or caret
  // left outside its run would therefore show up as a wrong slice, even though the whole text was
  // right.
  const std::u16string code = u"r\"^[a2-9tjqk]{5}$\"";
  FormattedText result = TranslateRuns({code, {{0, 18}, {0, 1}, {1, 12}, {13, 3}, {16, 2}}});
  ASSERT_EQ(result.runs.size(), 5u);
  EXPECT_EQ(result.text, code);
  const std::u16string expected[] = {code, u"r", u"\"^[a2-9tjqk]", u"{5}", u"$\""};
  for (size_t d = 0; d < 5; ++d) EXPECT_EQ(Slice(result, d), expected[d]) << d;

  // Punctuation of the parent between runs stays the parent's.
  FormattedText list = TranslateRuns({u"(red), (blue)", {{0, 13}, {0, 5}, {7, 6}}});
  // In the source run 1 ends at 5 and run 2 starts at 7. The two units between them, ", ", must be
  // neither taken in by a run nor lost.
  ASSERT_EQ(list.runs.size(), 3u);
  EXPECT_EQ(list.text.substr(list.runs[1].End(), list.runs[2].start - list.runs[1].End()), u", ")
      << Utf16ToUtf8(list.text);
}

TEST_F(Apertium, RunsFollowTheirWordsWhenTheTranslationReordersThem) {
  FormattedText result = TranslateRuns({u"the red car", {{0, 11, 0, 0, -1, 1}, {4, 3, 5, 1, 0, 0}}});
  ASSERT_EQ(result.runs.size(), 2u);
  // Run 0 stands for the whole text, so it has to grow or shrink with the translation.
  EXPECT_EQ(result.runs[0].start, 0);
  EXPECT_EQ(static_cast<size_t>(result.runs[0].length), result.text.size());
  // Spanish puts the adjective after the noun, so the run cannot keep its source offset 4: it has
  // to follow its word.
  EXPECT_EQ(Slice(result, 1), u"rojo") << Utf16ToUtf8(result.text);
  // Run marks are written as [[...]] in the stream, and none may be left in the text.
  EXPECT_EQ(result.text.find(u"[["), std::u16string::npos);
  // Start and length are set to 0 on both sides because they depend on the wording. Style 5, index
  // 1, parent 0 and child count 0 must come through unchanged.
  EXPECT_EQ((RunValues{0, 0, 5, 1, 0, 0}), (RunValues{0, 0, result.runs[1].style, result.runs[1].index,
                                                      result.runs[1].parent, result.runs[1].childCount}));
}

TEST_F(Apertium, NestedRunsStayInsideTheirParents) {
  FormattedText result =
      TranslateRuns({u"the new green tables", {{0, 20, 0, 0, -1, 1}, {4, 9, 0, 1, 0, 1}, {8, 5, 0, 2, 1, 0}}});
  ASSERT_EQ(result.runs.size(), 3u);
  // Run 1 covers "new green" (4 to 13) and run 2 only "green" (8 to 13). Spanish may put the two
  // adjectives the other way round, so run 1 can come back in pieces that have to be joined again
  // around run 2.
  EXPECT_EQ(Slice(result, 2), u"verdes") << Utf16ToUtf8(result.text);
  EXPECT_LE(result.runs[1].start, result.runs[2].start);
  EXPECT_GE(result.runs[1].End(), result.runs[2].End());
  EXPECT_NE(Slice(result, 1).find(u"nuevas"), std::u16string::npos) << Utf16ToUtf8(Slice(result, 1));
}

TEST_F(Apertium, RunsWhoseMarksComeBackAroundEachOtherAreMendedNotRefused) {
  // "the big red" comes back as "El ... rojo grande" around "coche", the translation of "car".
  FormattedText result =
      TranslateRuns({u"the big red car", {{0, 15, 0, 0, -1, 2}, {0, 11, 0, 1, 0, 0}, {12, 3, 0, 2, 0, 0}}});
  ASSERT_EQ(result.runs.size(), 3u);
  // The crossing marks are sorted out within the call. Falling back to the source text would count
  // as a failed call.
  EXPECT_EQ(engine_->FailedCalls(), 0) << engine_->LastError();
  EXPECT_NE(result.text.find(u"coche"), std::u16string::npos) << Utf16ToUtf8(result.text);
  EXPECT_EQ(Slice(result, 2), u"coche") << Utf16ToUtf8(result.text);
  // The run around "coche" keeps its longer side.
  EXPECT_NE(Slice(result, 1).find(u"rojo grande"), std::u16string::npos) << Utf16ToUtf8(result.text);
  // The two runs are siblings, so they must not overlap. Either one may come first, since the
  // translation decides the order.
  EXPECT_TRUE(result.runs[1].start >= result.runs[2].End() || result.runs[1].End() <= result.runs[2].start);
}

TEST_F(Apertium, ALostMarkGetsAnEmptySliceWhereItsNeighbourEnds) {
  // The subject pronoun is dropped, and its mark with it.
  FormattedText result = TranslateRuns({u"so I go home", {{0, 12}, {0, 2}, {3, 1}, {5, 2}, {8, 4}}});
  ASSERT_EQ(result.runs.size(), 5u) << Utf16ToUtf8(result.text);
  EXPECT_EQ(result.runs[2].length, 0) << Utf16ToUtf8(result.text);
  // The lost run stays in the list, so the indexes of the runs after it do not shift. Its start is
  // the end of run 1, which keeps it a valid position in the text.
  EXPECT_EQ(result.runs[2].start, result.runs[1].End());
  EXPECT_GT(result.runs[3].length, 0);
}

// Where a run's marks must be cut and opened again: at a line break, where it crosses another
// run, and where it starts inside an entity reference (which then cannot go whole). A kept run
// is carried a line at a time.
TEST_F(Apertium, RunsGoOnPastLineBreaksCrossingRunsAndEntityReferences) {
  struct Case {
    const char* name;
    FormattedText source;
    // Index of the run to check, and below it a text that its slice must contain. The slice may
    // hold more, as the wording around it can vary.
    size_t run;
    std::u16string_view holds;
  };
  const Case cases[] = {
      {"across a line break", {u"the red car\nthe big dog", {{0, 23}, {4, 15}}}, 1, u"rojo\nEl"},
      {"crossing an earlier run", {u"I go home now", {{0, 13}, {0, 4}, {2, 7}}}, 2, u"casa"},
      {"inside an entity reference", {u"x &#233; y", {{0, 10}, {4, 3}}}, 1, u"233"},
      {"kept over two lines",
       {u"the car\nx = ^1;\ny = 2;", {{0, 22}, {12, 10, kRunStyleKeep, 1, 0, 0}}},
       1,
       u"^1;\ny = 2;"},
  };
  for (const Case& c : cases) {
    FormattedText result = TranslateRuns(c.source);
    ASSERT_EQ(result.runs.size(), c.source.runs.size()) << c.name;
    EXPECT_NE(Slice(result, c.run).find(c.holds), std::u16string::npos) << c.name << ": " << Utf16ToUtf8(result.text);
    // Cutting marks at a line break must neither drop the break nor add one.
    EXPECT_EQ(std::count(result.text.begin(), result.text.end(), u'\n'),
              std::count(c.source.text.begin(), c.source.text.end(), u'\n'))
        << c.name << ": " << Utf16ToUtf8(result.text);
  }
}

// A signature's parameter `rel_tol=1e-09`, each piece in a SPAN of its own inside an EM: the name
// goes as a kept run and "=" as a carried character, neither with a word to hold a mark, so the
// EM's mark comes back over "1e-09" alone. The EM still takes in its first two children.
TEST_F(Apertium, ARunTakesInTheCarriedChildrenBesideItsMarkedWords) {
  FormattedText result = TranslateRuns({u"Use rel_tol=1e-09 here.",
                                        {{0, 23},
                                         {4, 13, 0, 1, 0, 3},
                                         {4, 7, 0, 2, 1, 1},
                                         {11, 1, 0, 3, 1, 0},
                                         {12, 5, 0, 4, 1, 0},
                                         {4, 7, kRunStyleKeep, 5, 2, 0}}});
  ASSERT_EQ(result.runs.size(), 6u);
  EXPECT_EQ(Slice(result, 1), u"rel_tol=1e-09") << Utf16ToUtf8(result.text);
  EXPECT_EQ(Slice(result, 2), u"rel_tol") << Utf16ToUtf8(result.text);
  EXPECT_EQ(Slice(result, 3), u"=") << Utf16ToUtf8(result.text);
}

TEST_F(Apertium, ATimeoutFailsTheCallAndTheNextCallWorksWithAFreshPipeline) {
  // One millisecond is too short for the pipeline to answer, which forces the timeout.
  engine_->SetTimeout(std::chrono::milliseconds(1));
  HRESULT status = S_OK;
  EXPECT_EQ(Translate(u"the red car", &status), u"the red car");  // the source is kept
  EXPECT_EQ(status, engines::kEngineTimedOut);
  EXPECT_NE(engine_->LastError().find("no answer within 1 ms"), std::string::npos) << engine_->LastError();
  EXPECT_NE(engine_->LastError().find("(segment \"the red car\")"), std::string::npos) << engine_->LastError();

  engine_->SetTimeout(std::chrono::seconds(20));
  EXPECT_NE(Translate(u"the red car", &status).find(u"coche"), std::u16string::npos);
  EXPECT_EQ(status, S_OK);
  // The pipeline that timed out is not used again, so an answer still on its way cannot be taken
  // for that of the next text.
  EXPECT_EQ(engine_->PipelinesStarted(), 2);
}

// These checks need no installed pair, so the test does not use the fixture and also runs where
// the others are skipped.
TEST(ApertiumPair, NotInstalledIsAClearErrorNamingThePairAndThePackage) {
  ComPtr<ApertiumEngine> engine = engines::MakeEngine<ApertiumEngine>(ApertiumOptions{"xxx-yyy"});
  std::string error;
  EXPECT_FALSE(engine->Prepare(error));
  EXPECT_NE(error.find("xxx-yyy is not installed"), std::string::npos) << error;
  EXPECT_NE(error.find("apt-get install apertium apertium-xxx-yyy"), std::string::npos) << error;
  Bstr translation;
  // The call fails, but the output still receives the source text, so a caller that ignores the
  // status keeps its text.
  EXPECT_TRUE(FAILED(engine->TranslateString(Bstr(u"text").Get(), translation.Out())));
  EXPECT_EQ(translation.View(), u"text");

  // This name is refused for its form, with a different message from that for a well-formed pair
  // that is absent.
  ComPtr<ApertiumEngine> strange = engines::MakeEngine<ApertiumEngine>(ApertiumOptions{"../etc"});
  EXPECT_FALSE(strange->Prepare(error));
  EXPECT_NE(error.find("not a language pair"), std::string::npos) << error;
}

TEST(ApertiumPair, ATwoLetterGuessIsPointedToTheInstalledThreeLetterPair) {
  const TemporaryFolder temporary;
  const std::string& folder = temporary.path();
  for (const char* mode : {"eng-spa.mode", "spa-eng_US.mode", "eng-spa-tagger.mode", "README"}) {
    std::ofstream(std::filesystem::path(folder) / mode) << "x\n";
  }
  struct Case {
    const char* pair;
    const char* said;
  };
  const Case cases[] = {
      {"en-es", "three-letter codes: apertium:eng-spa; the pairs installed: eng-spa, spa-eng_US"},
      {"en-fr", "apt-get install apertium apertium-eng-fra (or apertium-fra-eng); the pairs installed: eng-spa,"},
      {"es-en_US", "apertium:spa-eng_US"},
  };
  for (const Case& c : cases) {
    ComPtr<ApertiumEngine> engine =
        engines::MakeEngine<ApertiumEngine>(ApertiumOptions{c.pair, std::chrono::seconds(1), folder});
    std::string error;
    EXPECT_FALSE(engine->Prepare(error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
