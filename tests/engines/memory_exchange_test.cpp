// The memory's units and their marked texts, as PO and XLIFF files carry them.
#include <gtest/gtest.h>

#include "engines/memory_catalog.h"
#include "engines/memory_import.h"
#include "engines/memory_po.h"
#include "engines/memory_xliff.h"
#include "engines/translation_memory.h"
#include "outside/engine.h"

namespace {

using engines::CatalogMark;
using engines::CatalogUnit;
using engines::MemoryKey;
using engines::RunValues;

// Goes both ways for each case: text and runs to a marked string, then back from that string and
// the unit. What the marks do not show, such as a run's style, has to come from the unit.
TEST(UnitText, RunsBecomePlaceholdersAndComeBackWithTheirValues) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<RunValues> runs;
    // Entry 0 belongs to run 1, so the list is one shorter than the runs, and empty when there is
    // only run 0 or none.
    std::vector<bool> kept;  // per run from 1
    const char* marked;
  };
  // An opening brace of the text is doubled so that it cannot be taken for a mark; a closing one
  // needs nothing. A carriage return becomes {r} because XML readers turn "\r\n" into "\n" and
  // would lose it.
  const Case cases[] = {
      {"run 0 over the whole text is not marked",
       u"the red car",
       {{0, 11, 0, 0, -1, 1}, {4, 3, 0, 1, 0, 0}},
       {false},
       "the {1}red{/1} car"},
      {"run 0 over part of it is", u"ab", {{0, 1}}, {}, "{0}a{/0}b"},
      {"side by side", u"ab", {{0, 2}, {0, 1}, {1, 1}}, {false, false}, "{1}a{/1}{2}b{/2}"},
      {"empty", u"ab", {{0, 2}, {1, 0}}, {false}, "a{1}{/1}b"},
      {"crossing", u"abc", {{0, 3}, {0, 2}, {1, 2}}, {false, false}, "{1}a{2}b{/1}c{/2}"},
      {"kept", u"run ls -l now", {{0, 13}, {4, 5, kRunStyleKeep, 1, 0, 0}}, {true}, "run {k1} now"},
      {"braces of the text", u"f{x}", {{0, 4}}, {}, "f{{x}"},
      {"kept inside a link",
       u"use ls now",
       {{0, 10}, {4, 6}, {4, 2, kRunStyleKeep, 1, 1, 0}},
       {false, true},
       "use {1}{k2} now{/1}"},
      {"a carriage return", u"a\r\nb", {}, {}, "a{r}\nb"},
      {"plain", u"a {b}", {}, {}, "a {{b}"},
  };
  for (const Case& c : cases) {
    CatalogUnit unit;
    unit.key = {"pseudo", !c.runs.empty(), c.text, c.runs};
    // Starts at 1 since run 0 gets no mark of its own, even where it covers only part of the text
    // and is written as {0}.
    for (size_t d = 1; d < c.runs.size(); ++d) {
      CatalogMark mark;
      mark.run = d;
      mark.kept = c.kept[d - 1];
      // The marked string shows only {k1} for a kept run, so its characters must be stored here to
      // be put back.
      if (mark.kept) mark.keptText = c.text.substr(size_t(c.runs[d].start), size_t(c.runs[d].length));
      unit.marks.push_back(mark);
    }
    EXPECT_EQ(engines::MarkUnitText(c.text, c.runs, unit.marks), c.marked) << c.name;
    std::u16string text;
    std::vector<RunValues> back;
    std::string error;
    ASSERT_TRUE(engines::UnmarkUnitText(c.marked, unit, text, back, error)) << c.name << ": " << error;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(back, c.runs) << c.name;
  }
}

// Two entries that look the same to a translator (their runs differ in what the file does not
// show) get contexts, and an edit reaches the one it was made in.
TEST(Catalog, EntriesThatLookTheSameGetAReadableContextAndAnEditFindsItsOwn) {
  std::string error;
  auto memory = engines::TranslationMemory::OpenInMemory(error);
  ASSERT_TRUE(memory) << error;
  const std::string engine = "pseudo from=en to=es";
  const MemoryKey bold{engine, true, u"red car", {{0, 7, 0, 0, -1, 1}, {0, 3, 0, 1, 0, 0}}};
  // Differs from the other key only in the style of run 1, 10 instead of 0, so both are written as
  // "{1}red{/1} car" and only the context can tell them apart.
  const MemoryKey pre{engine, true, u"red car", {{0, 7, 0, 0, -1, 1}, {0, 3, 10, 1, 0, 0}}};
  memory->Remember(bold, {u"coche rojo", {{0, 10, 0, 0, -1, 1}, {6, 4, 0, 1, 0, 0}}});
  memory->Remember(pre, {u"coche rojo", {{0, 10, 0, 0, -1, 1}, {6, 4, 10, 1, 0, 0}}});
  memory->RecordPage({"/s/a.html", engine, {{bold, {"/s/a.html", 1, "body/p", {"bold"}}}}});
  memory->RecordPage({"/s/b/c.html", engine, {{pre, {"/s/b/c.html", 1, "body/div", {}}}}});
  std::vector<CatalogUnit> units;
  ASSERT_TRUE(engines::BuildCatalog(*memory, units, error)) << error;
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].context, "s/a.html:body/p");  // the last two steps of the page
  EXPECT_EQ(units[1].context, "b/c.html:body/div");
  std::string po = engines::WritePo({&units[0], &units[1]}, {"s", "es", "2027-01-04 00:00+0000"}, "/s");
  const size_t second = po.find("msgctxt \"b/c.html:body/div\"");
  ASSERT_NE(second, std::string::npos) << po;
  // Searching backwards from the context finds the flag of the second entry, which stands just
  // before it; the first entry keeps its own and stays fuzzy. The 9 is the length of "#, fuzzy"
  // with its newline.
  po.erase(po.rfind("#, fuzzy\n", second), 9);
  // The erase moved the entry 9 characters back, so the old position now lies a little inside it
  // but still before its msgstr. The 26 is the length of the replaced text, quotes included.
  po.replace(po.find("msgstr \"coche {1}rojo{/1}\"", second), 26, "msgstr \"{1}rojo{/1} coche\"");
  std::vector<engines::TranslatorEntry> entries;
  std::string language;
  ASSERT_TRUE(engines::ReadPo(po, entries, language, error)) << error;
  EXPECT_EQ(language, "es");
  // The memory holds translations into "es", so a file said to be in "fr" matches neither entry.
  EXPECT_EQ(engines::PlanImport(units, "fr", entries).unmatched, 2);
  engines::ImportPlan plan = engines::PlanImport(units, "es_ES", entries);  // as an editor may name it
  ASSERT_EQ(plan.changes.size(), 1u);
  EXPECT_EQ(plan.fuzzy, 1);
  EXPECT_EQ(plan.changes[0].key.runs, pre.runs);
  // The change is stored under "reviewed" in place of the engine's name, with the languages kept.
  EXPECT_EQ(plan.changes[0].key.engine, "reviewed from=en to=es");
  // "rojo" now opens the text, so the run goes from 6 to 0. Its style 10 is not in the file and
  // shows that the edit reached the second key.
  EXPECT_EQ(plan.changes[0].answer.runs[1], (RunValues{0, 4, 10, 1, 0, 0}));

  // The same in XLIFF: the context is the resname, and runs that cross are a bpt/ept pair.
  const std::string xliff = engines::WriteXliff({&units[0], &units[1]}, {"s", "es", "2027-01-04 00:00+0000"}, "/s");
  EXPECT_NE(xliff.find("resname=\"b/c.html:body/div\""), std::string::npos) << xliff;
  EXPECT_NE(xliff.find("<source><g id=\"1\">red</g> car</source>"), std::string::npos) << xliff;
  ASSERT_TRUE(engines::ReadXliff(xliff, entries, language, error)) << error;
  // The list still held the two PO entries when it was passed in, so a size of 2 shows that
  // reading replaces them and does not append.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].source, "{1}red{/1} car");
  EXPECT_TRUE(entries[1].hasContext);
  EXPECT_FALSE(entries[1].ready);
  CatalogUnit crossing;
  // Run 1 covers "ab" and run 2 covers "bc". Neither contains the other, so nested g elements
  // cannot express them.
  crossing.key = {engine, true, u"abc", {{0, 3}, {0, 2}, {1, 2}}};
  // The answer is marked true here, unlike the remembered ones, and the entry read back is
  // therefore ready.
  crossing.answer = {u"abc", crossing.key.runs, true};
  crossing.marks = {CatalogMark{1, false, "", u""}, CatalogMark{2, false, "", u""}};
  const std::string crossed = engines::WriteXliff({&crossing}, {"s", "es", ""}, "");
  EXPECT_NE(crossed.find("<source><bpt id=\"1\" rid=\"1\">{1}</bpt>a<bpt id=\"2\" rid=\"2\">{2}</bpt>b"
                         "<ept id=\"1\" rid=\"1\">{/1}</ept>c<ept id=\"2\" rid=\"2\">{/2}</ept></source>"),
            std::string::npos)
      << crossed;
  ASSERT_TRUE(engines::ReadXliff(crossed, entries, language, error)) << error;
  EXPECT_EQ(entries[0].target, "{1}a{2}b{/1}c{/2}");
  EXPECT_TRUE(entries[0].ready);
}

}  // namespace
