/*
 * Works out from the command line, the engine's name and the stored settings what the component is
 * to keep and how the languages are labelled, then stores the outcome as host settings.
 * ReadExtensionChoice settles the languages before the glossary, whose terms are picked by them,
 * and the kept selectors last. WriteExtensionSettings takes the finished choice and passes each
 * value through one helper that skips what is already stored. A refused choice may be half filled,
 * so only one that was read successfully is fit to be written.
 */
#include "host/extension_settings.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <tuple>

#include "engines/engine_choice.h"
#include "host/glossary_file.h"
#include "host/known_settings.h"
#include "outside/kept_selectors.h"
#include "platform/ascii.h"
#include "platform/registry.h"

namespace host {
namespace {

// True for an empty part as well, so IsLanguageTag tests for emptiness before it asks.
bool IsAlpha(std::string_view part) { return std::all_of(part.begin(), part.end(), IsAsciiAlpha<char>); }

bool IsAlnum(std::string_view part) { return std::all_of(part.begin(), part.end(), IsAsciiAlnum<char>); }

// Written only when it changes (a missing value reads as off), so that a registry that may not
// be written but already holds the settings serves the run.
bool Write(const char* name, const std::string& value, std::string& error) {
  const SettingInfo* setting = FindSetting(name);
  if (!setting) return false;
  std::string readError;
  const std::optional<std::string> stored = ReadSetting(*setting, readError);
  // With nothing stored, an empty value or "0" counts as already there, while "1" or a language is
  // written.
  if (stored ? *stored == value : (value.empty() || value == "0")) return true;
  return WriteSetting(*setting, value, error);
}

// Each selector of a comma-separated list once, in the order first given.
void AddSelectors(std::string_view list, std::vector<std::string>& selectors) {
  // Empty and blank items are dropped, so "code, , pre," gives code and pre. The comparison heeds
  // case: "PRE" after "pre" is added as a second selector.
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t comma = list.find(',', begin);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(begin, comma - begin);
    while (!item.empty() && IsAsciiWhitespace(item.front())) item.remove_prefix(1);
    while (!item.empty() && IsAsciiWhitespace(item.back())) item.remove_suffix(1);
    if (!item.empty() && std::find(selectors.begin(), selectors.end(), item) == selectors.end()) {
      selectors.emplace_back(item);
    }
    begin = comma + 1;
  }
}

bool CheckSelectors(const std::string& list, const std::string& where, std::string& problem) {
  std::vector<KeptSelector> parsed;
  if (ParseKeptSelectors(list, parsed, problem)) return true;
  problem = where + ": " + problem;
  return false;
}

// The stored KeptElements, the user's own choice: a list without commas is the older form of
// element names separated by blanks.
std::string StoredKeptElements() {
  std::string error;
  const SettingInfo* setting = FindSetting(kSettingKeptElements);
  std::optional<std::string> stored = setting ? ReadSetting(*setting, error) : std::nullopt;
  if (!stored) return {};
  std::string value = *stored;
  // "code pre;kbd" becomes "code,pre,kbd". A single comma anywhere leaves the whole value as it
  // is, blanks inside an item included.
  if (value.find(',') == std::string::npos) {
    for (char& c : value) {
      if (c == ' ' || c == '\t' || c == ';') c = ',';
    }
  }
  return value;
}

// Settings values are read back in 256 bytes, their end included.
constexpr size_t kLongestSetting = 255;

// Builds the list in three steps: a base, then what each --keep adds, then what --translate-code
// takes out. Each list is checked before it is added, so that the message can name the option or
// setting it came from.
bool ResolveKeptSelectors(const ParsedArguments& parsed, ExtensionChoice& choice, std::string& problem) {
  std::vector<std::string> selectors;
  if (parsed.Has("keep-only")) {
    const std::string only = parsed.Value("keep-only");
    // An empty or blank --keep-only skips the check and adds nothing, so the base is empty; a
    // blank stored value falls back to kCodeElements instead.
    if (only.find_first_not_of(" \t") != std::string::npos && !CheckSelectors(only, "--keep-only", problem)) {
      return false;
    }
    AddSelectors(only, selectors);
  } else {
    const std::string stored = StoredKeptElements();
    if (stored.find_first_not_of(" \t,") != std::string::npos) {
      if (!CheckSelectors(stored, "the host setting KeptElements (" + SettingsAdvice("set KeptElements LIST") + ")",
                          problem)) {
        return false;
      }
      AddSelectors(stored, selectors);
    } else {
      AddSelectors(kCodeElements, selectors);
    }
  }
  for (const std::string& keep : parsed.values.count("keep") ? parsed.values.at("keep") : std::vector<std::string>()) {
    if (!CheckSelectors(keep, "--keep", problem)) return false;
    AddSelectors(keep, selectors);
  }
  if (choice.translateCode) {
    std::vector<std::string> code;
    AddSelectors(kCodeElements, code);
    // Runs after the additions, so a code element named by --keep goes too. Whole selectors are
    // compared, lower-cased: "PRE" is removed, "pre.sample" stays.
    std::erase_if(selectors, [&](const std::string& selector) {
      return std::find(code.begin(), code.end(), AsciiLowered(selector)) != code.end();
    });
  }
  choice.keptSelectors.clear();
  for (const std::string& selector : selectors) {
    choice.keptSelectors += (choice.keptSelectors.empty() ? "" : ", ") + selector;
  }
  // The separators count as well: the five code elements come to 25 bytes, 17 of names and 8 of ",
  // ".
  if (choice.keptSelectors.size() > kLongestSetting) {
    problem = "the kept selectors come to " + std::to_string(choice.keptSelectors.size()) +
              " bytes; the host settings hold " + std::to_string(kLongestSetting);
    return false;
  }
  return true;
}

// "pt" of "pt-BR".
std::string PrimaryLanguage(const std::string& tag) { return tag.substr(0, tag.find('-')); }

}  // namespace

// "zh-Hant" passes with parts of 2 and 4 characters. "en-" fails, because the loop runs once more
// at the very end of the tag and finds an empty part there.
bool IsLanguageTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 64) return false;
  size_t index = 0;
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
  // Starts from the defaults, so nothing of an earlier choice survives in the caller's object.
  choice = ExtensionChoice();
  choice.asSpecified = parsed.Has("as-specified");
  choice.translateCode = parsed.Has("translate-code");
  const bool apertium = engineChoice.starts_with("apertium:");
  const std::string pair = apertium ? engineChoice.substr(9) : std::string();
  if (apertium) std::tie(choice.sourceLanguage, choice.targetLanguage) = engines::ApertiumPairLanguages(pair);
  // The pointers lead into `choice`, where an Apertium engine has already put the languages of its
  // pair. A tag with the same primary language replaces the pair's, so --to pt-BR refines a pt;
  // without the option the pair's language stays.
  for (auto [option, tag] : {std::pair{"from", &choice.sourceLanguage}, std::pair{"to", &choice.targetLanguage}}) {
    if (!parsed.Has(option)) continue;
    const std::string given = parsed.Value(option);
    if (!IsLanguageTag(given)) {
      problem = std::string("--") + option + " takes a BCP 47 language tag (en, pt-BR, zh-Hant), not \"" + given + "\"";
      return false;
    }
    // An Apertium pair translates between its two languages only: any other tag would label the
    // page with a language it is not in.
    if (!tag->empty() && !EqualsIgnoringAsciiCase(PrimaryLanguage(*tag), PrimaryLanguage(given))) {
      problem = std::string("--") + option + " " + given + " is not a language of the Apertium pair " + pair + " (" +
                choice.sourceLanguage + " to " + choice.targetLanguage +
                "); choose a pair for it (apertium -l lists those installed) or leave --" + option + " out";
      return false;
    }
    *tag = given;
  }
  choice.keepIdentifiers = !parsed.Has("translate-identifiers");
  if (parsed.Has("glossary")) {
    choice.glossaryFile = parsed.Value("glossary");
    if (!ReadGlossaryFile(choice.glossaryFile, choice.sourceLanguage, choice.targetLanguage, choice.glossary,
                          problem)) {
      return false;
    }
    // The glossary is read and checked even with --as-specified and only its terms are dropped, so
    // a file that cannot be read still stops the run.
    if (choice.asSpecified) choice.glossary.clear();
  }
  return ResolveKeptSelectors(parsed, choice, problem);
}

bool WriteExtensionSettings(const ExtensionChoice& choice, std::string& error) {
  const bool on = !choice.asSpecified;
  // Stays empty when the extensions are off or there are no terms. That clears the setting, though
  // a file written by an earlier run may remain on disk.
  std::string glossary;
  if (on && !choice.glossary.empty()) {
    glossary = RegistryFile() + ".glossary";
    std::ofstream out(glossary, std::ios::binary | std::ios::trunc);
    out << FormatGlossaryTerms(choice.glossary);
    // Closing writes out what is still buffered, so the test comes after it: before that, a full
    // disk might not have shown yet.
    out.close();
    if (!out) {
      error = "cannot write the glossary's terms for the component to " + glossary;
      return false;
    }
  }
  // The chain stops at the first setting that cannot be written, and those before it stay changed.
  // With the extensions off each value is "0" or empty, which a registry without these settings
  // already counts as holding, so nothing needs writing there.
  return Write(kSettingTranslateRules, on ? "1" : "0", error) &&
         Write(kSettingKeptSelectors, on ? choice.keptSelectors : "", error) &&
         Write(kSettingKeepIdentifiers, on && choice.keepIdentifiers ? "1" : "0", error) &&
         Write(kSettingGlossary, glossary, error) && Write(kSettingTranslateAttributes, on ? "1" : "0", error) &&
         Write(kSettingSourceLanguage, on ? choice.sourceLanguage : "", error) &&
         Write(kSettingTargetLanguage, on ? choice.targetLanguage : "", error);
}

}  // namespace host
