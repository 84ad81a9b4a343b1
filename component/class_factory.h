// The class object of OrvHTMLParserObj and the component file's unload test, behind the
// exported DllGetClassObject and DllCanUnloadNow (component/entry_points.cpp).
//
// The factory is one static object, made once and kept while the code is loaded. Its AddRef
// and Release count the references held outside; each LockServer(TRUE) lock and each living
// object also keeps the file loaded.
#pragma once

#include "platform/unknown.h"

// S_OK with the factory asked for `riid`; CLASS_E_CLASSNOTAVAILABLE for any other class,
// E_POINTER for a null `object`.
HRESULT GetParserClassObject(REFCLSID clsid, REFIID riid, void** object);
// S_OK when no object, no lock and no outside factory reference exists, else S_FALSE.
HRESULT ParserCanUnloadNow();
