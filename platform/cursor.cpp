// The process's current cursor and the system cursors of LoadCursorA.
#include <array>
#include <atomic>

#include "platform/user.h"

struct OrvCursor {
  uintptr_t id;
};

namespace {

// Fixed objects, so that a system cursor's handle is the same for the whole process.
std::array<OrvCursor, 16> systemCursors{{{32512},
                                         {32513},
                                         {32514},
                                         {32515},
                                         {32516},
                                         {32640},
                                         {32641},
                                         {32642},
                                         {32643},
                                         {32644},
                                         {32645},
                                         {32646},
                                         {32648},
                                         {32649},
                                         {32650},
                                         {32651}}};

std::atomic<HCURSOR> currentCursor{nullptr};

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  // Modules carry no cursors; only the system's can be loaded.
  if (instance) return nullptr;
  const auto id = reinterpret_cast<uintptr_t>(name);
  for (OrvCursor& cursor : systemCursors) {
    if (cursor.id == id) return &cursor;
  }
  return nullptr;
}

HCURSOR GetCursor() { return currentCursor.load(); }

HCURSOR SetCursor(HCURSOR cursor) { return currentCursor.exchange(cursor); }
