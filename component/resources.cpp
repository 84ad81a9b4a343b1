// The component file's resources: its string table and its type library.
#include "component/module.h"
#include "component/type_library.h"
#include "platform/module_resources.h"

namespace {

// The registry path of the host settings, under HKEY_CURRENT_USER.
constexpr StringResource kStrings[] = {
    {103, u"Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\"},
};

const TypeLibraryDescription* const kTypeLibraries[] = {&kOrvHTMLParserTypeLibrary};

constexpr ModuleResources kResources = {
    1, kStrings, sizeof kStrings / sizeof kStrings[0], kTypeLibraries, sizeof kTypeLibraries / sizeof kTypeLibraries[0],
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ModuleResources* OrvModuleResources() { return &kResources; }

const ModuleResources* ComponentResources() { return OrvModuleResources(); }
