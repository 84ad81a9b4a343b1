/*
 * Loads strings by number from a shared module and from the test program itself, and checks where
 * text is cut when the buffer is small. Buffer sizes count the NUL, returned counts do not, and an
 * unknown number gives 0.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/user.h"

// The test program's own string table, found through the main program's symbols.
namespace {
const StringResource kMainStrings[] = {{1, u"main program"}};
const ModuleResources kMainResources = {1, kMainStrings, 1, nullptr, 0};
}  // namespace
// C linkage and default visibility keep the plain name findable at run time.
extern "C" __attribute__((visibility("default"))) const ModuleResources* OrvModuleResources() {
  return &kMainResources;
}

namespace {

class StringResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_LOCAL keeps the module's symbols apart from the program's own.
    module_ = dlopen(ORV_TEST_STRINGS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is nothing to close.
    if (module_) dlclose(module_);
  }
  HINSTANCE module_ = nullptr;
};

struct NarrowCase {
  UINT id;
  int bufferSize;
  int expectedCount;
  const char* expected;
};

TEST_F(StringResourceTest, LoadStringACopiesOrTruncatesAtACharacterBoundary) {
  // These Cyrillic letters take two bytes each in UTF-8. A buffer of 4 leaves 3 beside the NUL:
  // one letter and a half, so one letter and a count of 2.
  const NarrowCase cases[] = {
      {103, 256, 53, "Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\"},
      {103, 9, 8, "Software"},
      {103, 1, 0, ""},
      {104, 64, 12, "Ошибка"},
      {104, 4, 2, "О"},  // "Ош" would need 4 bytes besides the NUL
      {104, 5, 4, "Ош"},
      {999, 16, 0, ""},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " into " + std::to_string(c.bufferSize));
    char buffer[260];
    std::fill(std::begin(buffer), std::end(buffer), 'X');
    EXPECT_EQ(LoadStringA(module_, c.id, buffer, c.bufferSize), c.expectedCount);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[c.bufferSize], 'X');  // nothing written past the buffer
  }
  EXPECT_EQ(LoadStringA(module_, 103, nullptr, 10), 0);
}

TEST_F(StringResourceTest, LoadStringWCopiesUnitsWithoutSplittingPairs) {
  char16_t buffer[16];
  EXPECT_EQ(LoadStringW(module_, 104, buffer, 16), 6);
  EXPECT_EQ(std::u16string(buffer), u"Ошибка");
  EXPECT_EQ(LoadStringW(module_, 105, buffer, 3), 1);  // "a" and half a pair would fit
  EXPECT_EQ(std::u16string(buffer), u"a");
  EXPECT_EQ(LoadStringW(module_, 105, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"a\U0001F600");

  const char16_t* text = nullptr;
  // With size 0 the argument receives a pointer to the stored text instead of a copy.
  EXPECT_EQ(LoadStringW(module_, 104, reinterpret_cast<char16_t*>(&text), 0), 6);
  EXPECT_EQ(std::u16string(text), u"Ошибка");
}

TEST(StringResourceMainProgram, ANullModuleIsTheProgramItself) {
  char buffer[32];
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "main program");
  // String 103 exists in the loaded module, but a null module does not search there.
  EXPECT_EQ(LoadStringA(nullptr, 103, buffer, sizeof buffer), 0);
}

}  // namespace
