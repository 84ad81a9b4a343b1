// LoadStringA / LoadStringW: the string table that a module exports through module_resources.h.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bstr.h"
#include "platform/user.h"

namespace {

// The text of string `id` of the module, or null. The text is static data of the module.
const char16_t* FindString(HINSTANCE instance, UINT id) {
  void* module = instance;
  if (!module) module = dlopen(nullptr, RTLD_LAZY);
  if (!module) return nullptr;
  const char16_t* text = nullptr;
  if (void* symbol = dlsym(module, kModuleResourcesSymbol)) {
    const ModuleResources* resources = reinterpret_cast<ModuleResourcesFunction>(symbol)();
    if (resources && resources->strings) {
      for (size_t i = 0; i < resources->stringCount; ++i) {
        if (resources->strings[i].id == id) {
          text = resources->strings[i].text;
          break;
        }
      }
    }
  }
  if (!instance) dlclose(module);
  return text;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  const char16_t* text = FindString(instance, id);
  if (!text) {
    buffer[0] = '\0';
    return 0;
  }
  const std::string utf8 = Utf16ToUtf8(text);
  size_t length = std::min(utf8.size(), static_cast<size_t>(bufferSize - 1));
  // Never leave half of a character at the end.
  if (length < utf8.size()) {
    while (length > 0 && IsUtf8Continuation(utf8[length])) --length;
  }
  std::memcpy(buffer, utf8.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

int LoadStringW(HINSTANCE instance, UINT id, char16_t* buffer, int bufferSize) {
  if (!buffer || bufferSize < 0) return 0;
  const char16_t* text = FindString(instance, id);
  if (bufferSize == 0) {
    // The read-only form: a pointer to the text itself.
    std::memcpy(buffer, &text, sizeof text);
    return text ? static_cast<int>(std::char_traits<char16_t>::length(text)) : 0;
  }
  if (!text) {
    buffer[0] = u'\0';
    return 0;
  }
  const size_t textLength = std::char_traits<char16_t>::length(text);
  size_t length = std::min(textLength, static_cast<size_t>(bufferSize - 1));
  if (length < textLength && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  std::memcpy(buffer, text, length * sizeof(char16_t));
  buffer[length] = u'\0';
  return static_cast<int>(length);
}
