// What the object answers: its interface table, aggregation, class and type information,
// error information and its connection point.
#include <gtest/gtest.h>

#include "platform/com_object.h"
#include "platform/typelib.h"
#include "tests/component/component_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/test_engine.h"

namespace {

// Exercises the parser object purely through COM calls: interface queries, aggregation, class and
// type information, error information and event connections. The tests start from the fixture's
// `parser` or `factory` and reach further interfaces from there. `ComPtr` holds most references;
// where a call fills a raw pointer or a descriptor, the test gives it back by hand.
// `kOtherInterface` is the shared example of an IID that the object must refuse. Out parameters
// are often filled with a marker value first, so that a failed call can be seen to clear them.
constexpr IID kOtherInterface = {0x0BADF00D, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};

// Refused rows must give `E_NOINTERFACE` and a null pointer. Answered rows must also lead back to
// the same `IUnknown`, because COM defines object identity by that pointer alone.
TEST_F(ComponentTest, QueryInterfaceAnswersExactlyItsTable) {
  struct Case {
    const char* name;
    IID iid;
    bool answered;
  } cases[] = {
      {"IUnknown", IID_IUnknown, true},
      {"IOrvHTMLParserObj", IID_IOrvHTMLParserObj, true},
      {"IDispatch", IID_IDispatch, true},
      {"IProvideClassInfo", IID_IProvideClassInfo, true},
      {"IProvideClassInfo2", IID_IProvideClassInfo2, true},
      {"ISupportErrorInfo", IID_ISupportErrorInfo, true},
      {"IConnectionPointContainer", IID_IConnectionPointContainer, true},
      {"IConnectionPoint", IID_IConnectionPoint, false},
      {"the event interface", DIID__IOrvHTMLParserObjEvents, false},
      {"IClassFactory", IID_IClassFactory, false},
      {"an unrelated interface", kOtherInterface, false},
  };
  ComPtr<IUnknown> identity;
  ASSERT_EQ(parser->QueryInterface(IID_IUnknown, identity.OutVoid()), S_OK);
  for (const Case& c : cases) {
    // The value 1 is a marker: if a refusal left the out pointer untouched, it would still be 1
    // and the null check would fail.
    void* answer = reinterpret_cast<void*>(1);
    HRESULT hr = parser->QueryInterface(c.iid, &answer);
    EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE) << c.name;
    if (!c.answered) {
      EXPECT_EQ(answer, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(answer, nullptr) << c.name;
    // Every COM interface starts with the three `IUnknown` methods, so the untyped answer can be
    // queried and released through this cast whichever interface it is.
    auto* unknown = static_cast<IUnknown*>(answer);
    ComPtr<IUnknown> back;
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, back.OutVoid()), S_OK) << c.name;
    EXPECT_EQ(back.Get(), identity.Get()) << c.name;
    // Gives back the reference that the successful query added; `answer` is a raw pointer, so
    // nothing else would.
    unknown->Release();
  }
  ComPtr<IDispatch> dispatch;
  ASSERT_TRUE(parser.As(dispatch));
  // Comparing as `void*` compares raw addresses without a base-class conversion: the dual
  // interface and `IDispatch` are one pointer, not two.
  EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(parser.Get()));
}

// An outer object that counts what reaches its own IUnknown.
class Outer final : public IUnknown {
 public:
  // Answers `IUnknown` itself and forwards every other IID to the inner object. The count goes up
  // before the null check, so a call with a null `object` is counted too. Without an inner object,
  // forwarded queries end in `E_NOINTERFACE`, with `*object` already cleared.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    ++queries;
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  // Reaching zero deletes nothing: the test keeps `Outer` on the stack and uses the count only to
  // see who holds references.
  ULONG Release() override { return --references; }

  // Must be the inner object's own, non-delegating `IUnknown`. With a delegating pointer, a
  // forwarded query would come straight back to `Outer::QueryInterface` and recurse without end.
  ComPtr<IUnknown> inner;
  ULONG references = 1;
  int queries = 0;
};

// Follows an aggregate through its life: refused creation, creation, delegated queries and
// reference counts, then teardown from the outside in.
TEST_F(ComponentTest, AggregatedObjectAnswersThroughTheOuterObject) {
  Outer outer;
  void* refused = reinterpret_cast<void*>(1);
  // An aggregated object can be created only by asking for `IUnknown`, since the outer object
  // needs the non-delegating pointer. Any other IID is refused, even one that the object supports.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IOrvHTMLParserObj, &refused), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);

  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.OutVoid()), S_OK);
  EXPECT_EQ(outer.references, 1u);  // the inner object holds no reference on its outer

  ComPtr<IOrvHTMLParserObj> delegated;
  // The query passes through `Outer` to the inner object, whose answer calls `AddRef` on the outer
  // one. That takes the count from 1 to 2.
  ASSERT_EQ(outer.QueryInterface(IID_IOrvHTMLParserObj, delegated.OutVoid()), S_OK);
  EXPECT_EQ(outer.references, 2u);  // the interface's reference is the outer object's

  // The delegating interface's IUnknown is the outer object's.
  ComPtr<IUnknown> identity;
  // Earlier queries have already raised the counter, so the check is for growth from this snapshot
  // rather than for a fixed number.
  const int before = outer.queries;
  ASSERT_EQ(delegated->QueryInterface(IID_IUnknown, identity.OutVoid()), S_OK);
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
  EXPECT_GT(outer.queries, before);
  // Drops the reference that the identity query added, bringing the outer count from 3 back to 2.
  identity.Reset();

  ComPtr<IConnectionPointContainer> container;
  EXPECT_TRUE(delegated.As(container));
  // Both delegated pointers go before `inner`, as their `Release` calls run through the inner
  // object's interfaces. The outer count falls from 3 to 2 to 1, which shows that no reference
  // leaked.
  container.Reset();
  delegated.Reset();
  EXPECT_EQ(outer.references, 1u);
  outer.inner.Reset();  // destroys the inner object
}

TEST_F(ComponentTest, ClassInformationNamesTheInterfacesButGetGuidFails) {
  ComPtr<IProvideClassInfo2> classInfo;
  ASSERT_TRUE(parser.As(classInfo));
  // Even the standard kind for the default event interface fails, just like the kinds 0 and 7.
  for (DWORD kind : {GUIDKIND_DEFAULT_SOURCE_DISP_IID, DWORD(0), DWORD(7)}) {
    // Starts from a real GUID, so the later comparison with `GUID_NULL` shows that the failing
    // call cleared it.
    GUID guid = DIID__IOrvHTMLParserObjEvents;
    EXPECT_EQ(classInfo->GetGUID(kind, &guid), E_FAIL);
    EXPECT_EQ(guid, GUID_NULL);
  }
  // A null out pointer is reported as `E_POINTER`, ahead of the `E_FAIL` that the same kind gets
  // with a valid one.
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);

  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.Out()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, CLSID_OrvHTMLParserObj);
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
  // An assertion rather than an expectation, because the loop below reads the implemented types 0
  // and 1.
  ASSERT_EQ(attributes->cImplTypes, 2);
  // The attributes belong to the type information and go back through the object that supplied
  // them. The variable is reused for other types below.
  coclass->ReleaseTypeAttr(attributes);

  Bstr help;
  // `MEMBERID_NIL` asks about the type itself instead of one of its members; null pointers mark
  // the parts that are not wanted.
  EXPECT_EQ(coclass->GetDocumentation(MEMBERID_NIL, nullptr, help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(help.Utf8(), "OrvHTMLParserObj Class");

  struct Expected {
    GUID iid;
    INT flags;
  } expected[] = {{IID_IOrvHTMLParserObj, IMPLTYPEFLAG_FDEFAULT},
                  {DIID__IOrvHTMLParserObjEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  // Index 0 is the default interface that callers use, index 1 the default source that the object
  // calls out on. The flags are kept by the coclass, not by the interfaces.
  for (UINT k = 0; k < 2; ++k) {
    HREFTYPE reference = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(k, &reference), S_OK);
    ComPtr<ITypeInfo> implemented;
    // A reference handle has meaning only for the type information that issued it, so `coclass`
    // must resolve it.
    ASSERT_EQ(coclass->GetRefTypeInfo(reference, implemented.Out()), S_OK);
    ASSERT_EQ(implemented->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, expected[k].iid);
    implemented->ReleaseTypeAttr(attributes);
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(k, &flags), S_OK);
    EXPECT_EQ(flags, expected[k].flags);
  }
}

TEST_F(ComponentTest, TypeInformationCarriesTheNamesIdsAndHelpStrings) {
  UINT count = 0;
  ASSERT_EQ(parser->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  // Index 0 is the only valid one, matching the count of 1.
  EXPECT_EQ(parser->GetTypeInfo(1, 0, info.Out()), DISP_E_BADINDEX);
  ASSERT_EQ(parser->GetTypeInfo(0, 0, info.Out()), S_OK);

  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, IID_IOrvHTMLParserObj);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  // Counts only the interface's own methods, not the seven inherited from `IUnknown` and
  // `IDispatch`.
  EXPECT_EQ(attributes->cFuncs, 4);
  info->ReleaseTypeAttr(attributes);

  struct Method {
    DISPID id;
    const char* name;
    SHORT parameters;
    SHORT optional;
  } methods[] = {
      {1, "TranslateFrame", 3, 1}, {3, "StopTranslate", 0, 0}, {4, "TranslateText", 3, 0}, {5, "TranslateAll2", 2, 0}};
  for (UINT k = 0; k < 4; ++k) {
    FUNCDESC* description = nullptr;
    ASSERT_EQ(info->GetFuncDesc(k, &description), S_OK);
    EXPECT_EQ(description->memid, methods[k].id);
    EXPECT_EQ(description->cParams, methods[k].parameters);
    EXPECT_EQ(description->cParamsOpt, methods[k].optional);
    // Three `IUnknown` and four `IDispatch` slots come first, so method `k` sits in slot 7 + k.
    // With 8-byte pointers, `TranslateText` at k = 2 has offset 9 * 8 = 72.
    EXPECT_EQ(description->oVft, SHORT((7 + k) * sizeof(void*)));  // the virtual table's order
    // Index 2 is `TranslateText`; its third parameter is a `BSTR` passed by reference, yet flagged
    // as input only.
    if (k == 2) {
      EXPECT_EQ(description->lprgelemdescParam[2].vt, VT_BYREF | VT_BSTR);
      EXPECT_EQ(description->lprgelemdescParam[2].wParamFlags, PARAMFLAG_FIN);
    }
    info->ReleaseFuncDesc(description);
    Bstr name, help;
    // Looks up by dispatch id, not by index: k = 1 asks for id 3, as the ids skip 2.
    ASSERT_EQ(info->GetDocumentation(methods[k].id, name.Out(), help.Out(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Utf8(), methods[k].name);
    EXPECT_EQ(help.Utf8(), std::string("method ") + methods[k].name);
  }
  Bstr help;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, nullptr, help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(help.Utf8(), "IOrvHTMLParserObj Interface");

  ComPtr<ITypeLib> library;
  ASSERT_EQ(info->GetContainingTypeLib(library.Out(), nullptr), S_OK);
  Bstr name;
  // Index -1 asks for the library's own documentation rather than that of a type within it.
  ASSERT_EQ(library->GetDocumentation(-1, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Utf8(), "ORVHTMLPARSERLib");
  EXPECT_EQ(help.Utf8(), "OrvHTMLParser 1.0 Type Library");
  ComPtr<ITypeInfo> events;
  ASSERT_EQ(library->GetTypeInfoOfGuid(DIID__IOrvHTMLParserObjEvents, events.Out()), S_OK);
  ASSERT_EQ(events->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  events->ReleaseTypeAttr(attributes);
  ASSERT_EQ(events->GetDocumentation(MEMBERID_NIL, nullptr, help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(help.Utf8(), "_IOrvHTMLParserObjEvents Interface");
  ASSERT_EQ(events->GetDocumentation(DISPID_ChangeStatus, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Utf8(), "ChangeStatus");
  EXPECT_EQ(help.Utf8(), "method ChangeStatus");
}

// `S_FALSE` is a success code, so the exact value must be compared; a `SUCCEEDED` test would
// accept both answers. `IDispatch` is not claimed, although it shares its pointer with the main
// interface.
TEST_F(ComponentTest, ErrorInformationIsClaimedOnlyForTheMainInterface) {
  ComPtr<ISupportErrorInfo> errors;
  ASSERT_TRUE(parser.As(errors));
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IOrvHTMLParserObj), S_OK);
  for (const IID& other : {IID_IDispatch, IID_IUnknown, DIID__IOrvHTMLParserObjEvents, kOtherInterface})
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(other), S_FALSE);
}

TEST_F(ComponentTest, TheContainerHoldsOneConnectionPoint) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_TRUE(parser.As(container));
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(kOtherInterface, point.Out()), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Out()), CONNECT_E_NOCONNECTION);
  // Neither refused lookup may leave a pointer behind.
  EXPECT_FALSE(point);
  ASSERT_EQ(container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point.Out()), S_OK);

  IID iid = GUID_NULL;
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID__IOrvHTMLParserObjEvents);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(back.Out()), S_OK);
  EXPECT_EQ(back.Get(), container.Get());

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
  IConnectionPoint* listed[2] = {};
  ULONG fetched = 0;
  // Asking for two when one exists yields `S_FALSE` with `fetched` at 1: fewer items than
  // requested, but still one to release.
  EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(listed[0], point.Get());
  listed[0]->Release();
  // The enumerator is now at its end. The count pointer may be null because only one item is
  // requested.
  EXPECT_EQ(points->Next(1, listed, nullptr), S_FALSE);
  // A clone takes over the current position, so the rewind must come first; a copy of the
  // exhausted enumerator would return nothing.
  ASSERT_EQ(points->Reset(), S_OK);
  ComPtr<IEnumConnectionPoints> copy;
  ASSERT_EQ(points->Clone(copy.Out()), S_OK);
  EXPECT_EQ(copy->Next(1, listed, nullptr), S_OK);
  listed[0]->Release();
}

TEST_F(ComponentTest, AdviseKeepsSinksUnderCookiesAndRefusesWhatIsNoSink) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_TRUE(parser.As(container));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point.Out()), S_OK);

  // The marker 99 shows that a refused `Advise` resets the cookie to 0.
  DWORD cookie = 99;
  ComPtr<orvtest::TestEngine> notASink = orvtest::TestEngine::Make();
  EXPECT_EQ(point->Advise(notASink->Unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  ComPtr<orvtest::EventRecorder> first = orvtest::EventRecorder::Make();
  ComPtr<orvtest::EventRecorder> second = orvtest::EventRecorder::Make();
  EXPECT_EQ(point->Advise(first->Unknown(), nullptr), E_POINTER);

  DWORD firstCookie = 0, secondCookie = 0;
  ASSERT_EQ(point->Advise(first->Unknown(), &firstCookie), S_OK);
  ASSERT_EQ(point->Advise(second->Unknown(), &secondCookie), S_OK);
  EXPECT_NE(firstCookie, secondCookie);

  // Collects the live connections in enumeration order. `Next` hands out a counted pointer,
  // released at once; the raw pointers serve for comparison only, while `first` and `second` keep
  // the sinks alive.
  auto listed = [&point] {
    std::vector<std::pair<IUnknown*, DWORD>> found;
    ComPtr<IEnumConnections> connections;
    EXPECT_EQ(point->EnumConnections(connections.Out()), S_OK);
    CONNECTDATA data;
    while (connections->Next(1, &data, nullptr) == S_OK) {
      found.emplace_back(data.pUnk, data.dwCookie);
      data.pUnk->Release();
    }
    return found;
  };
  using Listed = std::vector<std::pair<IUnknown*, DWORD>>;
  EXPECT_EQ(listed(), (Listed{{first->Unknown(), firstCookie}, {second->Unknown(), secondCookie}}));

  EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
  // A cookie is spent after one use. The values 0 and 12345, which were not issued here, get the
  // same answer.
  EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(listed(), (Listed{{second->Unknown(), secondCookie}}));
  // A later sink gets a cookie of its own; the old one still names nothing.
  DWORD thirdCookie = 0;
  ASSERT_EQ(point->Advise(first->Unknown(), &thirdCookie), S_OK);
  EXPECT_NE(thirdCookie, firstCookie);
  EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
}

TEST_F(ComponentTest, DestroyingTheObjectReleasesItsSinks) {
  ComPtr<orvtest::EventRecorder> sink = orvtest::EventRecorder::Make();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_TRUE(parser.As(container));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IOrvHTMLParserObjEvents, point.Out()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink->Unknown(), &cookie), S_OK);
  // Reads the count without changing it: `Release` returns what remains after undoing the
  // `AddRef`.
  auto references = [&sink] {
    sink->AddRef();
    return sink->Release();
  };
  // One reference is held by `sink`, the other by the connection.
  EXPECT_EQ(references(), 2u);
  // `container` is a counted pointer to the same object as `parser`, so the object can go only
  // once these are all dropped. No `Unadvise` is called: destruction alone must bring the sink
  // back to 1.
  point.Reset();
  container.Reset();
  parser.Reset();
  EXPECT_EQ(references(), 1u);
}

}  // namespace
