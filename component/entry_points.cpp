// The component file's exports: the only symbols that libOrvHTMLParser.so shows to its host
// (with the resource function of component/resources.cpp; see exports.map).
#include "component/class_factory.h"
#include "component/registration.h"

#define ORV_EXPORT extern "C" __attribute__((visibility("default")))

ORV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return GetParserClassObject(clsid, riid, object);
}

ORV_EXPORT HRESULT DllCanUnloadNow() { return ParserCanUnloadNow(); }

ORV_EXPORT HRESULT DllRegisterServer() { return RegisterParserServer(); }

ORV_EXPORT HRESULT DllUnregisterServer() { return UnregisterParserServer(); }
