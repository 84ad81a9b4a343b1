// The host settings that the component reads (Context, PopUpWnd, Busy, QuickMode, and the
// values that switch on its extensions), as the host reads and writes them in the registry of
// the current user: under kHostSettingsKey, a string setting's number read by SettingNumber, as
// the component reads them (outside/host_settings.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "outside/host_settings.h"
#include "platform/registry.h"
#include "platform/types.h"

namespace host {

struct SettingInfo {
  const char* name;
  bool isNumber;  // QuickMode is a REG_DWORD; the others are strings
  const char* meaning;
};
const std::vector<SettingInfo>& KnownSettings();
const SettingInfo* FindSetting(const std::string& name);  // case-insensitive; null when unknown

// The stored value as text ("1", "0", a DWORD in decimal); nullopt when it is not set.
std::optional<std::string> ReadSetting(const SettingInfo& setting, std::string& error);
// Stores `value`: strings as REG_SZ, QuickMode as a REG_DWORD (decimal digits only).
bool WriteSetting(const SettingInfo& setting, const std::string& value, std::string& error);

// "orvhtml settings WORDS --registry FILE" for the registry in use, quoted for a shell, so that
// advice followed literally acts on the same file.
std::string SettingsAdvice(const std::string& words);
// What a registry status means for the registry file in use, and how to mend it.
std::string ExplainRegistryStatus(LSTATUS status);

}  // namespace host
