/*
 * Checks how keys are created, opened, listed and deleted, and what becomes of handles when their
 * key or file goes away. The tests build small trees through the API and read them back through
 * it, mostly with SubKeyNames for the children and GetString for values. GetString turns a failure
 * into text, so "<error 2>" stands for ERROR_FILE_NOT_FOUND and "<error 1018>" for
 * ERROR_KEY_DELETED. Handles are closed by hand, except in the last test, where RegistryKey owns
 * them.
 */
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/registry_key.h"
#include "tests/platform/registry_fixture.h"

namespace {

using RegistryKeysTest = RegistryTest;

// Asks for index 0, 1, 2 and so on until a call fails. A status other than ERROR_NO_MORE_ITEMS is
// recorded as a test failure, and the names found so far are still returned.
std::vector<std::string> SubKeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Set anew for each index: the call reads it as the room available and overwrites it with the
    // name's length without the NUL, which is what emplace_back uses below.
    DWORD size = sizeof name;
    const LSTATUS status = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
      EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.emplace_back(name, size);
  }
}

TEST_F(RegistryKeysTest, KeyNamesIgnoreCaseAndKeepIt) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  // One call makes all the missing levels, and the trailing backslash adds no empty-named level.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quenmar\\Vetlan Internet 2.0\\Projects\\", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetString(key, "Busy", "1"), ERROR_SUCCESS);
  RegCloseKey(key);

  // Besides the case, the second spelling doubles a separator inside the path and at its end; both
  // must still lead to the same key.
  const char* spellings[] = {"SOFTWARE\\quenmar\\VETLAN INTERNET 2.0\\projects",
                             "software\\\\Quenmar\\vetlan internet 2.0\\Projects\\\\"};
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    HKEY same = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, spelling, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &same, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(GetString(same, "busy"), "1");
    RegCloseKey(same);
  }

  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, &software), ERROR_SUCCESS);
  // A single child in its first spelling proves that the later spellings neither added a sibling
  // nor renamed the key.
  EXPECT_EQ(SubKeyNames(software), std::vector<std::string>{"Quenmar"});
  RegCloseKey(software);

  // The hives are separate trees.
  HKEY other = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Software", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(other, nullptr);
}

TEST_F(RegistryKeysTest, EnumKeysInNameOrderWithTheBufferRules) {
  // Created out of order, so the sorted list cannot be creation order. "Bravo" comes into being
  // only as the parent of "Inner", and "Inner" is not listed because enumeration gives direct
  // children.
  for (const char* path : {"Root\\delta", "Root\\Alpha", "Root\\charlie", "Root\\Bravo\\Inner"})
    RegCloseKey(Create(path));
  HKEY root = Create("Root");
  EXPECT_EQ(SubKeyNames(root), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
  char name[8];
  DWORD size = 5;  // "Alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExA(root, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = 6;
  EXPECT_EQ(RegEnumKeyExA(root, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The size going in counts the NUL and the size coming out does not: 6 offered, 5 returned.
  EXPECT_EQ(size, 5u);
  RegCloseKey(root);
}

TEST_F(RegistryKeysTest, DeleteKeyRefusesKeysWithSubKeys) {
  RegCloseKey(Create("Root\\Parent\\Child"));
  HKEY root = Create("Root");
  // The refusal must leave the tree whole: the next line still finds the child, and once that is
  // gone the same call on "Parent" succeeds.
  EXPECT_EQ(RegDeleteKeyA(root, "Parent"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(root, "PARENT\\child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(root, "Parent\\Child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(root, "Parent"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(SubKeyNames(root).empty());
  RegCloseKey(root);
}

TEST_F(RegistryKeysTest, DeleteTreeRemovesASubtreeOrEmptiesAKey) {
  HKEY deep = Create("Root\\A\\B\\C");
  ASSERT_EQ(SetString(deep, "Value", "1"), ERROR_SUCCESS);
  RegCloseKey(deep);
  RegCloseKey(Create("Root\\Keep"));
  HKEY root = Create("Root");
  ASSERT_EQ(SetString(root, "Own", "1"), ERROR_SUCCESS);

  // With a sub-key named, that key goes along with everything below it, here A, B and C, while the
  // values of the key behind the handle stay.
  EXPECT_EQ(RegDeleteTreeA(root, "a"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeyNames(root), std::vector<std::string>{"Keep"});
  EXPECT_EQ(GetString(root, "Own"), "1");
  EXPECT_EQ(RegDeleteTreeA(root, "A"), ERROR_FILE_NOT_FOUND);

  // A recreated path starts empty: the old values went with the tree.
  deep = Create("Root\\A\\B\\C");
  EXPECT_EQ(GetString(deep, "Value"), "<error 2>");
  RegCloseKey(deep);

  // Null sub-key: everything in the key goes, the key stays.
  EXPECT_EQ(RegDeleteTreeA(root, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeyNames(root).empty());
  EXPECT_EQ(GetString(root, "Own"), "<error 2>");
  // A write through the same handle shows that the key was emptied and not deleted; otherwise this
  // would give ERROR_KEY_DELETED.
  EXPECT_EQ(SetString(root, "Again", "1"), ERROR_SUCCESS);
  RegCloseKey(root);
}

TEST_F(RegistryKeysTest, HandlesOfDeletedKeysSayDeletedEvenWhenTheNameReturns) {
  HKEY parent = Create("Root\\Parent");
  HKEY child = Create("Root\\Parent\\Child");
  HKEY root = Create("Root");
  // Both handles are still open while the tree is deleted through a third one. The child is never
  // named in the call, yet its handle has to notice as well.
  ASSERT_EQ(RegDeleteTreeA(root, "Parent"), ERROR_SUCCESS);

  for (HKEY gone : {parent, child}) {
    EXPECT_EQ(GetString(gone, "x"), "<error 1018>");
    EXPECT_EQ(SetString(gone, "x", "1"), ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyA(gone, "Sub", &sub), ERROR_KEY_DELETED);
  }
  // Same path, new key. The old handle must not attach itself to it, so a handle stands for the
  // key it was opened on and not for a path.
  HKEY again = Create("Root\\Parent");
  ASSERT_EQ(SetString(again, "x", "new"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(parent, "x"), "<error 1018>");
  EXPECT_EQ(GetString(again, "x"), "new");

  // Handles stay handles until closed.
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  RegCloseKey(again);
  RegCloseKey(root);
}

TEST_F(RegistryKeysTest, BadHandlesAndArguments) {
  HKEY key = Create("Root");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is recognised as such, which the RegistryKey test below relies on to see
  // whether a handle was closed.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  HKEY result = nullptr;
  EXPECT_EQ(RegOpenKeyExA(nullptr, "Root", 0, KEY_READ, &result), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Root", nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // the hives need no closing

  // A handle belongs to the file it was opened in.
  HKEY old = Create("Root");
  // Switching files leaves the old handle unusable for writing but still closable, so callers can
  // clean up as usual. The second file starts without "Root", which shows that nothing was carried
  // over.
  SetRegistryFile(folder_.File("second.db"));
  EXPECT_EQ(SetString(old, "x", "1"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(old), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Root", 0, KEY_READ, &result), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeysTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kValuesEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread opens its own handle, and all race to create the same key: whoever comes late
    // must open it and not fail. The names hold both thread and index, from v0_0 to v3_24, so no
    // two writes replace each other and 4 * 25 = 100 values must remain.
    threads.emplace_back([t] {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Shared", &key), ERROR_SUCCESS);
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = "v";
        name += std::to_string(t);
        name += "_";
        name += std::to_string(i);
        EXPECT_EQ(SetString(key, name.c_str(), "1"), ERROR_SUCCESS);
      }
      RegCloseKey(key);
    });
  }
  for (auto& thread : threads) thread.join();
  HKEY key = Create("Shared");
  DWORD count = 0;
  char name[32];
  // The size is reset after each step because the call overwrites it. Any failure ends the loop,
  // so an error midway shows as a count that is too low.
  for (DWORD size = sizeof name;
       RegEnumValueA(key, count, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       size = sizeof name) {
    ++count;
  }
  EXPECT_EQ(count, static_cast<DWORD>(kThreads * kValuesEach));
  RegCloseKey(key);
}

}  // namespace

// The holder closes its handle once, wherever it went: after a move, and when Out() is reused.
TEST_F(RegistryKeysTest, RegistryKeyClosesWhatItHolds) {
  HKEY raw = nullptr;
  {
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Root", key.Out()), ERROR_SUCCESS);
    RegistryKey moved = std::move(key);
    // A moved-from key holds nothing, by its contract: that is what is checked here.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_FALSE(key);
    // A plain copy that outlives the block. Once both holders are destroyed, closing it again must
    // fail, which proves that the handle was closed.
    raw = moved.Get();
    ASSERT_NE(raw, nullptr);
  }
  EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);

  RegistryKey key;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Root", key.Out()), ERROR_SUCCESS);
  raw = key.Get();
  // Out() has to close the held handle before lending its address, or "Root" would leak. As the
  // open then fails, the holder ends up empty and does not keep the stale handle.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, key.Out()), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key);
  EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
}
