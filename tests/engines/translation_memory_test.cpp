// The translation memory: its keys, reviewed answers, sharing between processes, the front
// engine that answers from it, and where each entry is used.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engines/memory_catalog.h"
#include "engines/memory_engine.h"
#include "engines/memory_import.h"
#include "engines/memory_po.h"
#include "engines/translation_memory.h"
#include "tests/support/com_environment.h"
#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using engines::MemoryAnswer;
using engines::MemoryEntry;
using engines::MemoryKey;
using engines::RunValues;
using engines::TranslationMemory;

// The database sits in "sub", a folder this fixture does not make, so opening a memory has to work
// when the parent folder is missing. The one test that puts its own file there makes the folder
// first.
class MemoryFile : public orvtest::InTemporaryFolder {
 protected:
  std::string File() const { return (folder_ / "sub" / "memory.db").string(); }
  // Each call opens the same file anew, so a test can close one memory and read back through the
  // next what reached the file. A failed open is reported here but still returns null, because a
  // function that returns a value cannot use ASSERT; the callers use the result unchecked.
  std::unique_ptr<TranslationMemory> Open() {
    std::string error;
    auto memory = TranslationMemory::OpenFile(File(), error);
    EXPECT_TRUE(memory) << error;
    return memory;
  }
};

TEST_F(MemoryFile, KeysTellEnginesKindsTextsAndEveryRunValueApart) {
  // In a run's values the first two are start and length, the fifth is the index of its parent, -1
  // for none, and the last is how many runs lie directly in it. Here run 1 is the slice "car", at
  // 4 for 3, inside run 0.
  const MemoryKey base{"pseudo", true, u"red car", {{0, 7, 0, 0, -1, 1}, {4, 3, 1, 1, 0, 0}}};
  // Each further key is the base with one thing changed, so a key that left out that part would
  // fall together with the base. Setting the start to 0, for instance, moves run 1 from "car" to
  // "red". The last key has the same text as plain text, without runs.
  std::vector<MemoryKey> keys = {base};
  keys.push_back(base), keys.back().engine = "pseudo:reverse";
  keys.push_back(base), keys.back().text = u"red cab";
  keys.push_back(base), keys.back().runs[1].start = 0;
  keys.push_back(base), keys.back().runs[1].style = 2;  // the same slice, another kind of run
  keys.push_back({"pseudo", false, u"red car", {}});
  {
    auto memory = Open();
    for (size_t k = 0; k < keys.size(); ++k) {
      // The answer carries the index of its key: if two keys shared an entry, the later answer
      // would replace the earlier one and the lookup of the earlier key would show the wrong
      // number.
      memory->Remember(keys[k], {u"answer " + Utf8ToUtf16(std::to_string(k)), keys[k].runs});
    }
    // Found before and after the buffered answers are written, and in a fresh connection.
    EXPECT_EQ(memory->Find(keys[3])->text, u"answer 3");
    std::string error;
    ASSERT_TRUE(memory->Flush(error)) << error;
    EXPECT_EQ(memory->Find(keys[4])->text, u"answer 4");
  }
  auto reopened = Open();
  for (size_t k = 0; k < keys.size(); ++k) {
    auto found = reopened->Find(keys[k]);
    ASSERT_TRUE(found) << k;
    EXPECT_EQ(found->text, u"answer " + Utf8ToUtf16(std::to_string(k)));
    EXPECT_EQ(found->runs, keys[k].runs);
  }
  // "red" is the beginning of a stored text, yet must not be found: a lookup takes the whole text.
  EXPECT_FALSE(reopened->Find({"pseudo", true, u"red", {}}));
}

TEST_F(MemoryFile, AReviewedAnswerWinsOverLaterEngineAnswersUntilAnImportSaysOtherwise) {
  const MemoryKey key{"apertium:eng-spa", false, u"Next", {}};
  auto memory = Open();
  memory->Remember(key, {u"Próximo", {}});
  std::string error;
  // The entry is given with id 0 and is matched by its key, so it replaces the engine's answer
  // instead of standing beside it.
  ASSERT_TRUE(memory->Import({{key, {u"Siguiente", {}, true}, {}, 0}}, error)) << error;
  // The engine gives its old answer again after the review. Flushing before the lookup makes sure
  // the buffered answer has had its chance to overwrite the reviewed one in the file.
  memory->Remember(key, {u"Próximo", {}});
  ASSERT_TRUE(memory->Flush(error)) << error;
  auto found = memory->Find(key);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text, u"Siguiente");
  EXPECT_TRUE(found->reviewed);
  ASSERT_TRUE(memory->Import({{key, {u"Después", {}, false}, {}, 0}}, error));
  EXPECT_EQ(memory->Find(key)->text, u"Después");
  EXPECT_FALSE(memory->Find(key)->reviewed);

  engines::MemoryStats stats;
  ASSERT_TRUE(memory->Stats(stats, error));
  // Two engine answers and two imports went to one key, and they leave one entry.
  EXPECT_EQ(stats.entries, 1);
  ASSERT_TRUE(memory->Clear(error));
  EXPECT_FALSE(memory->Find(key));
}

// The uses of a page are replaced whole by its next run; an import keeps an entry's id and uses.
TEST_F(MemoryFile, KeepsWhereEachEntryIsUsedPageByPageAcrossRunsAndImports) {
  // The key `gone` is never remembered; it serves only to record a use that has no entry to belong
  // to.
  const MemoryKey next{"pseudo", false, u"Next", {}}, up{"pseudo", false, u"Up", {}}, gone{"pseudo", false, u"x", {}};
  {
    // No Flush is called in this block: the answers and the uses must be in the file once the
    // memory is destroyed at its end.
    auto memory = Open();
    memory->Remember(next, {u"[Ñéxt]", {}}, {"Nxt"});
    memory->Remember(up, {u"[Úp]", {}});
    memory->RecordPage(
        {"a.html", "pseudo", {{next, {"a.html", 1, "body/p[2]", {}}}, {up, {"a.html", 2, "ul/li", {}}}}});
    memory->RecordPage(
        {"b/c.html", "pseudo", {{next, {"b/c.html", 1, "body/a", {"bold"}}}, {gone, {"b/c.html", 2, "", {}}}}});
  }
  auto memory = Open();
  std::string error;
  std::vector<std::pair<int64_t, engines::MemoryUse>> uses;
  // Reads the uses afresh, each with the id of its entry. Clearing first matters, because the
  // callback only appends and the test calls this after every round of changes.
  auto all = [&] {
    uses.clear();
    EXPECT_TRUE(memory->ForEachUse(
        [&](int64_t entry, const engines::MemoryUse& use) {
          uses.push_back({entry, use});
        },
        error))
        << error;
  };
  all();
  ASSERT_EQ(uses.size(), 3u);  // the use of a text the memory does not hold is left out
  EXPECT_EQ(uses[0].second.element, "body/p[2]");
  EXPECT_EQ(uses[1].second.element, "ul/li");
  EXPECT_EQ(uses[2].second.page, "b/c.html");
  EXPECT_EQ(uses[2].second.marks, std::vector<std::string>{"bold"});
  // "Next" stands on both pages, and both uses point to one entry.
  EXPECT_EQ(uses[0].first, uses[2].first);
  const int64_t nextId = uses[0].first;

  std::vector<MemoryEntry> entries;
  ASSERT_TRUE(memory->ForEach([&](const MemoryEntry& entry) { entries.push_back(entry); }, error));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, nextId);  // by engine and text: "Next" before "Up"
  EXPECT_EQ(entries[0].unknown, std::vector<std::string>{"Nxt"});

  // Another engine's run of the page leaves these uses alone; the same engine's replaces them.
  memory->Remember({"other", false, u"Up", {}}, {u"UP", {}});
  // The other engine's "Up" had to be remembered just before, since a use without an entry would
  // be dropped and the count below would be 2.
  memory->RecordPage({"a.html", "other", {{{"other", false, u"Up", {}}, {"a.html", 1, "body/div", {}}}}});
  // The new run of a.html names only "Up", so the earlier use of "Next" on that page goes too.
  // Left are one use by the other engine, one by this engine and the one on b/c.html, 3 in all.
  memory->RecordPage({"a.html", "pseudo", {{up, {"a.html", 1, "body/p", {}}}}});
  int64_t changed = 0;
  // The second change has the key of a stored entry but an id that belongs to none, so only the
  // first is counted: a matching key alone is not enough for Update.
  ASSERT_TRUE(
      memory->Update({{next, {u"Siguiente", {}, true}, {}, nextId}, {up, {u"?", {}, true}, {}, 999}}, error, &changed));
  EXPECT_EQ(changed, 1);
  all();
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].second.element, "body/div");
  EXPECT_EQ(uses[1].second.element, "body/p");
  std::vector<engines::MemoryUse> ofNext;
  ASSERT_TRUE(memory->UsesOf(nextId, ofNext, error));
  ASSERT_EQ(ofNext.size(), 1u);
  EXPECT_EQ(ofNext[0].page, "b/c.html");
  EXPECT_TRUE(memory->Find(next)->reviewed);
  ASSERT_TRUE(memory->Clear(error));
  all();
  EXPECT_TRUE(uses.empty());
}

TEST_F(MemoryFile, RefusesAFileThatHoldsSomethingElseAndLeavesItAlone) {
  // An output stream does not create folders, so the parent must exist before the text file is
  // written.
  fs::create_directories(fs::path(File()).parent_path());
  { std::ofstream(File()) << "not a database, just text\n"; }
  std::string error;
  EXPECT_FALSE(TranslationMemory::OpenFile(File(), error));
  EXPECT_NE(error.find(File()), std::string::npos) << error;
  std::ifstream in(File());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "not a database, just text");
}

TEST_F(MemoryFile, ProcessesWritingAtOnceLoseNoAnswer) {
  // The returned memory is destroyed at the end of this statement, so no open memory is carried
  // into the children by fork; each of them opens its own.
  Open();  // made before the writers race to make it
  constexpr int kWriters = 6, kEach = 300;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string error;
      auto memory = TranslationMemory::OpenFile(File(), error);
      bool ok = static_cast<bool>(memory);
      for (int i = 0; i < kEach && ok; ++i) {
        // Every writer also writes the texts all share.
        std::string text =
            i % 3 == 0 ? "shared " + std::to_string(i) : "own " + std::to_string(w) + " " + std::to_string(i);
        memory->Remember({"pseudo", false, Utf8ToUtf16(text), {}}, {Utf8ToUtf16("[" + text + "]"), {}});
        // Flushing after every 25 answers gives each writer 12 flushes in its 300 rounds, so that
        // the writes of the processes can fall between each other instead of coming in one block
        // each.
        if (i % 25 == 24) ok = memory->Flush(error);
      }
      // _exit keeps the child from returning into the test runner and from running destructors,
      // among them the fixture's. The memory's destructor is skipped as well, hence the explicit
      // last Flush. The exit code carries the result, because a failed expectation in a child
      // would not reach the parent's report.
      _exit(ok && memory->Flush(error) ? 0 : 1);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto memory = Open();
  engines::MemoryStats stats;
  std::string error;
  ASSERT_TRUE(memory->Stats(stats, error)) << error;
  // Of 300 rounds, 100 write shared texts and 200 write the writer's own, so 6 * 200 + 100 = 1300
  // entries. A lost answer lowers the count, and a shared text stored twice raises it.
  EXPECT_EQ(stats.entries, kWriters * (kEach - kEach / 3) + kEach / 3);
  EXPECT_EQ(memory->Find({"pseudo", false, u"own 5 299", {}})->text, u"[own 5 299]");
}

// An engine that counts its calls and fails the texts that say "fail".
class CountingEngine final : public engines::EngineBase {
 public:
  HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override {
    ++calls;
    if (text.find(u"fail") != std::u16string_view::npos) return Fail(E_FAIL, "cannot");
    translation = u"<" + std::u16string(text) + u">";
    return S_OK;
  }
  HRESULT TranslateFormatted(const engines::FormattedText& source, engines::FormattedText& result) override {
    ++calls;
    if (source.text.find(u"fail") != std::u16string::npos) return Fail(E_FAIL, "cannot");
    result.text = u"<" + source.text + u">";
    result.runs = source.runs;
    // The opening bracket moves every run one to the right. Run 0 is then set to the whole answer,
    // brackets included: for "<red car>" it goes from 0 to 9. The source must have at least one
    // run.
    for (RunValues& run : result.runs) run.start += 1;
    result.runs[0] = {0, static_cast<LONG>(result.text.size())};
    return S_OK;
  }
  // Counts failed calls too, which is how the test sees that a failure was asked for again.
  int calls = 0;
};

TEST_F(MemoryFile, TheFrontEngineAsksTheEngineOnlyForTextsTheMemoryLacksAndNeverKeepsAFailure) {
  // Declared first so that it is destroyed last, after the engine, the front and the lists. The
  // memory likewise has to outlive the front, which is made on a reference to it.
  orvtest::ComEnvironment com;
  auto memory = Open();
  ComPtr<CountingEngine> engine = engines::MakeEngine<CountingEngine>();
  ComPtr<engines::MemoryEngine> front = engines::MemoryEngine::Make(engine, *memory, "counting", "reviewed");
  // Ignores the result code and looks at the text alone: a failing text comes back as its source,
  // and "(null)" would show that no string was given at all.
  auto plain = [&](const char16_t* text) {
    Bstr source(text);
    BSTR translation = nullptr;
    front->TranslateString(source.Get(), &translation);
    std::u16string answer = translation ? std::u16string(translation, SysStringLen(translation)) : u"(null)";
    SysFreeString(translation);
    return answer;
  };
  auto formatted = [&](const std::vector<RunValues>& runs) {
    ComPtr<engines::RunList> list = engines::RunList::Make(u"red car", runs);
    ComPtr<IFormatRunList> result;
    EXPECT_EQ(front->TranslateRuns(list.Get(), result.Out()), S_OK);
    std::u16string text;
    std::vector<RunValues> answer;
    engines::ReadRunList(result.Get(), text, answer);
    return answer;
  };
  EXPECT_EQ(plain(u"Next"), u"<Next>");
  EXPECT_EQ(plain(u"Next"), u"<Next>");
  EXPECT_EQ(plain(u"fail me"), u"fail me");
  EXPECT_EQ(plain(u"fail me"), u"fail me");
  EXPECT_EQ(engine->calls, 3);  // the failure is asked for again

  const std::vector<RunValues> first = {{0, 7, 0, 0, -1, 1}, {0, 3, 1, 1, 0, 0}};
  const std::vector<RunValues> second = {{0, 7, 0, 0, -1, 1}, {4, 3, 1, 1, 0, 0}};
  EXPECT_EQ(formatted(first)[1].start, 1);
  EXPECT_EQ(formatted(second)[1].start, 5);  // the same text with other runs is another entry
  EXPECT_EQ(formatted(first)[1].start, 1);
  EXPECT_EQ(engine->calls, 5);
  // Served from the memory are the second "Next" and the third formatted request. Sent are "Next"
  // once, "fail me" twice and the two lists of runs once each.
  EXPECT_EQ(front->Served(), 2);
  EXPECT_EQ(front->Sent(), 5);
}

TEST_F(MemoryFile, ACorrectionForTheLanguagesWinsOverEveryEngineAndSurvivesThePoRoundTrip) {
  orvtest::ComEnvironment com;
  auto memory = Open();
  const std::string languages = " from=en to=es";
  const std::vector<RunValues> runs = {{0, 7, 0, 0, -1, 1}, {4, 3, 1, 1, 0, 0}};
  std::string error;
  ASSERT_TRUE(memory->Import({{{engines::ReviewedIdentity(languages), true, u"red car", runs},
                               {u"coche rojo", {{0, 10, 0, 0, -1, 1}, {6, 4, 1, 1, 0, 0}}, true}}},
                             error))
      << error;
  // Now the memory holds an engine answer for the very key of the first case below, so the
  // correction has to win over a stored answer and not just fill a gap.
  memory->Remember({"counting from=en to=es", true, u"red car", runs}, {u"<red car>", runs});
  struct Case {
    std::string engineKey;
    std::string languages;
    std::u16string expected;
  };
  // Another engine, the same engine after its options changed, and other languages.
  for (const Case& c : std::vector<Case>{{"counting from=en to=es", languages, u"coche rojo"},
                                         {"pseudo:reverse from=en to=es", languages, u"coche rojo"},
                                         {"counting from=en to=fr", " from=en to=fr", u"<red car>"}}) {
    ComPtr<CountingEngine> engine = engines::MakeEngine<CountingEngine>();
    ComPtr<engines::MemoryEngine> front =
        engines::MemoryEngine::Make(engine, *memory, c.engineKey, engines::ReviewedIdentity(c.languages));
    ComPtr<engines::RunList> list = engines::RunList::Make(u"red car", runs);
    ComPtr<IFormatRunList> result;
    ASSERT_EQ(front->TranslateRuns(list.Get(), result.Out()), S_OK);
    std::u16string text;
    std::vector<RunValues> answer;
    engines::ReadRunList(result.Get(), text, answer);
    EXPECT_EQ(text, c.expected) << c.engineKey;
    // Where the correction is expected, the front must also say that it remembers the text. For
    // the other languages either answer passes.
    EXPECT_TRUE(front->Remembers(true, u"red car", runs) || c.expected != u"coche rojo");
  }
  // Exported and imported again, the correction is one unit with the engine's entry, still the
  // languages' and still reviewed: the import has nothing to change.
  std::vector<engines::CatalogUnit> units;
  ASSERT_TRUE(engines::BuildCatalog(*memory, units, error)) << error;
  std::vector<const engines::CatalogUnit*> es;
  // Asking for French above can have added a unit of its own, so only the Spanish ones are
  // compared.
  for (const auto& unit : units) {
    if (unit.target == "es") es.push_back(&unit);
  }
  ASSERT_EQ(es.size(), 1u);
  EXPECT_TRUE(es[0]->Reviewed());
  std::vector<engines::TranslatorEntry> back;
  std::string language;
  ASSERT_TRUE(
      engines::ReadPo(engines::WritePo(es, {"site", "es", "2027-01-04 00:00+0000"}, ""), back, language, error));
  // The plan compares what was read back with the units built before the export. If writing or
  // reading lost a run, the text or the reviewed mark, it would show up as a change.
  engines::ImportPlan plan = engines::PlanImport(units, language, back);
  EXPECT_EQ(plan.unchanged, 1);
  EXPECT_TRUE(plan.changes.empty());
  auto found = memory->Find({engines::ReviewedIdentity(languages), true, u"red car", runs});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->reviewed);
  EXPECT_EQ(found->text, u"coche rojo");
}

}  // namespace
