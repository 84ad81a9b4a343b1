/*
 * Looks each setting up by name and reads it; the three names must stay known to FindSetting,
 * because its result is dereferenced directly.
 */
#include "host/settings_before_run.h"

#include "host/host_settings.h"

namespace host {

SettingsBeforeRun ReadSettingsBeforeRun() {
  std::string error;
  SettingsBeforeRun before;
  before.context = ReadSetting(*FindSetting("Context"), error);
  before.popUp = ReadSetting(*FindSetting("PopUpWnd"), error);
  before.busy = ReadSetting(*FindSetting("Busy"), error);
  return before;
}

}  // namespace host
