/*
 * Checks a list of format runs through its COM methods and through the helpers that turn runs into
 * plain RunValues and back. The first two tests fix what a caller may rely on: the text is the
 * list's own copy, while the runs are shared objects numbered from one. The third gives
 * ReadRunList a foreign list written in the test, so the reader can depend on the interface alone.
 * The last creates a run through CoCreateInstance, with a ComEnvironment held for the whole test.
 */
#include "engines/run_list.h"

#include <gtest/gtest.h>

#include "platform/com_runtime.h"
#include "tests/support/com_environment.h"

namespace {

using engines::RunList;
using engines::RunValues;

TEST(RunList, KeepsACopyOfItsTextWithEmbeddedNulAndTellsNullFromEmpty) {
  ComPtr<RunList> list = RunList::Make();
  Bstr text;
  ASSERT_EQ(list->get_Text(text.Out()), S_OK);
  EXPECT_TRUE(text.IsNull());

  // The explicit length of 3 carries the text past its nul; built from a bare pointer it would end
  // after the a.
  Bstr sent(std::u16string_view(u"a\0b", 3));
  list->put_Text(sent.Get());
  sent = Bstr(u"changed");
  ASSERT_EQ(list->get_Text(text.Out()), S_OK);
  EXPECT_EQ(text.View(), std::u16string_view(u"a\0b", 3));

  list->put_Text(Bstr(u"").Get());
  ASSERT_EQ(list->get_Text(text.Out()), S_OK);
  EXPECT_FALSE(text.IsNull());
  EXPECT_EQ(text.Length(), 0u);
}

TEST(RunList, ItemsAreNumberedFromOneAndGiveTheStoredRun) {
  ComPtr<RunList> list = RunList::Make(u"the red car", {{0, 11, 0, 0, -1, 1}, {4, 3, 7, 1, 0, 0}});
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 2);

  ComPtr<IFormatRun> second;
  ASSERT_EQ(list->Item(2, second.Out()), S_OK);
  EXPECT_EQ(engines::ReadRun(second.Get()), (RunValues{4, 3, 7, 1, 0, 0}));
  second->put_Length(5);  // the list holds the same object, not a copy
  EXPECT_EQ(list->Runs()[1].length, 5);

  // With two runs the valid indexes are 1 and 2, so 0 and 3 are the nearest misses on each side.
  for (LONG outside : {0, 3, -1}) {
    ComPtr<IFormatRun> run;
    EXPECT_EQ(list->Item(outside, run.Out()), E_INVALIDARG) << outside;
    EXPECT_FALSE(run);
  }
  EXPECT_EQ(list->Add(nullptr), E_POINTER);
  EXPECT_EQ(list->RunCount(), 2u);
}

TEST(RunList, ReadRunListSkipsItemsThatCannotBeFetched) {
  // A list of another engine whose second item fails: what can be read is read.
  class GappyList final : public ComObject<GappyList, IFormatRunList> {
   public:
    HRESULT get_Count(LONG* count) override { return *count = 3, S_OK; }
    HRESULT Add(IFormatRun*) override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT get_Text(BSTR* text) override { return *text = nullptr, S_OK; }
    HRESULT put_Text(BSTR) override { return E_NOTIMPL; }
    HRESULT Item(LONG index, IFormatRun** run) override {
      *run = nullptr;
      if (index == 2) return E_FAIL;
      // Each run starts at its own item number, so the starts 1 and 3 checked below prove that
      // item 2 was left out and item 3 still read.
      return ComPtr<IFormatRun>(engines::FormatRun::Make(RunValues{index, 1}).Get()).CopyTo(run);
    }
  };
  // Filled beforehand to show that a null text from the list replaces old content with an empty
  // string.
  std::u16string text = u"stale";
  std::vector<RunValues> runs;
  ASSERT_EQ(engines::ReadRunList(GappyList::Make().Get(), text, runs), S_OK);
  EXPECT_EQ(text, u"");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 1);
  EXPECT_EQ(runs[1].start, 3);
  EXPECT_EQ(engines::ReadRunList(nullptr, text, runs), E_POINTER);
}

TEST(FormatRunClass, IsCreatableInTheProcessWhileRegistered) {
  orvtest::ComEnvironment com;
  ASSERT_TRUE(com.FormatRunRegistered());
  ComPtr<IFormatRun> run;
  ASSERT_EQ(CoCreateInstance(CLSID_FormatRun, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IFormatRun,
                             run.OutVoid()),
            S_OK);
  ASSERT_TRUE(run);
  engines::WriteRun(run.Get(), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(engines::ReadRun(run.Get()), (RunValues{1, 2, 3, 4, 5, 6}));

  ComPtr<IUnknown> aggregated;
  // A non-null outer object asks for aggregation, and the check is that no object comes out.
  engines::FormatRunFactory::Make()->CreateInstance(run.Get(), IID_IUnknown, aggregated.OutVoid());
  EXPECT_FALSE(aggregated);
}

}  // namespace
