// The memory's rules on both of its stores (an SQLite file and a PostgreSQL database): keys,
// reviewed answers, uses, writers at once, and moving a memory from one store to the other.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engines/memory_location.h"
#include "engines/memory_transfer.h"
#include "engines/translation_memory.h"
#include "platform/bstr.h"
#include "tests/memory_stores/postgres_for_tests.h"

namespace {

namespace fs = std::filesystem;
using engines::MemoryEntry;
using engines::MemoryKey;
using engines::MemoryStats;
using engines::MemoryUse;
using engines::TranslationMemory;

enum class Store { Sqlite, Postgres };

std::string TestName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  return name.substr(0, 30);
}

// A memory's place on one store, made empty for the test.
class StorePlace {
 public:
  StorePlace(Store store, const fs::path& folder, const std::string& name) {
    if (store == Store::Sqlite) {
      location_ = (folder / (name + ".db")).string();
    } else {
      location_ = orvtest::FreshDatabase(name, skipped_);
    }
  }
  const std::string& Location() const { return location_; }
  const std::string& Skipped() const { return skipped_; }

 private:
  std::string location_;
  std::string skipped_;
};

class Stores : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orv-stores-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    StorePlace place(GetParam(), folder_, TestName());
    if (place.Location().empty()) GTEST_SKIP() << "skipped: " << place.Skipped();
    location_ = place.Location();
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::unique_ptr<TranslationMemory> Open() {
    std::string error;
    auto memory = TranslationMemory::Open(location_, error);
    EXPECT_TRUE(memory) << error;
    return memory;
  }
  int64_t Entries(TranslationMemory& memory) {
    MemoryStats stats;
    std::string error;
    EXPECT_TRUE(memory.Stats(stats, error)) << error;
    return stats.entries;
  }
  fs::path folder_;
  std::string location_;
};

INSTANTIATE_TEST_SUITE_P(BothStores, Stores, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& info) { return info.param == Store::Sqlite ? "Sqlite" : "Postgres"; });

TEST_P(Stores, KeysTellEnginesKindsTextsAndRunsApartAndEveryTextComesBackAsItWent) {
  const MemoryKey base{"pseudo", true, u"red car", {{0, 7, 0, 0, -1, 1}, {4, 3, 1, 1, 0, 0}}};
  std::vector<MemoryKey> keys = {base};
  keys.push_back(base), keys.back().engine = "pseudo:reverse";
  keys.push_back(base), keys.back().text = u"red cab";
  keys.push_back(base), keys.back().runs[1].start = 0;
  keys.push_back(base), keys.back().runs[1].style = 2;
  keys.push_back({"pseudo", false, u"red car", {}});
  keys.push_back({"pseudo", false, u"", {}});
  keys.push_back({"pseudo", false, std::u16string(u"lone \xD800 surrogate, NUL \0 inside", 31), {}});
  // Longer than an index entry may be, in both the text and its runs.
  keys.push_back(
      {"pseudo", true, std::u16string(20000, u'é'), std::vector<engines::RunValues>(400, {0, 1, 2, 3, 4, 5})});
  keys.push_back(keys.back()), keys.back().text.back() = u'e';
  {
    auto memory = Open();
    for (size_t k = 0; k < keys.size(); ++k) {
      memory->Remember(keys[k], {u"answer " + Utf8ToUtf16(std::to_string(k)), keys[k].runs}, {"w" + std::to_string(k)});
    }
    std::string error;
    ASSERT_TRUE(memory->Flush(error)) << error;
  }
  auto reopened = Open();
  EXPECT_EQ(Entries(*reopened), static_cast<int64_t>(keys.size()));
  for (size_t k = 0; k < keys.size(); ++k) {
    auto found = reopened->Find(keys[k]);
    ASSERT_TRUE(found) << k;
    EXPECT_EQ(found->text, u"answer " + Utf8ToUtf16(std::to_string(k)));
    EXPECT_EQ(found->runs, keys[k].runs);
    EXPECT_TRUE(found->earlierRun);
  }
  EXPECT_FALSE(reopened->Find({"pseudo", true, u"red", {}}));
  // What the memory lists comes in one order on every store: by engine, text (its units'
  // bytes), kind and runs.
  std::vector<std::string> order;
  std::string error;
  ASSERT_TRUE(reopened->ForEach(
      [&](const MemoryEntry& entry) {
        order.push_back(entry.key.engine + " " + Utf16ToUtf8(entry.answer.text) + " " + entry.unknown.at(0));
      },
      error));
  EXPECT_EQ(order, (std::vector<std::string>{"pseudo answer 6 w6", "pseudo answer 7 w7", "pseudo answer 2 w2",
                                             "pseudo answer 5 w5", "pseudo answer 3 w3", "pseudo answer 0 w0",
                                             "pseudo answer 4 w4", "pseudo answer 9 w9", "pseudo answer 8 w8",
                                             "pseudo:reverse answer 1 w1"}));
}

TEST_P(Stores, AReviewedAnswerWinsOverEngineAnswersAndAMergeButAnImportSaysWhatItIs) {
  const MemoryKey key{"apertium:eng-spa", false, u"Next", {}};
  auto memory = Open();
  memory->Remember(key, {u"Próximo", {}});
  std::string error;
  ASSERT_TRUE(memory->Import({{key, {u"Siguiente", {}, true}}}, error)) << error;
  memory->Remember(key, {u"Próximo", {}});
  ASSERT_TRUE(memory->Flush(error)) << error;
  EXPECT_EQ(memory->Find(key)->text, u"Siguiente");
  ASSERT_TRUE(memory->Merge({{key, {u"Luego", {}, false}}}, error)) << error;
  EXPECT_EQ(memory->Find(key)->text, u"Siguiente");
  ASSERT_TRUE(memory->Merge({{key, {u"Después", {}, true}}}, error)) << error;
  EXPECT_EQ(memory->Find(key)->text, u"Después");
  ASSERT_TRUE(memory->Import({{key, {u"Luego", {}, false}}}, error)) << error;
  EXPECT_FALSE(memory->Find(key)->reviewed);
  EXPECT_FALSE(memory->Find(key)->earlierRun);
  EXPECT_EQ(Entries(*memory), 1);
  ASSERT_TRUE(memory->Clear(error)) << error;
  EXPECT_FALSE(memory->Find(key));
  EXPECT_EQ(Entries(*memory), 0);
}

TEST_P(Stores, KeepsWhereEachEntryIsUsedPageByPageAndUpdatesEntriesById) {
  const MemoryKey next{"pseudo", false, u"Next", {}}, up{"pseudo", false, u"Up", {}}, gone{"pseudo", false, u"x", {}};
  auto memory = Open();
  memory->Remember(next, {u"[Ñéxt]", {}});
  memory->Remember(up, {u"[Úp]", {}});
  memory->RecordPage({"a.html", "pseudo", {{next, {"a.html", 1, "body/p[2]", {}}}, {up, {"a.html", 2, "ul/li", {}}}}});
  memory->RecordPage({"b/c.html",
                      "pseudo",
                      {{next, {"b/c.html", 1, "body/a", {"bold", "link to /x"}}}, {gone, {"b/c.html", 2, "", {}}}}});
  std::string error;
  std::vector<std::pair<int64_t, MemoryUse>> uses;
  auto all = [&] {
    uses.clear();
    EXPECT_TRUE(memory->ForEachUse([&](int64_t entry, const MemoryUse& use) { uses.push_back({entry, use}); }, error));
  };
  all();
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[2].second.marks, (std::vector<std::string>{"bold", "link to /x"}));
  const int64_t nextId = uses[0].first;
  EXPECT_EQ(uses[2].first, nextId);
  // Another engine's uses of the page stay; the same engine's next run replaces its own.
  memory->Remember({"other", false, u"Up", {}}, {u"UP", {}});
  memory->RecordPage({"a.html", "other", {{{"other", false, u"Up", {}}, {"a.html", 1, "body/div", {}}}}});
  memory->RecordPage({"a.html", "pseudo", {{up, {"a.html", 1, "body/p", {}}}}});
  int64_t changed = 0;
  ASSERT_TRUE(memory->Update({{next, {u"Siguiente", {}, true}, {}, nextId}, {up, {u"?", {}, true}, {}, 1 << 30}}, error,
                             &changed));
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(memory->Find(next)->reviewed);
  all();
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].second.element, "body/div");
  EXPECT_EQ(uses[1].second.element, "body/p");
  std::vector<MemoryUse> ofNext;
  ASSERT_TRUE(memory->UsesOf(nextId, ofNext, error));
  ASSERT_EQ(ofNext.size(), 1u);
  EXPECT_EQ(ofNext[0].page, "b/c.html");
}

// Writers on several connections at once: no entry lost or made twice, and a person's answer,
// written while engines race to answer the same texts, is never replaced by theirs.
TEST_P(Stores, ProcessesWritingAtOnceLoseNoEntryMakeNoneTwiceAndKeepReviewedOnes) {
  Open();  // made before the writers race to make it
  constexpr int kWriters = 5, kEach = 300;
  auto shared = [](int i) { return MemoryKey{"pseudo", false, Utf8ToUtf16("shared " + std::to_string(i)), {}}; };
  std::vector<pid_t> writers;
  for (int w = 0; w <= kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string error;
      auto memory = TranslationMemory::Open(location_, error);
      bool ok = static_cast<bool>(memory);
      for (int i = 0; i < kEach && ok; ++i) {
        if (w == kWriters) {  // the reviewer
          if (i % 3 == 0) ok = memory->Import({{shared(i), {u"reviewed", {}, true}}}, error);
          continue;
        }
        const MemoryKey key =
            i % 3 == 0
                ? shared(i)
                : MemoryKey{"pseudo", false, Utf8ToUtf16("own " + std::to_string(w) + " " + std::to_string(i)), {}};
        memory->Remember(key, {u"machine", {}});
        if (i % 20 == 19) ok = memory->Flush(error);
      }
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
  EXPECT_EQ(Entries(*memory), kEach / 3 + kWriters * (kEach - kEach / 3));
  for (int i = 0; i < kEach; i += 3) {
    auto found = memory->Find(shared(i));
    ASSERT_TRUE(found) << i;
    EXPECT_TRUE(found->reviewed) << i;
    EXPECT_EQ(found->text, u"reviewed") << i;
  }
}

// copy and merge from this store to the other and back give the same memory, uses included.
TEST_P(Stores, AMemoryCopiedToTheOtherStoreAndBackIsTheSameAndAMergeFoldsShardsTogether) {
  const Store other = GetParam() == Store::Sqlite ? Store::Postgres : Store::Sqlite;
  StorePlace there(other, folder_, TestName() + "_there"), back(GetParam(), folder_, TestName() + "_back");
  if (there.Location().empty() || back.Location().empty()) GTEST_SKIP() << "skipped: " << there.Skipped();
  std::string error;
  auto memory = Open();
  const MemoryKey a{"pseudo", false, u"A", {}}, b{"pseudo", true, u"B b", {{0, 3, 0, 0, -1, 1}, {2, 1, 1, 1, 0, 0}}};
  memory->Remember(a, {u"[A]", {}}, {"A"});
  memory->Remember(b, {u"[B b]", b.runs});
  memory->RecordPage({"p.html", "pseudo", {{a, {"p.html", 1, "h1", {}}}, {b, {"p.html", 2, "p", {"bold"}}}}});
  ASSERT_TRUE(memory->Import({{a, {u"Á", {}, true}, {"A"}}}, error)) << error;
  auto dump = [&](TranslationMemory& m) {
    std::string text;
    std::string failed;
    EXPECT_TRUE(m.ForEach(
        [&](const MemoryEntry& e) {
          text += e.key.engine + "|" + Utf16ToUtf8(e.key.text) + "|" + engines::RunsText(e.key.runs) + "|" +
                  Utf16ToUtf8(e.answer.text) + "|" + engines::RunsText(e.answer.runs) +
                  (e.answer.reviewed ? "|r" : "|m") + (e.unknown.empty() ? "" : "|" + e.unknown[0]) + "\n";
        },
        failed))
        << failed;
    EXPECT_TRUE(m.ForEachUse(
        [&](int64_t, const MemoryUse& u) {
          text += u.page + "|" + std::to_string(u.place) + "|" + u.element + "|" + (u.marks.empty() ? "" : u.marks[0]) +
                  "\n";
        },
        failed))
        << failed;
    return text;
  };
  auto thereMemory = TranslationMemory::Open(there.Location(), error);
  auto backMemory = TranslationMemory::Open(back.Location(), error);
  ASSERT_TRUE(thereMemory && backMemory) << error;
  engines::TransferCounts counts;
  ASSERT_TRUE(engines::TransferMemory(*memory, *thereMemory, engines::Transfer::Copy, counts, error)) << error;
  EXPECT_EQ(counts.entries, 2);
  EXPECT_EQ(counts.uses, 2);
  ASSERT_TRUE(engines::TransferMemory(*thereMemory, *backMemory, engines::Transfer::Copy, counts, error)) << error;
  EXPECT_EQ(dump(*backMemory), dump(*memory));
  EXPECT_NE(dump(*memory).find("Á||r"), std::string::npos);
  // A copy never writes over a memory that holds entries.
  EXPECT_FALSE(engines::TransferMemory(*memory, *backMemory, engines::Transfer::Copy, counts, error));
  EXPECT_NE(error.find("merge"), std::string::npos) << error;

  // Another shard's memory: its machine answer for A does not replace the reviewed one; its new
  // text and page come in.
  StorePlace shard(other, folder_, TestName() + "_shard");
  auto shardMemory = TranslationMemory::Open(shard.Location(), error);
  ASSERT_TRUE(shardMemory) << error;
  const MemoryKey c{"pseudo", false, u"C", {}};
  shardMemory->Remember(a, {u"[A]", {}});
  shardMemory->Remember(c, {u"[C]", {}});
  shardMemory->RecordPage({"q.html", "pseudo", {{a, {"q.html", 1, "h2", {}}}, {c, {"q.html", 2, "p", {}}}}});
  ASSERT_TRUE(engines::TransferMemory(*shardMemory, *memory, engines::Transfer::Merge, counts, error)) << error;
  EXPECT_EQ(Entries(*memory), 3);
  EXPECT_EQ(memory->Find(a)->text, u"Á");
  EXPECT_EQ(memory->Find(c)->text, u"[C]");
  std::vector<MemoryUse> uses;
  int64_t aId = 0;
  ASSERT_TRUE(memory->ForEach(
      [&](const MemoryEntry& e) {
        if (e.key.text == u"A") aId = e.id;
      },
      error));
  ASSERT_TRUE(memory->UsesOf(aId, uses, error));
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[1].page, "q.html");
}

// Shards starting at once on a machine's first run all open a memory file that is not there yet.
TEST(MemoryFileMadeAtOnce, EveryProcessOpeningANewFileAtOnceGetsTheMemory) {
  std::string pattern = (fs::temp_directory_path() / "orv-new-file-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string file = pattern + "/memory.db";
  for (int round = 0; round < 5; ++round) {
    fs::remove(file), fs::remove(file + "-wal"), fs::remove(file + "-shm");
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);
    std::vector<pid_t> openers;
    for (int k = 0; k < 8; ++k) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(barrier[1]);
        char go = 0;
        if (read(barrier[0], &go, 1) < 0) _exit(2);  // all start when the pipe closes
        std::string error;
        auto memory = TranslationMemory::OpenFile(file, error);
        if (!memory) std::fprintf(stderr, "%s\n", error.c_str());
        _exit(memory ? 0 : 1);
      }
      openers.push_back(pid);
    }
    close(barrier[0]);
    close(barrier[1]);
    for (pid_t pid : openers) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
  }
  fs::remove_all(pattern);
}

TEST(DatabaseAddress, IsToldFromAFileAndShownWithoutItsPassword) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"postgresql://orv:s3cret@db.example:5433/memory", "postgresql://orv@db.example:5433/memory"},
      {"postgres://orv:p@ss@word@db/m?sslmode=require&password=s3cret", "postgres://orv@db/m?sslmode=require"},
      {"postgresql://db/m?password=s3cret&application_name=x", "postgresql://db/m?application_name=x"},
      {"postgresql://orv@[::1]:5432", "postgresql://orv@[::1]:5432"},
      {"postgresql://orv:s3cret@db?password=s3cret", "postgresql://orv@db"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(engines::IsDatabaseAddress(c.address)) << c.address;
    EXPECT_EQ(engines::ShownAddress(c.address), c.shown) << c.address;
  }
  EXPECT_FALSE(engines::IsDatabaseAddress("memory.db"));
  EXPECT_FALSE(engines::IsDatabaseAddress("./postgresql://x"));
}

class Database : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skipped;
    address_ = orvtest::FreshDatabase(TestName(), skipped);
    if (address_.empty()) GTEST_SKIP() << "skipped: " << skipped;
  }
  // Runs SQL of the test's own on the test's schema.
  bool Execute(const std::string& sql) {
    PGconn* connection = PQconnectdb(address_.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    PQfinish(connection);
    return ok;
  }
  std::string address_;
};

TEST_F(Database, AWrongPasswordIsReportedWithoutThePassword) {
  std::string wrong = address_;
  const size_t at = wrong.find('@');
  ASSERT_NE(at, std::string::npos);
  wrong.insert(at, "-not-it");  // the password ends where the user part does
  const std::string password = wrong.substr(wrong.find(':', 13) + 1, at + 7 - wrong.find(':', 13) - 1);
  std::string error;
  EXPECT_FALSE(TranslationMemory::Open(wrong, error));
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(error.find(password), std::string::npos) << error;
  EXPECT_NE(error.find(engines::ShownAddress(wrong)), std::string::npos) << error;
}

TEST_F(Database, ATableOfTheSameNameThatHoldsSomethingElseIsRefusedAndLeftAlone) {
  ASSERT_TRUE(Execute("CREATE TABLE orv_memory_entries(note text); INSERT INTO orv_memory_entries VALUES('mine')"));
  std::string error;
  EXPECT_FALSE(TranslationMemory::Open(address_, error));
  EXPECT_NE(error.find("holds something else"), std::string::npos) << error;
  EXPECT_TRUE(Execute("SELECT 1 FROM orv_memory_entries WHERE note = 'mine'"));
}

TEST(DatabaseRestart, ABatchWrittenWhileTheServerRestartsIsWrittenOnceItIsBack) {
  std::string pattern = (fs::temp_directory_path() / "orv-restart-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  {
    orvtest::OwnServer server(pattern + "/state");
    if (server.Address().empty()) GTEST_SKIP() << "skipped: " << server.Skipped();
    std::string error;
    auto memory = TranslationMemory::Open(server.Address(), error);
    ASSERT_TRUE(memory) << error;
    memory->Remember({"pseudo", false, u"before", {}}, {u"[before]", {}});
    ASSERT_TRUE(memory->Flush(error)) << error;
    ASSERT_TRUE(server.Restart());
    memory->Remember({"pseudo", false, u"after", {}}, {u"[after]", {}});
    EXPECT_TRUE(memory->Flush(error)) << error;
    EXPECT_TRUE(memory->Find({"pseudo", false, u"before", {}}));
    MemoryStats stats;
    ASSERT_TRUE(memory->Stats(stats, error)) << error;
    EXPECT_EQ(stats.entries, 2);
  }
  fs::remove_all(pattern);
}

}  // namespace
