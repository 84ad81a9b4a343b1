// ASCII character tests and case folding, one rule for every layer: markup names, registry key
// and class names, settings and file extensions compare and fold only the 26 ASCII letters,
// whatever the process's locale, and leave every other character as it is.
//
// The tests take any character type: char (a byte above 0x7F is never a letter, signed or not),
// char16_t, char32_t, or int with a negative end-of-input mark. The string forms copy; none keeps
// a reference to what it is given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <class C>
constexpr bool IsAsciiUpper(C c) {
  return c >= C('A') && c <= C('Z');
}
template <class C>
constexpr bool IsAsciiLower(C c) {
  return c >= C('a') && c <= C('z');
}
template <class C>
constexpr bool IsAsciiAlpha(C c) {
  return IsAsciiUpper(c) || IsAsciiLower(c);
}
template <class C>
constexpr bool IsAsciiDigit(C c) {
  return c >= C('0') && c <= C('9');
}
template <class C>
constexpr bool IsAsciiAlnum(C c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
template <class C>
constexpr bool IsAsciiHexDigit(C c) {
  return IsAsciiDigit(c) || (c >= C('a') && c <= C('f')) || (c >= C('A') && c <= C('F'));
}
// The digit's value (0 to 15), or -1 for a character that is not a hexadecimal digit.
template <class C>
constexpr int AsciiHexValue(C c) {
  if (IsAsciiDigit(c)) return int(c - C('0'));
  if (c >= C('a') && c <= C('f')) return int(c - C('a')) + 10;
  if (c >= C('A') && c <= C('F')) return int(c - C('A')) + 10;
  return -1;
}
// The web's whitespace: tab, line feed, form feed, carriage return and space.
template <class C>
constexpr bool IsAsciiWhitespace(C c) {
  return c == C(' ') || c == C('\t') || c == C('\n') || c == C('\f') || c == C('\r');
}
// The C library's space in its "C" locale: the web's whitespace and the vertical tab. What
// strtol and friends skip.
template <class C>
constexpr bool IsCSpace(C c) {
  return IsAsciiWhitespace(c) || c == C('\v');
}

template <class C>
constexpr C AsciiLower(C c) {
  return IsAsciiUpper(c) ? C(c - C('A') + C('a')) : c;
}
template <class C>
constexpr C AsciiUpper(C c) {
  return IsAsciiLower(c) ? C(c - C('a') + C('A')) : c;
}

inline std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}
inline std::u16string AsciiLowered(std::u16string_view text) {
  std::u16string lowered(text);
  for (char16_t& c : lowered) c = AsciiLower(c);
  return lowered;
}

namespace ascii_detail {

// Bytes compare by their unsigned value, so that a byte never matches a negative number.
constexpr char32_t Unit(char c) { return static_cast<unsigned char>(c); }
constexpr char32_t Unit(char16_t c) { return c; }

template <class A, class B>
constexpr bool EqualFolded(std::basic_string_view<A> a, std::basic_string_view<B> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(Unit(a[i])) != AsciiLower(Unit(b[i]))) return false;
  }
  return true;
}

}  // namespace ascii_detail

// Equal once the ASCII letters of both sides are folded; other characters must match exactly.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return ascii_detail::EqualFolded(a, b);
}
constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return ascii_detail::EqualFolded(a, b);
}
// A UTF-16 text against an ASCII word (bytes past ASCII never match a letter).
constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::string_view b) {
  return ascii_detail::EqualFolded(a, b);
}

// `text` begins with `prefix`, by the same folding.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}
constexpr bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}
constexpr bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}
