/*
 * Describes the host settings in one table and reads or writes a single value per call, opening
 * the registry key afresh each time. Callers look a name up with FindSetting and pass the entry
 * they get to ReadSetting or WriteSetting, which use the table's spelling of the name. A registry
 * status that means failure is turned by ExplainRegistryStatus into a message that names the
 * registry file, mostly with a way to mend it.
 */
#include "host/known_settings.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/registry.h"
#include "platform/registry_key.h"

namespace host {
namespace {

// The settings key, created when missing; null, with `error` set, when it cannot be opened.
RegistryKey OpenSettingsKey(std::string& error) {
  // Reading a setting comes through here too, so on a fresh registry merely asking for a value
  // creates the key.
  RegistryKey key;
  const LSTATUS status = RegCreateKeyA(HKEY_CURRENT_USER, kHostSettingsKey, key.Out());
  if (status != ERROR_SUCCESS) error = "cannot open the host settings: " + ExplainRegistryStatus(status);
  return key;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so pointers into it, such
// as those FindSetting gives, stay valid. The flag in the middle decides how WriteSetting stores a
// value; ReadSetting goes by the type it finds in the registry.
const std::vector<SettingInfo>& KnownSettings() {
  static const std::vector<SettingInfo> settings = {
      {kSettingContext, false, "1: the request may be ignored, depending on PopUpWnd (the component resets it to 0)"},
      {kSettingPopUpWnd, false, "read when Context is 1: 0 makes the component ignore the request"},
      {kSettingBusy, false, "1 while a whole-page run is under way; a new run is refused"},
      {kSettingQuickMode, true, "0: structured mode; any other number: quick mode (orvhtml writes it from --mode)"},
      {kSettingTranslateRules, false,
       "1: elements with translate=\"no\" or class notranslate keep their text (orvhtml writes 1, 0 with "
       "--as-specified)"},
      {kSettingKeptElements, false,
       "your choice of the elements that keep their text when a run names none: selectors separated by commas "
       "(tag, .class, #id, [attr], [attr=value], descendants), or element names separated by blanks; not set: "
       "\"code, kbd, samp, var, pre\" (orvhtml never writes it)"},
      {kSettingKeptSelectors, false,
       "the elements the last run kept, as translate=\"no\" does (orvhtml writes it at every run from "
       "KeptElements, --keep, --keep-only and --translate-code; empty with --as-specified)"},
      {kSettingKeepIdentifiers, false,
       "1: names, options, paths, URLs and e-mail addresses in running text are kept as they are (orvhtml writes 1, "
       "0 with --translate-identifiers or --as-specified)"},
      {kSettingGlossary, false,
       "the file of the run's glossary terms (orvhtml writes it beside the registry file from --glossary; empty "
       "without)"},
      {kSettingTranslateAttributes, false,
       "1: placeholder, aria-label, aria-description, aria-roledescription, label, abbr and meta descriptions are "
       "translated too (orvhtml writes 1, 0 with --as-specified)"},
      {kSettingSourceLanguage, false,
       "the page's language, a BCP 47 tag (orvhtml writes it from --from or the Apertium pair)"},
      {kSettingTargetLanguage, false,
       "the translation's language, a BCP 47 tag: the page's lang and dir say it afterwards (orvhtml: --to or the "
       "Apertium pair)"},
  };
  return settings;
}

const SettingInfo* FindSetting(const std::string& name) {
  for (const SettingInfo& setting : KnownSettings()) {
    if (EqualsIgnoringAsciiCase(setting.name, name)) return &setting;
  }
  return nullptr;
}

namespace {

// Text made up of letters, digits and the listed signs is returned bare. Anything else, such as a
// path with a blank, is put in single quotes, and so is empty text, which would otherwise vanish
// from the command line.
std::string ShellQuoted(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    plain = plain && (IsAsciiAlnum(c) || std::strchr("/._-+,:@%", c));
  }
  if (plain) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// The words go in unquoted, so a caller must pass them ready for a shell; the file's path is the
// part quoted here.
std::string SettingsAdvice(const std::string& words) {
  return "orvhtml settings " + words + " --registry " + ShellQuoted(RegistryFile());
}

// Meant for failures: ERROR_SUCCESS has no case and would come out as a registry error with its
// number, as other statuses not listed do.
std::string ExplainRegistryStatus(LSTATUS status) {
  const std::string file = RegistryFile();
  const std::string fresh =
      "move it away to start afresh (the component is registered again by itself on the next run)";
  switch (status) {
    case ERROR_BADDB:
      return "the registry file " + file +
             " is not a registry of this program, is damaged, or comes from another "
             "version; " +
             fresh + ", or name another with --registry FILE";
    case ERROR_CANTOPEN:
      return "the registry file " + file +
             " cannot be opened or made: check that it is a regular file and that its "
             "folder exists and may be written, or name another with --registry FILE";
    case ERROR_CANTREAD:
      return "the registry file " + file + " cannot be read: check its permissions, or " + fresh;
    case ERROR_CANTWRITE:
      return "the registry file " + file +
             " cannot be written (it, or its folder, is read-only, or the disk is "
             "full); make it writable, or name another with --registry FILE";
    case ERROR_ACCESS_DENIED:
      return "access to the registry file " + file + " was denied: check its permissions";
    case ERROR_OUTOFMEMORY:
      return "out of memory while reading the registry file " + file;
    case ERROR_KEY_DELETED:
      return "another process removed the key while this one used it (registry " + file + "); try again";
    default:
      return "registry error " + std::to_string(status) + " with the file " + file;
  }
}

// Nullopt stands both for a value that is not set and for a failure. A missing value leaves error
// untouched, so a caller that clears error first can tell the two apart.
std::optional<std::string> ReadSetting(const SettingInfo& setting, std::string& error) {
  const RegistryKey key = OpenSettingsKey(error);
  if (!key.Get()) return std::nullopt;
  DWORD type = 0;
  BYTE data[260] = {};
  // Goes in as the room offered, 259 bytes, and comes back as the number of bytes the value takes,
  // which the code below relies on.
  DWORD size = sizeof data - 1;
  LSTATUS status = RegQueryValueExA(key.Get(), setting.name, nullptr, &type, data, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) {
    error = std::string("cannot read the setting ") + setting.name + ": " + ExplainRegistryStatus(status);
    return std::nullopt;
  }
  if (type == REG_DWORD && size == 4) {
    DWORD number = 0;
    // The lowest byte is stored first, so the loop starts from the highest: bytes 2C 01 00 00 give
    // 0, 0, 1 and then 0x12C, returned as "300".
    for (int i = 3; i >= 0; --i) number = (number << 8) | data[i];
    return std::to_string(number);
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  // WriteSetting stores the closing NUL with the text, so "1" comes back as two bytes and is cut
  // to one character here. Text stored without a NUL is kept whole.
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

bool WriteSetting(const SettingInfo& setting, const std::string& value, std::string& error) {
  const RegistryKey key = OpenSettingsKey(error);
  if (!key.Get()) return false;
  LSTATUS status;
  if (setting.isNumber) {
    char* end = nullptr;
    unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // strtoul alone would let wrong input pass: empty text gives 0 with end at the terminator,
    // "12x" gives 12 with end at the x, and a leading minus is negated into a large number instead
    // of refused.
    if (value.empty() || *end != '\0' || value[0] == '-' || number > 0xFFFFFFFFul) {
      error = std::string(setting.name) + " takes a whole number from 0 to 4294967295, not \"" + value + "\"";
      return false;
    }
    DWORD dword = static_cast<DWORD>(number);
    // Written byte by byte, lowest first, so the stored form does not depend on the machine's byte
    // order and matches the loop in ReadSetting: 300 becomes 2C 01 00 00.
    BYTE bytes[4] = {BYTE(dword), BYTE(dword >> 8), BYTE(dword >> 16), BYTE(dword >> 24)};
    status = RegSetValueExA(key.Get(), setting.name, 0, REG_DWORD, bytes, 4);
  } else {
    // The size counts the closing NUL, so an empty value is stored as one byte and remains
    // distinct from a setting that is not set.
    status = RegSetValueExA(key.Get(), setting.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
  }
  if (status != ERROR_SUCCESS) {
    error = std::string("cannot write the setting ") + setting.name + ": " + ExplainRegistryStatus(status);
    return false;
  }
  return true;
}

}  // namespace host
