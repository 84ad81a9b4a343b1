// The component file as a host sees it: registered with its own DllRegisterServer, found
// through the registry by its ProgID, loaded with dlopen and unloaded when it says it may be.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "outside/component.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "platform/user.h"
#include "tests/support/com_environment.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

namespace {

// The registered path is compared with this one as text, so links are resolved first; the
// configured name is the fallback.
std::string ComponentFile() {
  char path[PATH_MAX];
  return realpath(ORV_COMPONENT_FILE, path) ? path : ORV_COMPONENT_FILE;
}

// RTLD_NOLOAD gives a handle only if the file is already in the process, and so never loads it. A
// successful call still adds a reference, and without the dlclose this check would itself keep the
// file loaded.
bool Loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Calls an exported entry point with no arguments, as a registration tool does.
HRESULT CallExport(const std::string& path, const char* name) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
  // The two error codes tell a file that cannot be opened from one that lacks the entry point.
  HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
  dlclose(handle);
  return hr;
}

// A null name reads the key's default value. The stored size includes the terminating null, which
// is cut off; an empty result of size 0 counts as missing.
std::string ReadDefault(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
  char buffer[PATH_MAX];
  DWORD size = sizeof buffer;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && size > 0 ? std::string(buffer, size - 1) : "<missing>";
}

TEST(ComponentFile, ACreatedObjectComesFromTheRegisteredFileAndLetsItGo) {
  orvtest::ComEnvironment com;
  const std::string file = ComponentFile();
  // The file must not be in the process beforehand, or the later checks that it gets loaded and
  // unloaded would prove nothing.
  ASSERT_FALSE(Loaded(file));
  ASSERT_EQ(CallExport(file, "DllRegisterServer"), S_OK);
  const std::string classKey = "CLSID\\{84D2B5F0-4FF3-11D3-9448-00A0D2041D85}\\InprocServer32";
  EXPECT_EQ(ReadDefault(classKey), file);
  EXPECT_EQ(ReadDefault(classKey, "ThreadingModel"), "Apartment");
  // Registration loaded the file only for the call, so it is CoCreateInstance below that brings it
  // in again.
  ASSERT_FALSE(Loaded(file));

  CLSID clsid = CLSID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"OrvHTMLParser.OrvHTMLParserObj", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_OrvHTMLParserObj);
  ComPtr<IOrvHTMLParserObj> parser;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvHTMLParserObj, parser.OutVoid()), S_OK);
  ASSERT_TRUE(parser);
  EXPECT_TRUE(Loaded(file));

  {
    // The object works from the file: a frame with events, and a text by name through IDispatch.
    ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
    // The block limits the life of the sink, its connection and the document, so these locals are
    // gone before the unload checks.
    ComPtr<orvtest::EventRecorder> sink = orvtest::EventRecorder::Make();
    orvtest::SinkConnection connection(parser.Get(), sink->Unknown());
    ComPtr<IHTMLDocument2> document = orvtest::ParseHtml("<p>Hello</p>");
    EXPECT_EQ(parser->TranslateFrame(engine->Dispatch(), document.Get(), nullptr), S_FALSE);
    EXPECT_FALSE(sink->Events().empty());

    std::u16string name = u"TranslateText";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_EQ(parser->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    BSTR out = nullptr;
    VARIANT arguments[3];
    for (VARIANT& v : arguments) VariantInit(&v);
    // DISPPARAMS holds the arguments last first: the engine, the first parameter, is at index 2
    // and the output string at index 0.
    arguments[2].vt = VT_DISPATCH;
    arguments[2].pdispVal = engine->Dispatch();
    arguments[1].vt = VT_BSTR;
    arguments[1].bstrVal = SysAllocString(u"from the file");
    arguments[0].vt = VT_BYREF | VT_BSTR;
    arguments[0].byref = &out;
    DISPPARAMS params = {arguments, nullptr, 3, 0};
    EXPECT_EQ(parser->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_FALSE);
    // Only the string is cleared. The engine pointer was stored without AddRef, so clearing it
    // would release a reference the test never took, and the by-reference slot owns nothing.
    VariantClear(&arguments[1]);
    EXPECT_EQ(Bstr::Attach(out).Utf8(), "FROM THE FILE");
  }

  CoFreeUnusedLibraries();
  EXPECT_TRUE(Loaded(file));  // an object still lives
  // This drops the last object, after which the next CoFreeUnusedLibraries may unload the file.
  // The same call just above had to leave it alone.
  parser.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded(file));

  EXPECT_EQ(CallExport(file, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(ReadDefault(classKey), "<missing>");
  // The ProgID lookup and the creation by class id use different keys, so both are tried after
  // unregistering.
  EXPECT_EQ(CLSIDFromProgID(u"OrvHTMLParser.OrvHTMLParserObj", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstance(CLSID_OrvHTMLParserObj, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, parser.OutVoid()),
            REGDB_E_CLASSNOTREG);
}

// The C entry points must be found by name, while two internal C++ functions, given here by their
// mangled names, must stay hidden.
TEST(ComponentFile, ExportsOnlyItsEntryPointsAndResources) {
  void* handle = dlopen(ComponentFile().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  for (const char* name :
       {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer", "OrvModuleResources"})
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  EXPECT_EQ(dlsym(handle, "_Z20RegisterParserServerv"), nullptr);
  EXPECT_EQ(dlsym(handle, "_Z15ComponentModulev"), nullptr);
  char key[256];
  // The dlopen handle serves as the module to read string resources from. A length of 0 or less
  // becomes an empty string, so a failed load shows as a plain mismatch.
  int length = LoadStringA(handle, 103, key, sizeof key);
  EXPECT_EQ(std::string(key, length > 0 ? length : 0), "Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\");
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
  // No object was made through this handle, so nothing stands in the way of unloading.
  EXPECT_EQ(canUnload(), S_OK);
  dlclose(handle);
}

}  // namespace
