#include "component/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>

namespace {

// Any function of this binary: the loader tells which file holds it.
void ModuleAnchor() {}

std::atomic<LONG> objectCount{0};
std::atomic<LONG> lockCount{0};
std::atomic<LONG> factoryReferences{0};

link_map* AnchorMap(Dl_info& info) {
  link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&ModuleAnchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
    return nullptr;
  return map;
}

bool InMainProgram(link_map* map) {
  void* main = dlopen(nullptr, RTLD_LAZY);
  link_map* mainMap = nullptr;
  if (main) dlinfo(main, RTLD_DI_LINKMAP, &mainMap);
  return map == mainMap;
}

HMODULE FindModule() {
  // Also what keeps the resources in a program that links this code statically.
  if (!ComponentResources()) return nullptr;
  Dl_info info{};
  link_map* map = AnchorMap(info);
  if (!map || InMainProgram(map)) return dlopen(nullptr, RTLD_LAZY);
  // RTLD_NOLOAD only looks the file up; the reference it adds is given back at once, since
  // whoever loaded the file keeps it loaded for as long as this code can run.
  void* self = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (self) dlclose(self);
  return self;
}

std::string AbsolutePath(const char* path) {
  if (!path || !*path) return "";
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return "";
  return resolved;
}

}  // namespace

HMODULE ComponentModule() {
  static HMODULE module = FindModule();
  return module;
}

std::string ComponentFilePath() {
  Dl_info info{};
  link_map* map = AnchorMap(info);
  if (!map) return "";
  if (InMainProgram(map)) return AbsolutePath("/proc/self/exe");
  return AbsolutePath(map->l_name && *map->l_name ? map->l_name : info.dli_fname);
}

void ComponentObjectCreated() { objectCount.fetch_add(1); }
void ComponentObjectDestroyed() { objectCount.fetch_sub(1); }
void ComponentLock(bool lock) {
  if (lock)
    lockCount.fetch_add(1);
  else
    lockCount.fetch_sub(1);
}
void ComponentFactoryReferenced(bool added) {
  if (added)
    factoryReferences.fetch_add(1);
  else
    factoryReferences.fetch_sub(1);
}
bool ComponentCanUnload() { return objectCount.load() == 0 && lockCount.load() == 0 && factoryReferences.load() == 0; }
