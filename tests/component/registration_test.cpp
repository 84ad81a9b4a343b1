// The registry table that registration writes and unregistration removes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "component/module.h"
#include "platform/registry.h"
#include "platform/typelib.h"
#include "platform/user.h"
#include "tests/component/component_fixture.h"

namespace {

// Every key below `path` (relative to it, "" for itself) with its string values ("" for the
// default value).
using Tree = std::map<std::string, std::map<std::string, std::string>>;

// Walks depth first, storing a key's values before descending into its subkeys. It returns `void`
// because the `ASSERT_` macros need that; a failed one leaves only the current level of the
// recursion.
void ReadTree(HKEY key, const std::string& relative, Tree& tree) {
  // Indexing creates the entry even when the key has no values, so an empty key such as
  // `Programmable` still appears in the tree.
  auto& values = tree[relative];
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Each call reads this as the buffer size and overwrites it with the name's length, so it must
    // be set anew on every pass.
    DWORD nameSize = sizeof name;
    BYTE data[1024];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    EXPECT_EQ(type, REG_SZ) << relative << " " << name;
    // The stored size of a string includes its terminating null: "Apartment" takes 10 bytes and
    // yields 9 characters. Testing for zero keeps the unsigned subtraction from wrapping around.
    values[std::string(name, nameSize)] = std::string(reinterpret_cast<char*>(data), dataSize > 0 ? dataSize - 1 : 0);
  }
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    std::string childName(name, nameSize);
    ASSERT_EQ(RegOpenKeyExA(key, childName.c_str(), 0, KEY_READ, &child), ERROR_SUCCESS);
    // The root's relative path is empty, so its children get no leading backslash: first "0", then
    // "0\linux64".
    ReadTree(child, relative.empty() ? childName : relative + "\\" + childName, tree);
    RegCloseKey(child);
  }
}

// The tree at `path`, or an empty one when the key is missing.
Tree TreeAt(const std::string& path) {
  Tree tree;
  HKEY key = nullptr;
  // A missing key gives a map without entries, whereas an existing bare key gives one entry for ""
  // with no values. Comparisons can therefore tell the two apart.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return tree;
  ReadTree(key, "", tree);
  RegCloseKey(key);
  return tree;
}

bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// `RegCreateKeyA` also creates missing parents, so a single call can plant a nested path.
void CreateKey(const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

const std::string kClassKey = "CLSID\\{84D2B5F0-4FF3-11D3-9448-00A0D2041D85}";
const std::string kLibraryKey = "TypeLib\\{84D2B5E3-4FF3-11D3-9448-00A0D2041D85}";

// The component is linked into the test program, so its registered file is the running executable.
// Yields an empty string if the link cannot be resolved.
std::string SelfPath() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) ? path : "";
}

// The body registers nothing itself, so the entries must be in place when it starts. Whole trees
// are compared for the class and program keys, where an extra key or value fails as surely as a
// missing one.
TEST_F(ComponentTest, RegistrationWritesExactlyTheTable) {
  EXPECT_EQ(ComponentFilePath(), SelfPath());
  EXPECT_EQ(
      TreeAt("OrvHTMLParser.OrvHTMLParserObj.1"),
      (Tree{{"", {{"", "OrvHTMLParserObj Class"}}}, {"CLSID", {{"", "{84D2B5F0-4FF3-11D3-9448-00A0D2041D85}"}}}}));
  EXPECT_EQ(TreeAt("OrvHTMLParser.OrvHTMLParserObj"), (Tree{{"", {{"", "OrvHTMLParserObj Class"}}},
                                                            {"CLSID", {{"", "{84D2B5F0-4FF3-11D3-9448-00A0D2041D85}"}}},
                                                            {"CurVer", {{"", "OrvHTMLParser.OrvHTMLParserObj.1"}}}}));
  EXPECT_EQ(TreeAt(kClassKey), (Tree{{"", {{"", "OrvHTMLParserObj Class"}}},
                                     {"ProgID", {{"", "OrvHTMLParser.OrvHTMLParserObj.1"}}},
                                     {"VersionIndependentProgID", {{"", "OrvHTMLParser.OrvHTMLParserObj"}}},
                                     {"Programmable", {}},
                                     {"InprocServer32", {{"", SelfPath()}, {"ThreadingModel", "Apartment"}}},
                                     {"TypeLib", {{"", "{84D2B5E3-4FF3-11D3-9448-00A0D2041D85}"}}}}));
  // Only chosen values are checked here. Indexing a missing entry gives an empty string, so an
  // absent key shows up as a failed comparison.
  Tree library = TreeAt(kLibraryKey + "\\1.0");
  EXPECT_EQ(library[""][""], "OrvHTMLParser 1.0 Type Library");
  EXPECT_EQ(library["0\\linux64"][""], SelfPath());
  EXPECT_EQ(TreeAt("Interface\\{84D2B5EF-4FF3-11D3-9448-00A0D2041D85}")["TypeLib"][""],
            "{84D2B5E3-4FF3-11D3-9448-00A0D2041D85}");
  EXPECT_EQ(TreeAt("Interface\\{84D2B5F1-4FF3-11D3-9448-00A0D2041D85}")[""][""], "_IOrvHTMLParserObjEvents");
}

TEST_F(ComponentTest, RegistrationFirstClearsAnOldClassKey) {
  CreateKey(kClassKey + "\\Stale\\Deeper");
  // `Programmable` is a key that registration writes itself. A leftover below it would survive if
  // registration merely overwrote its own entries instead of deleting the old tree.
  CreateKey(kClassKey + "\\Programmable\\Leftover");
  ASSERT_EQ(RegisterParserServer(), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey + "\\Stale"));
  // The key is back, with neither values nor subkeys.
  EXPECT_EQ(TreeAt(kClassKey + "\\Programmable"), (Tree{{"", {}}}));
}

TEST_F(ComponentTest, UnregistrationRemovesTheEntriesButKeepsTheClsidKey) {
  // Stands for another component's class, which must survive along with the shared `CLSID` parent.
  const std::string neighbour = "CLSID\\{00000000-1111-2222-3333-444444444444}";
  CreateKey(neighbour);
  EXPECT_EQ(UnregisterParserServer(), S_OK);
  for (const std::string& gone :
       {std::string("OrvHTMLParser.OrvHTMLParserObj.1"), std::string("OrvHTMLParser.OrvHTMLParserObj"), kClassKey,
        kLibraryKey, std::string("Interface\\{84D2B5EF-4FF3-11D3-9448-00A0D2041D85}"),
        std::string("Interface\\{84D2B5F1-4FF3-11D3-9448-00A0D2041D85}")})
    EXPECT_FALSE(KeyExists(gone)) << gone;
  EXPECT_TRUE(KeyExists("CLSID"));
  EXPECT_TRUE(KeyExists(neighbour));
  // Nothing left to remove is no failure, and the object now has no type information.
  EXPECT_EQ(UnregisterParserServer(), S_OK);
  ComPtr<ITypeInfo> info;
  // An object can still be created, but its type information depends on the registered library.
  EXPECT_EQ(NewParser()->GetTypeInfo(0, 0, info.Out()), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(ComponentTest, UnloadingWaitsForObjectsLocksAndFactoryReferences) {
  // The fixture's own object and factory count against unloading, so both must go before the first
  // check.
  parser.Reset();
  factory.Reset();
  EXPECT_EQ(ParserCanUnloadNow(), S_OK);

  ComPtr<IClassFactory> held;
  ASSERT_EQ(GetParserClassObject(CLSID_OrvHTMLParserObj, IID_IClassFactory, held.OutVoid()), S_OK);
  // A reference to the factory is enough on its own, before any object or lock exists.
  EXPECT_EQ(ParserCanUnloadNow(), S_FALSE);
  ComPtr<IOrvHTMLParserObj> object;
  ASSERT_EQ(held->CreateInstance(nullptr, IID_IOrvHTMLParserObj, object.OutVoid()), S_OK);
  ASSERT_EQ(held->LockServer(TRUE), S_OK);
  held.Reset();
  EXPECT_EQ(ParserCanUnloadNow(), S_FALSE);  // an object and a lock
  object.Reset();
  EXPECT_EQ(ParserCanUnloadNow(), S_FALSE);  // the lock
  // The lock outlives the factory pointer that set it, so a newly fetched one can undo it.
  // Releasing that pointer then removes the last reason to stay loaded.
  ASSERT_EQ(GetParserClassObject(CLSID_OrvHTMLParserObj, IID_IClassFactory, held.OutVoid()), S_OK);
  ASSERT_EQ(held->LockServer(FALSE), S_OK);
  held.Reset();
  EXPECT_EQ(ParserCanUnloadNow(), S_OK);

  void* other = reinterpret_cast<void*>(1);
  // An unknown class is refused before the interface matters, and the marker in `other` is
  // cleared. A known class with an unsupported interface gives `E_NOINTERFACE` instead.
  EXPECT_EQ(GetParserClassObject(IID_IDispatch, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(GetParserClassObject(CLSID_OrvHTMLParserObj, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(GetParserClassObject(CLSID_OrvHTMLParserObj, IID_IDispatch, &other), E_NOINTERFACE);
}

}  // namespace

namespace {

TEST(ComponentResources, TheStringTableHoldsTheSettingsKey) {
  char key[256];
  int length = LoadStringA(ComponentModule(), 103, key, sizeof key);
  // `LoadStringA` returns the length without the terminator, or 0 when nothing was loaded; the
  // guard then compares an empty string instead of reading the unfilled buffer.
  EXPECT_EQ(std::string(key, length > 0 ? length : 0), "Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\");
  EXPECT_EQ(LoadStringA(ComponentModule(), 104, key, sizeof key), 0);
}

}  // namespace

namespace {

// A plain `TEST` with its own `ComEnvironment`, so the fixture's setup plays no part. `/dev/null`
// is a device and not a directory, so no file can exist below it: registration must fail, while
// unregistration finds nothing to remove and succeeds.
TEST(RegistrationFailure, AnUnusableRegistryIsReportedNotHidden) {
  orvtest::ComEnvironment com;
  SetRegistryFile("/dev/null/registry.db");
  EXPECT_TRUE(FAILED(RegisterParserServer()));
  EXPECT_EQ(UnregisterParserServer(), S_OK);
}

}  // namespace
