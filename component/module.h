// The binary that holds the component's code, and the counts that keep it loaded.
//
// ComponentModule() is the handle of that binary as dlopen gives it: the component file when
// a host loaded it with dlopen, or the main program (dlopen(nullptr)) in a test executable that
// links orvcomponent_core statically (such executables set ENABLE_EXPORTS so that dlsym finds
// the resource function there). The handle is the loader's own; nobody closes it.
// ComponentFilePath() is the binary's absolute path ("" when it cannot be found).
#pragma once

#include <string>

#include "platform/module_resources.h"
#include "platform/types.h"

HMODULE ComponentModule();
std::string ComponentFilePath();
// The resources that the binary exports (component/resources.cpp). Code that uses
// ComponentModule links them in with it, so that a test program's dlsym finds them too.
const ModuleResources* ComponentResources();

// Living objects and LockServer locks; DllCanUnloadNow answers S_OK only when both are 0 and
// no outside reference to the class factory is held.
void ComponentObjectCreated();
void ComponentObjectDestroyed();
void ComponentLock(bool lock);
bool ComponentCanUnload();
// References to the class factory held outside the file (changed by its AddRef and Release).
void ComponentFactoryReferenced(bool added);
