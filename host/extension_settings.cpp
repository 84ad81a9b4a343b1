/*
 * Turns command line options into a choice of extensions, and that choice into registry settings
 * or back into options for a worker. The languages come from the engine's pair first and from
 * explicit options second, and an explicit tag is checked for its syntax. Storing compares each
 * setting with what the registry holds and writes only the differences.
 */
#include "host/extension_settings.h"

#include <algorithm>
#include <optional>

#include "engines/engine_choice.h"
#include "host/host_settings.h"
#include "platform/ascii.h"

namespace host {
namespace {

// True for an empty part as well, since all_of holds for an empty range; IsLanguageTag therefore
// tests for emptiness first.
bool IsAlpha(std::string_view part) { return std::all_of(part.begin(), part.end(), IsAsciiAlpha<char>); }

bool IsAlnum(std::string_view part) { return std::all_of(part.begin(), part.end(), IsAsciiAlnum<char>); }

// Written only when it changes (a missing value reads as off), so that a registry that may not
// be written but already holds the settings serves the run.
bool Write(const char* name, const std::string& value, std::string& error) {
  const SettingInfo* setting = FindSetting(name);
  if (!setting) return false;
  std::string readError;
  const std::optional<std::string> stored = ReadSetting(*setting, readError);
  // With "1" stored and "1" wanted nothing is written; with "1" stored and "0" wanted the write
  // goes ahead.
  if (stored ? *stored == value : (value.empty() || value == "0")) return true;
  return WriteSetting(*setting, value, error);
}

}  // namespace

bool IsLanguageTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 64) return false;
  size_t index = 0;
  // The bound is <= so that a trailing hyphen is seen: for "en-" the second round starts at 3, the
  // tag's size, finds an empty part and refuses it.
  for (size_t begin = 0; begin <= tag.size(); ++index) {
    size_t end = tag.find('-', begin);
    if (end == std::string_view::npos) end = tag.size();
    const std::string_view part = tag.substr(begin, end - begin);
    if (part.empty() || part.size() > 8 || !IsAlnum(part)) return false;
    // The first subtag is the language: two or three letters (or five to eight, registered).
    if (index == 0 && (!IsAlpha(part) || part.size() == 4 || part.size() == 1)) return false;
    begin = end + 1;
    if (end == tag.size()) break;
  }
  return true;
}

bool ReadExtensionChoice(const ParsedArguments& parsed, const std::string& engineChoice, ExtensionChoice& choice,
                         std::string& problem) {
  choice = ExtensionChoice();
  choice.asSpecified = parsed.Has("as-specified");
  choice.translateCode = parsed.Has("translate-code");
  // The pair must be read before the options below, which then replace either language on its own:
  // --to alone keeps the pair's source. The 9 is the length of "apertium:".
  if (engineChoice.starts_with("apertium:")) {
    auto [from, to] = engines::ApertiumPairLanguages(std::string_view(engineChoice).substr(9));
    choice.sourceLanguage = from;
    choice.targetLanguage = to;
  }
  for (auto [option, tag] : {std::pair{"from", &choice.sourceLanguage}, std::pair{"to", &choice.targetLanguage}}) {
    if (!parsed.Has(option)) continue;
    *tag = parsed.Value(option);
    if (!IsLanguageTag(*tag)) {
      problem = std::string("--") + option + " takes a BCP 47 language tag (en, pt-BR, zh-Hant), not \"" + *tag + "\"";
      return false;
    }
  }
  return true;
}

// Empty languages are left out because ReadExtensionChoice refuses an empty tag. Languages taken
// from a pair are passed on as explicit options.
void AppendExtensionArguments(const ExtensionChoice& choice, std::vector<std::string>& arguments) {
  if (!choice.sourceLanguage.empty()) arguments.push_back("--from=" + choice.sourceLanguage);
  if (!choice.targetLanguage.empty()) arguments.push_back("--to=" + choice.targetLanguage);
  if (choice.translateCode) arguments.push_back("--translate-code");
  if (choice.asSpecified) arguments.push_back("--as-specified");
}

// With asSpecified all five settings are turned off or emptied, whatever else was chosen;
// translateCode alone empties only KeptElements. The chain stops at the first failure, and
// settings written before it stay written.
bool WriteExtensionSettings(const ExtensionChoice& choice, std::string& error) {
  const bool on = !choice.asSpecified;
  return Write("TranslateRules", on ? "1" : "0", error) &&
         Write("KeptElements", on && !choice.translateCode ? kCodeElements : "", error) &&
         Write("TranslateAttributes", on ? "1" : "0", error) &&
         Write("SourceLanguage", on ? choice.sourceLanguage : "", error) &&
         Write("TargetLanguage", on ? choice.targetLanguage : "", error);
}

}  // namespace host
