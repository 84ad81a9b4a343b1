/*
 * Tests type libraries from two sides. The fixture builds the calculator library straight from its
 * description and sends calls through IDispatch to a Calculator, which records what arrived; this
 * covers argument coercion, defaults, error reports, name lookup and the descriptive calls. The
 * file tests load the library from the running test program itself, then register it in a scratch
 * registry, find it again and remove it.
 */
#include "platform/typelib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "tests/platform/com/calculator_library.h"
#include "tests/platform/com/registry_file.h"

namespace {

VARIANT Int(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The variant owns the new string; Call frees it when the variant is passed as an argument.
VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

// VT_ERROR with DISP_E_PARAMNOTFOUND is the Automation convention for an argument left out in the
// middle of a list.
VARIANT NotGiven() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

struct CallResult {
  HRESULT status;
  UINT argumentError;
  VARIANT result;
};

class TypeInfoTest : public ::testing::Test {
 protected:
  // The type info must exist before the calculator, which hands it to its dispatch helper to
  // resolve names and calls.
  void SetUp() override {
    ASSERT_EQ(CreateTypeLibFromDescription(&kCalculatorLibrary, nullptr, library.Out()), S_OK);
    ASSERT_EQ(library->GetTypeInfoOfGuid(ICalculator::iid, info.Out()), S_OK);
    calculator = Calculator::Make(info);
  }

  // Calls through IDispatch with `arguments` in the method's order (stored last first here).
  CallResult Call(DISPID id, std::vector<VARIANT> arguments, WORD flags = DISPATCH_METHOD,
                  std::vector<DISPID> named = {}) {
    // DISPPARAMS wants positional arguments last first: Int(2), Int(3) for Add(a, b) is stored as
    // 3, 2, so a sits at index 1.
    std::vector<VARIANT> stored(arguments.rbegin(), arguments.rend());
    if (!named.empty()) stored = arguments;  // named calls are given in rgvarg order already
    DISPPARAMS params = {stored.data(), named.empty() ? nullptr : named.data(), UINT(stored.size()),
                         UINT(named.size())};
    // UINT_MAX is no possible index here, so a test can tell that Invoke left the argument error
    // unset.
    CallResult call{S_OK, UINT_MAX, {}};
    VariantInit(&call.result);
    call.status = calculator->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &call.result, nullptr,
                                     &call.argumentError);
    // Copying a VARIANT copies the pointer and not the string, so the caller's variants share what
    // is freed here. Call therefore consumes its arguments, and a case can be run only once.
    for (VARIANT& v : stored) VariantClear(&v);
    return call;
  }

  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> info;
  ComPtr<Calculator> calculator;
};

// The method's own record of b shows what was passed, besides the sum. With b absent or marked not
// given, the described default 10 is used and 2 + 10 gives 12; the string "7" is converted, and 7
// + 1 gives 8.
TEST_F(TypeInfoTest, InvokeCoercesArgumentsAndFillsDefaults) {
  struct Case {
    const char* what;
    std::vector<VARIANT> arguments;
    LONG sum;
    LONG b;
  } cases[] = {
      {"both given", {Int(2), Int(3)}, 5, 3},
      {"trailing optional absent", {Int(2)}, 12, 10},
      {"optional marked not given", {Int(2), NotGiven()}, 12, 10},
      {"string coerced to a number", {Text(u"7"), Int(1)}, 8, 1},
  };
  for (Case& c : cases) {
    CallResult call = Call(1, c.arguments);
    EXPECT_EQ(call.status, S_OK) << c.what;
    EXPECT_EQ(call.result.vt, VT_I4) << c.what;
    EXPECT_EQ(call.result.lVal, c.sum) << c.what;
    EXPECT_EQ(calculator->lastB, c.b) << c.what;
  }
}

// The argument error is an index into the reversed array. In a call with two arguments the first
// is at index 1, and in a call with three the last is at 0. The count and member errors concern no
// single argument, so they leave it unset. 70000 does not fit the SHORT count, whose maximum is
// 32767.
TEST_F(TypeInfoTest, InvokeRefusesBadCallsWithoutCallingTheMethod) {
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> arguments;
    HRESULT status;
    UINT argumentError;  // UINT_MAX: not set
  } cases[] = {
      {"too many", 1, DISPATCH_METHOD, {Int(1), Int(2), Int(3)}, DISP_E_BADPARAMCOUNT, UINT_MAX},
      {"required missing", 1, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, UINT_MAX},
      {"required marked not given", 1, DISPATCH_METHOD, {NotGiven(), Int(1)}, DISP_E_PARAMNOTOPTIONAL, 1},
      {"no number in the string", 1, DISPATCH_METHOD, {Text(u"seven"), Int(1)}, DISP_E_TYPEMISMATCH, 1},
      {"number for a dispatch", 2, DISPATCH_METHOD, {Int(1), Text(u"x"), Int(5)}, DISP_E_TYPEMISMATCH, 0},
      {"short overflows", 2, DISPATCH_METHOD, {Int(70000)}, DISP_E_OVERFLOW, 0},
      {"byref wanted, value given", 3, DISPATCH_METHOD, {Text(u"a")}, DISP_E_TYPEMISMATCH, 0},
      {"unknown id", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, UINT_MAX},
      {"property called as a method", 4, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, UINT_MAX},
  };
  for (Case& c : cases) {
    CallResult call = Call(c.id, c.arguments, c.flags);
    EXPECT_EQ(call.status, c.status) << c.what;
    EXPECT_EQ(call.argumentError, c.argumentError) << c.what;
  }
  // Both fields still have their initial values, so neither Add nor Describe ran in the refused
  // calls.
  EXPECT_EQ(calculator->total, 0);
  EXPECT_EQ(calculator->lastCount, -1);
}

TEST_F(TypeInfoTest, OptionalsWithoutDefaultsArriveNullAndTheMethodStatusIsKept) {
  // Only count is given. Describe answers S_FALSE, a success code that must come back as it is and
  // not be flattened to S_OK.
  CallResult call = Call(2, {Int(3)});
  EXPECT_EQ(call.status, S_FALSE);
  EXPECT_EQ(calculator->lastCount, 3);
  EXPECT_TRUE(calculator->lastLabelNull);
  EXPECT_TRUE(calculator->lastTargetNull);

  ComPtr<Calculator> target = Calculator::Make(info);
  VARIANT dispatch;
  VariantInit(&dispatch);
  dispatch.vt = VT_DISPATCH;
  dispatch.pdispVal = target.Get();
  // Call clears the variant and so releases one reference; this one is for it, and target keeps
  // its own.
  target->AddRef();
  call = Call(2, {Int(4), Text(u"four"), dispatch});
  EXPECT_EQ(call.status, S_FALSE);
  EXPECT_EQ(calculator->lastLabel, u"four");
  EXPECT_FALSE(calculator->lastTargetNull);
}

TEST_F(TypeInfoTest, ByrefStringsAreHandedThrough) {
  BSTR text = SysAllocString(u"before");
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_BYREF | VT_BSTR;
  byref.byref = &text;
  // Clearing a by-reference variant frees nothing, so text survives the call. Swap has already
  // freed the old string and stored a new one, which the test must free.
  EXPECT_EQ(Call(3, {byref}).status, S_OK);
  EXPECT_EQ(std::u16string(text), u"swapped");
  SysFreeString(text);
}

TEST_F(TypeInfoTest, PropertyGetAndNamedArguments) {
  // rgvarg order: named arguments in the order of their ids' array.
  CallResult call = Call(1, {Int(5), Int(1)}, DISPATCH_METHOD, {1, 0});
  EXPECT_EQ(call.status, S_OK);
  EXPECT_EQ(call.result.lVal, 6);
  // The sum would be 6 either way round; only b shows that 5 went to parameter id 1 and 1 to
  // parameter id 0.
  EXPECT_EQ(calculator->lastB, 5);

  call = Call(4, {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(call.status, S_OK);
  // The fixture is new for each test, so the total holds just the one Add above.
  EXPECT_EQ(call.result.lVal, 6);

  // Parameter ids are positions in the method, and Add has no position 7.
  EXPECT_EQ(Call(1, {Int(5), Int(1)}, DISPATCH_METHOD, {7, 0}).status, DISP_E_PARAMNOTFOUND);
}

TEST_F(TypeInfoTest, NamesAreFoundWithoutRegardToCase) {
  OLECHAR member[] = u"aDD";
  OLECHAR parameter[] = u"B";
  OLECHAR unknown[] = u"Nope";
  // The first name is the member and the following ones are its parameters.
  LPOLESTR names[] = {member, parameter};
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(calculator->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  // This 1 is the position of b, counted from 0; it only happens to equal the id of Add.
  EXPECT_EQ(ids[1], 1);

  names[1] = unknown;
  EXPECT_EQ(calculator->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  // One unknown name fails the call, yet the names that were found still get their ids.
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  names[0] = unknown;
  EXPECT_EQ(calculator->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
  // The interface id is reserved and must be IID_NULL; it is refused before the unknown name
  // matters.
  EXPECT_EQ(calculator->GetIDsOfNames(ICalculator::iid, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(TypeInfoTest, AttributesDescriptionsAndDocumentation) {
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, ICalculator::iid);
  EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
  EXPECT_EQ(attributes->cFuncs, 4);
  // 3 slots of IUnknown, 4 of IDispatch and 4 of its own make 11, while cFuncs counts only its
  // own.
  EXPECT_EQ(attributes->cbSizeVft, 11 * sizeof(void*));
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  info->ReleaseTypeAttr(attributes);

  FUNCDESC* add = nullptr;
  ASSERT_EQ(info->GetFuncDesc(0, &add), S_OK);
  EXPECT_EQ(add->memid, 1);
  EXPECT_EQ(add->cParams, 3);
  // Only b counts as optional; the return value sum is among the 3 parameters but not here.
  EXPECT_EQ(add->cParamsOpt, 1);
  // Add is the first method after the 7 inherited slots, numbered 0 to 6.
  EXPECT_EQ(add->oVft, SHORT(7 * sizeof(void*)));
  EXPECT_TRUE(add->lprgelemdescParam[1].wParamFlags & PARAMFLAG_FHASDEFAULT);
  EXPECT_EQ(add->lprgelemdescParam[1].defaultValue.vt, VT_I4);
  EXPECT_EQ(add->lprgelemdescParam[1].defaultValue.lVal, 10);
  info->ReleaseFuncDesc(add);
  EXPECT_EQ(info->GetFuncDesc(4, &add), TYPE_E_ELEMENTNOTFOUND);

  Bstr name, help;
  EXPECT_EQ(info->GetDocumentation(1, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Str(), u"Add");
  EXPECT_EQ(help.Str(), u"method Add");
  // MEMBERID_NIL asks for the documentation of the type itself; on the library, index -1 does the
  // same.
  EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(help.Str(), u"ICalculator Interface");
  EXPECT_EQ(library->GetDocumentation(-1, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Str(), u"CalculatorLib");
  EXPECT_EQ(help.Str(), u"Calculator 1.0 Type Library");

  BSTR names[4] = {};
  UINT count = 0;
  ASSERT_EQ(info->GetNames(3, names, 4, &count), S_OK);
  // The method's name comes first and then its single parameter. The count tells how many of the 4
  // places were filled, and the caller frees those strings.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(names[1]), u"text");
  for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
}

TEST_F(TypeInfoTest, TheClassNamesItsDefaultAndSourceInterfaces) {
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_Calculator, coclass.Out()), S_OK);
  struct Expected {
    GUID iid;
    INT flags;
  } expected[] = {{ICalculator::iid, IMPLTYPEFLAG_FDEFAULT},
                  {DIID_CalculatorEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  // Goes from an index to a reference and from there to the type info, whose GUID shows that the
  // reference leads to the right interface. The flags are asked for by index on the class.
  for (UINT k = 0; k < 2; ++k) {
    HREFTYPE reference = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(k, &reference), S_OK);
    ComPtr<ITypeInfo> implemented;
    ASSERT_EQ(coclass->GetRefTypeInfo(reference, implemented.Out()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(implemented->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, expected[k].iid);
    implemented->ReleaseTypeAttr(attributes);
    INT flags = 0;
    EXPECT_EQ(coclass->GetImplTypeFlags(k, &flags), S_OK);
    EXPECT_EQ(flags, expected[k].flags);
  }
  HREFTYPE reference = 0;
  EXPECT_EQ(coclass->GetRefTypeOfImplType(2, &reference), TYPE_E_ELEMENTNOTFOUND);
  // IDispatch, the interface's base, is described elsewhere.
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &reference), S_OK);
  ComPtr<ITypeInfo> base;
  // Getting the reference succeeds; only following it fails, as this library has no type with that
  // GUID.
  EXPECT_EQ(info->GetRefTypeInfo(reference, base.Out()), TYPE_E_ELEMENTNOTFOUND);
}

// Resolves the link to the running program, which carries the type library; gives an empty string
// on failure.
std::string SelfPath() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) ? path : "";
}

TEST(TypeLibraryFiles, LoadingFindsTheFileResourcesOrFails) {
  std::u16string self = Utf8ToUtf16(SelfPath());
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLib(self.c_str(), library.Out()), S_OK);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, LIBID_CalculatorLib);
  library->ReleaseTLibAttr(attributes);

  // A number after the path picks a type library within the file. The program carries only number
  // 1.
  std::u16string second = self + u"\\2";
  EXPECT_EQ(LoadTypeLib(second.c_str(), library.Out()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/libNothing.so", library.Out()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(u"libm.so.6", library.Out()), TYPE_E_CANTLOADLIBRARY);
  // The pointer held a library after the first load, so the failed ones must have cleared it.
  EXPECT_FALSE(library);
}

TEST(TypeLibraryFiles, RegistrationWritesFindsAndRemovesTheKeys) {
  // Must come before the registration, so that the keys are written to the scratch file.
  ScratchRegistry registry;
  const std::string path = SelfPath();
  std::u16string widePath = Utf8ToUtf16(path);
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLib(widePath.c_str(), library.Out()), S_OK);
  ASSERT_EQ(RegisterTypeLib(library.Get(), widePath.c_str(), nullptr), S_OK);

  const std::string version = "TypeLib\\" + FormatGuid(LIBID_CalculatorLib) + "\\1.0";
  EXPECT_EQ(ReadClassesString(version), "Calculator 1.0 Type Library");
  // The key 0 is the library's neutral locale, and below it each platform has its own path.
  EXPECT_EQ(ReadClassesString(version + "\\0\\linux64"), path);
  EXPECT_EQ(ReadClassesString(version + "\\FLAGS"), "0");
  // No help folder was passed, so the folder of the file is used.
  EXPECT_EQ(ReadClassesString(version + "\\HELPDIR"), path.substr(0, path.rfind('/')));
  for (const GUID& iid : {ICalculator::iid, DIID_CalculatorEvents}) {
    const std::string key = "Interface\\" + FormatGuid(iid);
    EXPECT_EQ(ReadClassesString(key + "\\TypeLib"), FormatGuid(LIBID_CalculatorLib));
    EXPECT_EQ(ReadClassesString(key + "\\TypeLib", "Version"), "1.0");
    EXPECT_EQ(ReadClassesString(key + "\\ProxyStubClsid32"), FormatGuid(CLSID_PSOAInterface));
  }
  EXPECT_EQ(ReadClassesString("Interface\\" + FormatGuid(ICalculator::iid)), "ICalculator");

  ComPtr<ITypeLib> found;
  // Asks for locale 0x409 although only the neutral one is registered, so the lookup must fall
  // back to it.
  ASSERT_EQ(LoadRegTypeLib(LIBID_CalculatorLib, 1, 0, 0x409, found.Out()), S_OK);
  ComPtr<ITypeInfo> coclass;
  EXPECT_EQ(found->GetTypeInfoOfGuid(CLSID_Calculator, coclass.Out()), S_OK);
  // Another major version does not satisfy the request: 1.0 is registered and 2.0 is asked for.
  EXPECT_EQ(LoadRegTypeLib(LIBID_CalculatorLib, 2, 0, 0, found.Out()), TYPE_E_LIBNOTREGISTERED);

  EXPECT_EQ(UnRegisterTypeLib(LIBID_CalculatorLib, 1, 0, 0, SYS_LINUX64), S_OK);
  // The only version is gone, so the key of the library goes too, and not just the one for 1.0.
  EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + FormatGuid(LIBID_CalculatorLib)));
  EXPECT_FALSE(ClassesKeyExists("Interface\\" + FormatGuid(ICalculator::iid)));
  EXPECT_FALSE(ClassesKeyExists("Interface\\" + FormatGuid(DIID_CalculatorEvents)));
  EXPECT_EQ(LoadRegTypeLib(LIBID_CalculatorLib, 1, 0, 0, found.Out()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(UnRegisterTypeLib(LIBID_CalculatorLib, 1, 0, 0, SYS_LINUX64), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace
