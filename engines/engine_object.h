// EngineObject: what every engine object answers alike, so that an engine class writes only its
// translations. The page-setup calls are accepted and do nothing; the places of the interface
// that the component never calls answer E_NOTIMPL.
//
//   class MyEngine final : public EngineObject<MyEngine> { ...TranslateString, TranslateRuns,
//                                                          CreateRunList... };
#pragma once

#include "outside/engine.h"
#include "platform/com_object.h"

namespace engines {

template <class Derived>
class EngineObject : public ComObject<Derived, ITranslationEngine> {
 public:
  HRESULT PageSetupSecond(LONG, LONG) override { return S_OK; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT PageSetupFirst(LONG) override { return S_OK; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT PageSetupThird() override { return S_OK; }
};

}  // namespace engines
