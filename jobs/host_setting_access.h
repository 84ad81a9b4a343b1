// The host's settings: string values of one registry key under HKEY_CURRENT_USER, which the
// host writes and the whole-page run reads (and partly writes) at every run.
#pragma once

#include <string>

#include "outside/host_settings.h"
#include "platform/module_resources.h"

// The settings key. The reader and the writer load it from string 103 of the component file's
// string table (`componentFile`: the loader's handle, borrowed; nobody closes it), and fall back
// to the fixed kHostSettingsKey when it holds no such string; the QuickMode read uses the fixed
// key. SettingNumber reads a setting's number.
inline constexpr unsigned kHostSettingsKeyString = 103;

// The string value `name` of the settings key, up to its first NUL; "0" when the key or the
// value cannot be read (or the value is longer than 256 bytes). Creates the key when missing.
std::string ReadHostSetting(HMODULE componentFile, const char* name);
// Stores `value` as REG_SZ `name`. A key that cannot be opened drops the write silently; a
// write that fails shows a message box, and the caller carries on either way.
void WriteHostSetting(HMODULE componentFile, const char* name, const char* value);