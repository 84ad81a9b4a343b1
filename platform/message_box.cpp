// Message boxes: handed to the handler that the host installs.
#include <cstdio>
#include <mutex>

#include "platform/bstr.h"
#include "platform/user.h"

namespace {

int WriteToStandardError(HWND /*owner*/, std::u16string_view text, std::u16string_view caption, UINT /*type*/) {
  std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
  std::fflush(stderr);
  return IDOK;
}

std::mutex& HandlerMutex() {
  // Allocated once and never freed, as is the handler below, so a box shown while static objects
  // are destroyed at exit still finds both.
  static auto* mutex = new std::mutex();
  return *mutex;
}

MessageBoxHandler& Handler() {
  static auto* handler = new MessageBoxHandler(WriteToStandardError);
  return *handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  // An empty handler selects the standard-error writer, so MessageBoxW never has an empty one to
  // call. The previous handler is returned, which lets a caller restore it later.
  if (!handler) handler = WriteToStandardError;
  std::lock_guard lock(HandlerMutex());
  return std::exchange(Handler(), std::move(handler));
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // Works on a copy, so replacing the handler meanwhile cannot destroy the one being called.
    handler = Handler();
  }
  // The handler runs unlocked: it may show another box or replace itself.
  return handler(owner, text ? std::u16string_view(text) : std::u16string_view(),
                 caption ? std::u16string_view(caption) : std::u16string_view(), type);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const std::u16string wideText = Utf8ToUtf16(text ? text : "");
  const std::u16string wideCaption = Utf8ToUtf16(caption ? caption : "");
  return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}
