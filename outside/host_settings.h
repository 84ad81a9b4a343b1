// The host settings as both sides read them: the registry key under HKEY_CURRENT_USER that the
// host writes and the component reads at every run, the settings' names, and how a string
// setting reads as a number.
// The host and the component must agree on both, so they live here and nowhere else.
#pragma once

#include <climits>
#include <string_view>

#include "platform/ascii.h"

inline constexpr char kHostSettingsKey[] = "Software\\Quenmar\\Vetlan\\Vetlan Internet 2.0\\Projects\\";

// The settings' names, as the host writes them and the component reads them.
inline constexpr char kSettingContext[] = "Context";      // "1": the request may be ignored (see PopUpWnd)
inline constexpr char kSettingPopUpWnd[] = "PopUpWnd";    // read when Context is 1: "0" ignores the request
inline constexpr char kSettingBusy[] = "Busy";            // "1" while a whole-page run is under way
inline constexpr char kSettingQuickMode[] = "QuickMode";  // a DWORD: 0 structured mode, else quick mode
// The extensions, switched on by the host (all off when missing).
inline constexpr char kSettingTranslateRules[] = "TranslateRules";            // "1": on
inline constexpr char kSettingKeptSelectors[] = "KeptSelectors";              // "code, pre, .literal"
inline constexpr char kSettingTranslateAttributes[] = "TranslateAttributes";  // "1": on
inline constexpr char kSettingKeepIdentifiers[] = "KeepIdentifiers";          // "1": on
inline constexpr char kSettingGlossary[] = "Glossary";              // the run's terms (outside/glossary_terms.h)
inline constexpr char kSettingSourceLanguage[] = "SourceLanguage";  // "en"
inline constexpr char kSettingTargetLanguage[] = "TargetLanguage";  // "es"
// The user's own choice of kept elements, which only the host reads (it resolves them into
// KeptSelectors).
inline constexpr char kSettingKeptElements[] = "KeptElements";

// A setting's number: its leading decimal number after optional spaces (those of the C locale)
// and a sign, as "01", "1 " and " +1x" are all 1; 0 when no digits lead. A number beyond 32 bits
// is clamped to INT_MIN or INT_MAX, so that no value wraps round to 0 or 1.
constexpr long SettingNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && IsCSpace(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  constexpr long long kBeyond = static_cast<long long>(INT_MAX) + 1;
  long long number = 0;
  for (; i < value.size() && IsAsciiDigit(value[i]); ++i) {
    number = number * 10 + (value[i] - '0');
    if (number > kBeyond) number = kBeyond;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<long>(number);
}
