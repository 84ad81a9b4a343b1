/*
 * Hands out one static factory for a single class id and passes its creation calls on to
 * CreateParserObject. A request must first pass the class id test, then the factory's own
 * QueryInterface, which takes the reference that the caller owns. References and server locks go
 * to the module's counts, which the unload test reads back.
 */
#include "component/class_factory.h"

#include "component/module.h"
#include "component/parser_object.h"
#include "outside/component.h"

namespace {

class ParserClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The factory is static: its count only says whether somebody outside still holds it.
  ULONG AddRef() override {
    ComponentFactoryReferenced(true);
    // A fixed value, as the object keeps no count of its own; Release likewise answers 1 and
    // deletes nothing.
    return 2;
  }
  ULONG Release() override {
    ComponentFactoryReferenced(false);
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    return CreateParserObject(outer, riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    ComponentLock(lock != FALSE);
    return S_OK;
  }
};

ParserClassFactory& Factory() {
  static ParserClassFactory factory;
  return factory;
}

}  // namespace

HRESULT GetParserClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_OrvHTMLParserObj) return CLASS_E_CLASSNOTAVAILABLE;
  return Factory().QueryInterface(riid, object);
}

HRESULT ParserCanUnloadNow() { return ComponentCanUnload() ? S_OK : S_FALSE; }
