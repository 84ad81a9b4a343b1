// Window classes and windows: creation, destruction, window data and direct sends.
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/windows_table.h"

namespace orv::user {
namespace {

// The class's procedure is only a starting value: each window gets its own copy at creation.
// `windowCount` must match the live windows of the class, since UnregisterClassA refuses while it
// is above zero.
struct ClassRecord {
  ATOM atom = 0;
  std::string name;
  WNDPROC procedure = nullptr;
  int windowCount = 0;
};

// Keyed by the class name in ASCII lower case: class names compare without regard to ASCII case.
std::map<std::string, ClassRecord>& Classes() {
  // Allocated once and never deleted, so the map stays usable while static objects are destroyed
  // at process exit.
  static auto* classes = new std::map<std::string, ClassRecord>();
  return *classes;
}

std::unordered_map<uintptr_t, WindowRecord>& Windows() {
  static auto* windows = new std::unordered_map<uintptr_t, WindowRecord>();
  return *windows;
}

// A class name or an atom given with MAKEINTATOM; null when the class is not registered.
ClassRecord* FindClassLocked(const char* name) {
  if (!name) return nullptr;
  const auto value = reinterpret_cast<uintptr_t>(name);
  // Values below 0x10000 are atoms carried in a pointer, so they are compared as numbers and must
  // not be dereferenced as text.
  if (value < 0x10000) {
    for (auto& [key, record] : Classes()) {
      if (record.atom == value) return &record;
    }
    return nullptr;
  }
  auto found = Classes().find(AsciiLowered(name));
  return found == Classes().end() ? nullptr : &found->second;
}

// Needs UserMutex() held, and does nothing for an unknown window. The record is erased last
// because its class name and owner thread are needed to lower the count and to find the queue.
void ForgetWindowLocked(HWND window) {
  auto found = Windows().find(reinterpret_cast<uintptr_t>(window));
  if (found == Windows().end()) return;
  auto owner = Classes().find(found->second.className);
  if (owner != Classes().end()) --owner->second.windowCount;
  DropWindowMessagesLocked(found->second.ownerThread, window);
  Windows().erase(found);
}

// The procedure to call for `window` from the calling thread, or null.
WNDPROC ProcedureForCaller(HWND window) {
  // The lock ends with this function and only the procedure pointer leaves it, so the caller can
  // run the procedure unlocked.
  std::lock_guard lock(UserMutex());
  const WindowRecord* record = FindWindowLocked(window);
  if (!record || record->ownerThread != GetCurrentThreadId()) return nullptr;
  return record->procedure;
}

}  // namespace

// The mutex is not recursive: code that holds it must use the functions ending in Locked, since a
// call to IsWindow or DestroyWindow would lock it again.
std::mutex& UserMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

WindowRecord* FindWindowLocked(HWND window) {
  auto found = Windows().find(reinterpret_cast<uintptr_t>(window));
  return found == Windows().end() ? nullptr : &found->second;
}

void ForgetThreadWindowsLocked(DWORD thread) {
  // Handles are collected first because ForgetWindowLocked erases from the map, which would
  // invalidate the iterator of a loop still walking it.
  std::vector<HWND> owned;
  for (const auto& [handle, record] : Windows()) {
    if (record.ownerThread == thread) owned.push_back(reinterpret_cast<HWND>(handle));
  }
  for (HWND window : owned) ForgetWindowLocked(window);
}

}  // namespace orv::user

using namespace orv::user;

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
      reinterpret_cast<uintptr_t>(windowClass->lpszClassName) < 0x10000 || !*windowClass->lpszClassName) {
    return 0;
  }
  // Guarded by the lock below. Atoms run from 0xC000 to 0xFFFE and are not reused after a class is
  // unregistered; stopping at 0xFFFF keeps the counter from wrapping to 0, the failure value.
  static ATOM nextAtom = 0xC000;
  std::lock_guard lock(UserMutex());
  const std::string key = AsciiLowered(windowClass->lpszClassName);
  if (Classes().count(key) || nextAtom == 0xFFFF) return 0;
  ClassRecord record;
  record.atom = nextAtom++;
  record.name = windowClass->lpszClassName;
  record.procedure = windowClass->lpfnWndProc;
  Classes().emplace(key, record);
  return record.atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE /*instance*/) {
  std::lock_guard lock(UserMutex());
  ClassRecord* record = FindClassLocked(className);
  if (!record || record->windowCount > 0) return FALSE;
  // Erases by the stored name because `className` may be an atom, which is no key of the map.
  Classes().erase(AsciiLowered(record->name));
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  static uintptr_t nextHandle = 0x10000;
  HWND window = nullptr;
  WNDPROC procedure = nullptr;
  {
    std::lock_guard lock(UserMutex());
    ClassRecord* record = FindClassLocked(className);
    if (!record) return nullptr;
    if (parent && parent != HWND_MESSAGE && !FindWindowLocked(parent)) return nullptr;
    OwnQueueLocked();  // the window's messages need somewhere to wait
    // Handles only grow, the first being 0x10004, so a stale handle does not come to name a newer
    // window.
    nextHandle += 4;
    window = reinterpret_cast<HWND>(nextHandle);
    WindowRecord windowRecord;
    windowRecord.className = AsciiLowered(record->name);
    windowRecord.procedure = record->procedure;
    windowRecord.ownerThread = GetCurrentThreadId();
    // The window is registered before its first message, so its procedure can already call
    // SetWindowLongPtrA on it during WM_NCCREATE.
    Windows().emplace(nextHandle, windowRecord);
    ++record->windowCount;
    procedure = record->procedure;
  }
  // Follows the field order of CREATESTRUCTA, with height before width and y before x. It lives on
  // this stack frame, so a procedure must not keep the pointer.
  CREATESTRUCTA create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  // Runs unlocked, so the procedure may call back into this layer. It may even destroy the window
  // during WM_NCCREATE; the IsWindow test then skips WM_CREATE.
  if (!procedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      (IsWindow(window) && procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)) {
    DestroyWindow(window);
    return nullptr;
  }
  // A WM_CREATE handler can destroy the window and still answer 0, so success is checked once
  // more.
  return IsWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard lock(UserMutex());
    WindowRecord* record = FindWindowLocked(window);
    if (!record || record->ownerThread != GetCurrentThreadId()) return FALSE;
    if (record->destroying) return TRUE;  // called again from its own WM_DESTROY
    // Set before unlocking, so a nested call from either destroy message returns at once instead
    // of sending the messages again.
    record->destroying = true;
    procedure = record->procedure;
  }
  procedure(window, WM_DESTROY, 0, 0);
  {
    std::lock_guard lock(UserMutex());
    // The WM_DESTROY handler may have replaced the procedure, so it is read again. If the record
    // is gone, the earlier copy serves.
    if (WindowRecord* record = FindWindowLocked(window)) procedure = record->procedure;
  }
  procedure(window, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(UserMutex());
  // The record outlives WM_NCDESTROY so that the handler can still read its user data. Messages
  // posted to the window during both calls are dropped here too.
  ForgetWindowLocked(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  std::lock_guard lock(UserMutex());
  return FindWindowLocked(window) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  switch (message) {
    case WM_NCCREATE:
      // Creation needs a nonzero answer here; the 0 given for WM_CREATE by the default case also
      // lets it continue.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  std::lock_guard lock(UserMutex());
  WindowRecord* record = FindWindowLocked(window);
  if (!record) return 0;
  if (index == GWLP_USERDATA) return std::exchange(record->userData, value);
  // A zero procedure is ignored, so a window keeps one that can be called. The change affects this
  // window alone, not its class or later windows.
  if (index == GWLP_WNDPROC && value) {
    return reinterpret_cast<LONG_PTR>(std::exchange(record->procedure, reinterpret_cast<WNDPROC>(value)));
  }
  return 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  std::lock_guard lock(UserMutex());
  const WindowRecord* record = FindWindowLocked(window);
  if (!record) return 0;
  if (index == GWLP_USERDATA) return record->userData;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(record->procedure);
  return 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lookup's lock is already released when the procedure runs, so a handler may send further
  // messages from within this call.
  WNDPROC procedure = ProcedureForCaller(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}
