// BSTR: UTF-16 automation strings with a length prefix, and the Bstr holder.
//
// A BSTR points at the first character; the 32-bit byte length stands just before it and a NUL
// follows the last character. A null BSTR and an allocated empty one are different values.
// Whoever receives a BSTR from an allocation or an out-parameter frees it with SysFreeString,
// normally by letting a Bstr hold it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/types.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);                  // null text gives a null BSTR
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // null text: `length` uninitialised units
void SysFreeString(BSTR text);                             // null is accepted
UINT SysStringLen(BSTR text);                              // 0 for null
UINT SysStringByteLen(BSTR text);
// Length up to the first NUL character (0 for null), as the component counts texts.
UINT TextLength(const OLECHAR* text);
// Fills a BSTR out-parameter with a new copy of `text`, which the caller then owns (an empty text
// gives an allocated empty BSTR, not null). E_POINTER for a null `out`; E_OUTOFMEMORY, with
// `*out` null, when the copy cannot be made.
HRESULT GiveBstr(std::u16string_view text, BSTR* out);

// Owns one BSTR; frees it on destruction and on every replacement.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  explicit Bstr(const char* utf8);
  Bstr(const Bstr& other);
  Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  Bstr& operator=(Bstr other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  ~Bstr() { SysFreeString(text_); }

  // Takes ownership of an existing BSTR.
  static Bstr Attach(BSTR text) {
    Bstr holder;
    holder.text_ = text;
    return holder;
  }
  BSTR Detach() { return std::exchange(text_, nullptr); }
  void Reset() { SysFreeString(std::exchange(text_, nullptr)); }
  // For out-parameters: frees what is held and gives the slot to fill.
  BSTR* Out() {
    Reset();
    return &text_;
  }

  BSTR Get() const { return text_; }
  bool IsNull() const { return text_ == nullptr; }
  UINT Length() const { return SysStringLen(text_); }
  std::u16string_view View() const {
    return text_ ? std::u16string_view(text_, SysStringLen(text_)) : std::u16string_view();
  }
  std::u16string Str() const { return std::u16string(View()); }
  std::string Utf8() const;

 private:
  BSTR text_ = nullptr;
};

// UTF-8 and UTF-16 conversion for logs, file names and tests; invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
