// The class registration of OrvHTMLParserObj under HKEY_CLASSES_ROOT, behind the exported
// DllRegisterServer and DllUnregisterServer (component/entry_points.cpp).
//
// Registering writes both ProgIDs (with CLSID and CurVer), the class key
// CLSID\{84D2B5F0-...} (first deleted with everything below it) with ProgID,
// VersionIndependentProgID, Programmable, InprocServer32 (the full path of the binary that
// holds this code, ThreadingModel "Apartment") and TypeLib, and registers type library 1 of
// that binary. Unregistering removes the ProgID keys and the class key whole (the CLSID key
// itself stays) and unregisters the type library.
#pragma once

#include "platform/types.h"

// S_OK, or the first failure.
HRESULT RegisterParserServer();
// S_OK.
HRESULT UnregisterParserServer();
