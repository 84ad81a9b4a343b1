// The user-interface stand-ins: windows with window procedures, one message queue per thread,
// the cursor, message boxes and a component file's string table.
//
// Windows are not drawn; they exist to receive messages. A window belongs to the thread that
// created it, and messages posted to it (from any thread) wait in that thread's queue. A queue
// is created on the first call that needs it. Window classes are process-wide.
#pragma once

#include <functional>
#include <string_view>

#include "platform/module_resources.h"
#include "platform/types.h"

struct OrvWindow;  // opaque
using HWND = OrvWindow*;
struct OrvMenu;
using HMENU = OrvMenu*;
struct OrvCursor;
using HCURSOR = OrvCursor*;
struct OrvIcon;
using HICON = OrvIcon*;
struct OrvBrush;
using HBRUSH = OrvBrush*;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using LONG_PTR = intptr_t;

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTA {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

// Parent value for message-only windows.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_WNDPROC = -4;

inline const char* MAKEINTATOM(ATOM atom) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(atom)); }

// Registers a class by name (case-insensitive) and gives its atom, which may stand for the name
// (MAKEINTATOM) in the calls below. 0 when the name is taken or the procedure or name is missing.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Fails (FALSE) while windows of the class exist or when the class is unknown.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// Creates a window of a registered class for the calling thread; sends it WM_NCCREATE and then
// WM_CREATE, each with lParam pointing at a CREATESTRUCTA whose lpCreateParams is `param`.
// Null when the class or the parent is unknown, WM_NCCREATE answers FALSE or WM_CREATE -1.
// `parent` may be null or HWND_MESSAGE. Style, position, size and menu are kept nowhere.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY and WM_NCDESTROY, then forgets the window; messages still queued for it
// are dropped. FALSE for an unknown window or one of another thread. The windows of a thread
// that ends are forgotten without messages.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// GWLP_USERDATA and GWLP_WNDPROC. Set gives the previous value; 0 for an unknown window.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);

DWORD GetCurrentThreadId();

// Queues a message for the window's thread; callable from any thread (also one that watches
// signals with sigwait, though not from inside a signal handler). A null window posts to the
// calling thread itself. FALSE for an unknown window or one whose thread has ended.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message with no window for a thread; FALSE when that thread has no queue yet.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Makes a WM_QUIT with wParam = exitCode retrievable once the posted messages before it
// (and those posted later, since a quit waits for an empty queue) have been taken.
void PostQuitMessage(int exitCode);
// Looks for a message of the calling thread. `filter` null: any window of the thread and the
// thread's own messages; (HWND)-1: only messages for no window; otherwise that window only.
// `min` and `max` both 0: any message; otherwise the range [min, max]. Posted messages come
// first, in order; the quit of PostQuitMessage comes when no matching posted message waits,
// whatever the filters. TRUE and the message in `msg` when one is found; PM_REMOVE takes it.
BOOL PeekMessageA(MSG* msg, HWND filter, UINT min, UINT max, UINT removeFlags);
// As PeekMessageA with PM_REMOVE, but waits for a message. 0 for WM_QUIT, -1 for a bad
// argument, nonzero otherwise.
BOOL GetMessageA(MSG* msg, HWND filter, UINT min, UINT max);
// There is no keyboard layer: does nothing and answers FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of msg->hwnd and gives its result; 0 for messages for no window
// and for windows that are gone or belong to another thread.
LRESULT DispatchMessageA(const MSG* msg);
// Calls the window procedure directly. Only for windows of the calling thread: 0 for an
// unknown window or one of another thread (sending across threads is not supported).
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Cursors. There is one current cursor per process (initially null).
inline const char* MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const char* const IDC_APPSTARTING = MAKEINTRESOURCEA(32650);
// `instance` null and a system cursor id: a stable handle, distinct per id. Null otherwise.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HCURSOR GetCursor();
// Makes `cursor` (may be null) current and gives the previous one.
HCURSOR SetCursor(HCURSOR cursor);

// Message boxes go to a handler; the default one writes caption and text to standard error
// and answers IDOK. Owner may be null.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
using MessageBoxHandler =
    std::function<int(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)>;
// Installs `handler` (empty: the default) and gives the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// `text` and `caption` are UTF-8 (null: empty; invalid bytes become U+FFFD).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);

// Copies string `id` of the module's string table (`instance` from dlopen; null: the main
// program) into `buffer` as UTF-8 and gives the number of bytes copied, without the NUL. A
// string that does not fit is cut at a character boundary to bufferSize - 1 bytes and ended
// with NUL. 0 (and an empty buffer) when the string or the table is missing.
int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int bufferSize);
// The same in UTF-16 units (a surrogate pair is never cut in two). bufferSize 0 stores a read-only pointer to the text
// in
// *(const char16_t**)buffer and gives its length.
int LoadStringW(HINSTANCE instance, UINT id, char16_t* buffer, int bufferSize);
