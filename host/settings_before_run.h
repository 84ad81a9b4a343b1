// The host settings that decide whether the component takes a whole-page run (Context, PopUpWnd
// and Busy), as they stand just before it: what a refused run is explained by.
#pragma once

#include <optional>
#include <string>

namespace host {

// Each as ReadSetting gives it: nullopt when not set or not readable.
struct SettingsBeforeRun {
  std::optional<std::string> context, popUp, busy;
};

// Reads the three from the registry in use; one that cannot be read counts as not set.
SettingsBeforeRun ReadSettingsBeforeRun();

}  // namespace host
