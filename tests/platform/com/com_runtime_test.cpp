/*
 * Tests entering apartments, registering and revoking class objects, creating objects through them
 * or through the registry, and converting between class ids, ProgIDs and text. The fixture enters
 * an apartment on the test's thread and works on a scratch registry. Its factory counts creation
 * calls and reveals its reference count, which shows whether the runtime still holds a
 * registration.
 */
#include "platform/com_runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com_object.h"
#include "tests/platform/com/registry_file.h"

namespace {

constexpr CLSID kThingClass = {0x5E1F0A01, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

class Thing final : public ComObject<Thing, IDispatch> {};

class ThingFactory final : public ComObject<ThingFactory, IClassFactory> {
 public:
  // Counts a call before refusing aggregation, so refused calls are counted too. The local pointer
  // drops its reference on return; the caller keeps the one from QueryInterface.
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    ++created;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<Thing> thing = Thing::Make();
    return thing->QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  // The references held on it, besides the caller's probe.
  ULONG References() {
    // Release returns the count left after the probe is undone: 1 means only the fixture holds the
    // factory, 2 that a registration does as well.
    AddRef();
    return Release();
  }
  int created = 0;
};

class ComRuntimeTest : public ::testing::Test {
 protected:
  // S_OK rather than S_FALSE also shows that no earlier test left this thread initialized.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

  HRESULT Create(DWORD context, ComPtr<IDispatch>& object) {
    return CoCreateInstance(kThingClass, nullptr, context, IID_IDispatch, object.OutVoid());
  }

  ScratchRegistry registry;
  ComPtr<ThingFactory> factory = ThingFactory::Make();
};

TEST_F(ComRuntimeTest, ApartmentsNestAndAreNeededForCreation) {
  // S_FALSE still counts as an entry and needs its own CoUninitialize; the fixture's apartment
  // stays open beneath it.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();

  HRESULT outside = S_OK;
  std::thread([&] {
    // Starts non-null so that the check below proves the failed call cleared the output.
    void* object = reinterpret_cast<void*>(1);
    outside = CoCreateInstance(kThingClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object);
    EXPECT_EQ(object, nullptr);
  }).join();
  EXPECT_EQ(outside, CO_E_NOTINITIALIZED);
}

TEST_F(ComRuntimeTest, ProcessClassesAreFoundByOverlappingContextUntilRevoked) {
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kThingClass, factory->Unknown(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_EQ(factory->References(), 2u);

  ComPtr<IDispatch> object;
  // Sharing one context bit, CLSCTX_LOCAL_SERVER, with the registration is enough for a match.
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, object), S_OK);
  EXPECT_TRUE(object);
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, object), S_OK);
  EXPECT_EQ(factory->created, 2);
  // No overlap: the registry is asked, and knows nothing.
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, object), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory->References(), 1u);
  // Revoking used up the cookie, so a second try is refused.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(Create(CLSCTX_ALL, object), REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntimeTest, SingleUseRegistrationServesOnce) {
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kThingClass, factory->Unknown(), CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie),
            S_OK);
  ComPtr<IDispatch> object;
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, object), S_OK);
  // The first creation consumed the registration, so this one falls through to the empty registry.
  // The cookie can still be revoked.
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ComRuntimeTest, LeavingTheLastApartmentOfAThreadRevokesItsClasses) {
  std::thread([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kThingClass, factory->Unknown(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // The cookie is deliberately not revoked, so only leaving the apartment can release the
    // factory.
    CoUninitialize();
  }).join();
  EXPECT_EQ(factory->References(), 1u);
  ComPtr<IDispatch> object;
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, object), REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntimeTest, RegisteredFilesThatCannotServeGiveTheirErrors) {
  const std::string key = "CLSID\\" + FormatGuid(kThingClass) + "\\InprocServer32";
  ComPtr<IDispatch> object;
  ASSERT_TRUE(WriteClassesString(key, nullptr, "/nonexistent/libNothing.so"));
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, object), CO_E_DLLNOTFOUND);
  // A real shared object that is no component file.
  ASSERT_TRUE(WriteClassesString(key, nullptr, "libm.so.6"));
  // This file exists and loads, so the error differs from that for a missing file.
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, object), CO_E_ERRORINDLL);
  EXPECT_FALSE(object);
}

TEST_F(ComRuntimeTest, ProgIdsAndClassStrings) {
  ASSERT_TRUE(WriteClassesString("Thing.Maker.1\\CLSID", nullptr, FormatGuid(kThingClass)));
  ASSERT_TRUE(WriteClassesString("CLSID\\" + FormatGuid(kThingClass) + "\\ProgID", nullptr, "Thing.Maker.1"));

  CLSID found = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"thing.maker.1", &found), S_OK);
  EXPECT_EQ(found, kThingClass);
  // The failed lookup must also reset found, which still holds kThingClass from the success above.
  EXPECT_EQ(CLSIDFromProgID(u"Thing.Unknown", &found), CO_E_CLASSSTRING);
  EXPECT_EQ(found, CLSID_NULL);

  EXPECT_EQ(CLSIDFromString(u"{5e1f0a01-1111-4222-8333-444455556666}", &found), S_OK);
  EXPECT_EQ(found, kThingClass);
  EXPECT_EQ(CLSIDFromString(u"Thing.Maker.1", &found), S_OK);
  // The last group has 11 digits instead of 12.
  EXPECT_EQ(CLSIDFromString(u"{5E1F0A01-1111-4222-8333-44445555666}", &found), CO_E_CLASSSTRING);

  OLECHAR* progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kThingClass, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Thing.Maker.1");
  CoTaskMemFree(progId);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_NULL, &progId), REGDB_E_CLASSNOTREG);

  OLECHAR text[39];
  // 32 digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39. A buffer of
  // 38 yields 0.
  EXPECT_EQ(StringFromGUID2(kThingClass, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{5E1F0A01-1111-4222-8333-444455556666}");
  EXPECT_EQ(StringFromGUID2(kThingClass, text, 38), 0);
}

}  // namespace
