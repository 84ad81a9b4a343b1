/*
 * Checks how values are written, queried, listed and deleted, with most attention to sizes. Size
 * arguments work in both directions: the room available goes in, and the length stored or needed
 * comes out, so the tests set them again before a call that depends on them. String lengths in the
 * data include the NUL, while lengths of names coming back do not. The last test turns to the
 * rights a handle was opened with.
 */
#include <vector>

#include "tests/platform/registry_fixture.h"

namespace {

using RegistryValuesTest = RegistryTest;

// One query: bufferSize is what the call is told, expectedSize what it must answer, and `copied`
// whether the data must have arrived.
struct QueryCase {
  const char* name;
  bool nullData;
  DWORD bufferSize;
  LSTATUS expected;
  DWORD expectedSize;
  bool copied;
};

// The stored value is "abcd" with its NUL: 5 bytes of REG_SZ.
TEST_F(RegistryValuesTest, QueryFollowsTheBufferRules) {
  // The sizes lie around the limit of 5: 4 is one byte short, 5 just fits. The answer is 5 in
  // every case, so a caller can learn the size from a failed call and try again.
  const QueryCase cases[] = {
      {"null data gives the size", true, 0, ERROR_SUCCESS, 5, false},
      {"short buffer", false, 4, ERROR_MORE_DATA, 5, false},
      {"empty buffer", false, 0, ERROR_MORE_DATA, 5, false},
      {"exact buffer", false, 5, ERROR_SUCCESS, 5, true},
      {"larger buffer", false, 64, ERROR_SUCCESS, 5, true},
  };
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(SetString(key, "Value", "abcd"), ERROR_SUCCESS);
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Larger than every bufferSize and filled with a marker, so leftover zeros cannot pass for the
    // terminating NUL.
    std::vector<BYTE> buffer(64, 0xEE);
    DWORD size = c.bufferSize;
    // A value other than REG_SZ, so the check below proves that the type is written even when the
    // data does not fit.
    DWORD type = 0xFFFF;
    EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, c.nullData ? nullptr : buffer.data(), &size), c.expected);
    EXPECT_EQ(size, c.expectedSize);
    EXPECT_EQ(type, REG_SZ);
    if (c.copied) {
      EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "abcd");
    }
  }
  RegCloseKey(key);
}

TEST_F(RegistryValuesTest, QueryRejectsBadArgumentsAndReportsMissingValues) {
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(SetString(key, "Value", "x"), ERROR_SUCCESS);
  BYTE buffer[8];
  DWORD size = sizeof buffer;
  DWORD reserved = 0;
  // A buffer without a size is refused, since the call could not know how much fits.
  EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  // The reserved argument must be a null pointer; a pointer to a zero is refused as well.
  EXPECT_EQ(RegQueryValueExA(key, "Value", &reserved, nullptr, buffer, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
  // Only type and existence asked for.
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  RegCloseKey(key);
}

TEST_F(RegistryValuesTest, TypedValuesRoundTripAndReplaceEachOther) {
  HKEY key = Create("Software\\Test");
  const DWORD number = 0x01020304;
  ASSERT_EQ(RegSetValueExA(key, "QuickMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  DWORD read = 0, size = 4, type = 0;
  // The name is looked up without regard to case, and the four bytes come back in the order they
  // were stored.
  ASSERT_EQ(RegQueryValueExA(key, "quickmode", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, number);
  EXPECT_EQ(type, REG_DWORD);

  // A longer value no longer fits the 4-byte read.
  const uint64_t wide = 7;
  // A third spelling still hits the same value, and type and length are replaced along with the
  // data.
  ASSERT_EQ(RegSetValueExA(key, "QUICKMODE", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide), 8), ERROR_SUCCESS);
  size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "QuickMode", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, REG_QWORD);

  // Binary data with NULs inside, and an empty value.
  const BYTE binary[] = {0, 1, 0, 2};
  ASSERT_EQ(RegSetValueExA(key, "Binary", 0, REG_BINARY, binary, 4), ERROR_SUCCESS);
  // Null data is accepted only with length 0; with length 3, further down, it is an invalid
  // parameter.
  ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  BYTE buffer[8] = {};
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, "Binary", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  // Compared by length, because a string comparison would stop at the NUL in the first byte.
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), std::vector<BYTE>(binary, binary + 4));
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "Empty", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);

  // The default value has the empty name, also reached with a null name.
  ASSERT_EQ(SetString(key, nullptr, "default"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, ""), "default");
  RegCloseKey(key);
}

TEST_F(RegistryValuesTest, DeleteValue) {
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(SetString(key, "Busy", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "BUSY"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, "Busy"), "<error 2>");
  // The second delete finds nothing, which shows that the first one removed the value and did not
  // just blank it.
  EXPECT_EQ(RegDeleteValueA(key, "Busy"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryValuesTest, EnumValuesInNameOrderWithTheBufferRules) {
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(SetString(key, "beta", "2"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "Alpha", "11"), ERROR_SUCCESS);
  char name[16];
  DWORD nameSize = sizeof name, type = 0, dataSize = 0;
  BYTE data[16];

  // "Alpha" comes first although it was written second. With null data the call gives just the
  // size: "11" and its NUL make 3.
  ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(nameSize, 5u);
  EXPECT_EQ(dataSize, 3u);
  EXPECT_EQ(type, REG_SZ);

  nameSize = sizeof name;
  // "2" needs two bytes with its NUL, so one is too few. The name fits here, so the data alone
  // causes ERROR_MORE_DATA; in the next call it is the name.
  dataSize = 1;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 2u);

  nameSize = 4;  // "beta" needs 5 with its NUL
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  nameSize = sizeof name;
  // Two values take the indexes 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(RegistryValuesTest, AccessMaskLimitsWhatAHandleMayDo) {
  HKEY full = Create("Software\\Test");
  ASSERT_EQ(SetString(full, "Value", "1"), ERROR_SUCCESS);
  RegCloseKey(full);

  HKEY readOnly = nullptr;
  // The key exists already, so this opens it. The rights belong to the handle and not to the key:
  // a handle with KEY_ALL_ACCESS wrote the value that this one may only read.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, REG_OPTION_VOLATILE, KEY_QUERY_VALUE,
                            nullptr, &readOnly, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(GetString(readOnly, "Value"), "1");
  EXPECT_EQ(SetString(readOnly, "Value", "2"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(readOnly, "Value"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  char name[8];
  DWORD nameSize = sizeof name;
  // Listing sub-keys is a right of its own, which KEY_QUERY_VALUE does not include.
  EXPECT_EQ(RegEnumKeyExA(readOnly, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);

  HKEY writeOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
  EXPECT_EQ(SetString(writeOnly, "Value", "3"), ERROR_SUCCESS);
  // Writing does not imply reading: 5 is ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetString(writeOnly, "Value"), "<error 5>");
  RegCloseKey(writeOnly);
}

}  // namespace
