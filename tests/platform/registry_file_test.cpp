// A database file that cannot be used makes every call fail and is left exactly as it was.
#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/registry_fixture.h"

namespace {

using RegistryFileTest = RegistryTest;

// ASSERT_EQ returns from the enclosing function, so the makers have to be void. The result is a
// valid SQLite file, so its format alone gives no ground for refusing it; only its contents can.
void WriteForeignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('keep me');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// A real registry file whose pages after the first are overwritten.
void WriteDamagedRegistry(const std::string& path) {
  SetRegistryFile(path);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
  // 200 values of 101 bytes, NUL included, come to about 20,000 bytes, which pushes the file well
  // past its first pages.
  const std::string filler(100, 'x');
  for (int i = 0; i < 200; ++i) {
    std::string name = "v";
    name += std::to_string(i);
    ASSERT_EQ(SetString(key, name.c_str(), filler.c_str()), ERROR_SUCCESS);
  }
  RegCloseKey(key);
  SetRegistryFile("");  // the last connection folds the WAL into the file
  std::vector<unsigned char> bytes = ReadWholeFile(path);
  ASSERT_GT(bytes.size(), 8192u);
  // The first 4096 bytes stay, so the file still starts with a genuine SQLite header and the
  // damage shows only further in. The fill changes with the offset: 0x5A at 4096, 0x5B at 4097.
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0x5A ^ (i & 0xFF));
  WriteWholeFile(path, bytes);
}

struct BadFileCase {
  const char* name;
  std::function<void(const std::string&)> make;
};

TEST_F(RegistryFileTest, UnusableFilesGiveErrorsAndStayUnchanged) {
  const BadFileCase cases[] = {
      {"not a database", [](const std::string& path) { WriteWholeFile(path, std::vector<unsigned char>(3000, 'Q')); }},
      {"another program's database", WriteForeignDatabase},
      {"damaged pages", WriteDamagedRegistry},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.File(std::string(c.name) + ".db");
    c.make(path);
    // Taken after the maker has finished and before the registry is pointed at the file, so a
    // difference later can only come from the calls below.
    const std::vector<unsigned char> before = ReadWholeFile(path);
    SetRegistryFile(path);

    // The second round shows that a failed open leaves nothing half-open behind that would change
    // the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Starts non-null so that the check for nullptr proves the failing call cleared it.
      HKEY key = reinterpret_cast<HKEY>(1);
      EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_BADDB);
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "Busy", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2),
                ERROR_BADDB);
      DWORD size = 0;
      EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "Busy", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
      EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, nullptr), ERROR_BADDB);
    }
    // Drops the connection before comparing, so a write made while closing would show up too.
    SetRegistryFile("");
    EXPECT_EQ(ReadWholeFile(path), before);
  }
}

TEST_F(RegistryFileTest, APathThatIsNoFileCannotBeOpened) {
  const std::string path = folder_.File("folder.db");
  // A folder already sits at the path, so no file can be opened or created there.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  SetRegistryFile(path);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_CANTOPEN);
  SetRegistryFile("");
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_CANTOPEN);
}

TEST_F(RegistryFileTest, MissingFoldersAreMadeAndAFailureIsNotRemembered) {
  const std::string path = folder_.File("a/b/registry.db");
  WriteWholeFile(folder_.File("a"), {'x'});  // a file where a folder must go
  SetRegistryFile(path);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_CANTOPEN);
  ASSERT_EQ(std::remove(folder_.File("a").c_str()), 0);
  // No new SetRegistryFile call comes between the failure and this success: the open is tried
  // again on the next call, and it makes both "a" and "a/b" now that the blocking file is gone.
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, "Value", "1"), ERROR_SUCCESS);
  RegCloseKey(key);

  // Written through to the file: a new connection reads it back.
  SetRegistryFile(path);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, "Value"), "1");
  RegCloseKey(key);
}

}  // namespace
