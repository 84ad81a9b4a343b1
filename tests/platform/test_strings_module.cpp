// A module with nothing but a string table, for the LoadStringA tests.
#include "platform/module_resources.h"

namespace {

const StringResource kStrings[] = {
    {103, u"Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\"},
    {104, u"Ошибка"},
    {105, u"a\U0001F600b"},
};

const ModuleResources kResources = {1, kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ModuleResources* OrvModuleResources() { return &kResources; }
