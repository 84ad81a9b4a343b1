// What a component file carries besides its code: its string table and its type libraries.
//
// A component file exports one C function, named by kModuleResourcesSymbol, that gives a
// pointer to a static ModuleResources. LoadStringA reads the strings; the type-library loader
// finds type library number k (counted from 1) at typeLibraries[k - 1]. Everything it points at
// is static data of the file, valid while the file is loaded.
#pragma once

#include <cstddef>

#include "platform/types.h"

struct TypeLibraryDescription;  // platform/typelib_description.h

struct StringResource {
  UINT id;
  const char16_t* text;
};

struct ModuleResources {
  UINT version;  // 1
  const StringResource* strings;
  size_t stringCount;
  const TypeLibraryDescription* const* typeLibraries;
  size_t typeLibraryCount;
};

inline constexpr const char kModuleResourcesSymbol[] = "OrvModuleResources";
using ModuleResourcesFunction = const ModuleResources* (*)();

// A module handle is what dlopen gave for the file (null: the main program).
using HMODULE = void*;
using HINSTANCE = void*;
