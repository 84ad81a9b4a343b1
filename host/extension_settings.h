// The settings through which orvhtml switches on what the component does beyond its own
// behaviour: the translate attribute and kept elements, the translatable attributes and the
// languages (their names: jobs/translate_rules.h). Set before every run (written where they
// differ), so that a value left by an earlier run never applies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/command_line.h"

namespace host {

struct ExtensionChoice {
  bool asSpecified = false;    // --as-specified: none of the extensions
  bool translateCode = false;  // --translate-code: code, kbd, samp and var are translated
  std::string sourceLanguage;  // --from (or the Apertium pair's), may be empty
  std::string targetLanguage;  // --to
};

// The element names that keep their text unless --translate-code is given.
inline constexpr char kCodeElements[] = "code kbd samp var";

// The options that choose them: --from, --to, --translate-code, --as-specified (an Apertium
// engine gives the languages of its pair unless --from or --to says otherwise). False with a
// message for a language that is no BCP 47 tag.
inline const std::vector<OptionSpec>& ExtensionOptions() {
  static const std::vector<OptionSpec> options = {
      {"from", 0, true}, {"to", 0, true}, {"translate-code", 0, false}, {"as-specified", 0, false}};
  return options;
}
bool ReadExtensionChoice(const ParsedArguments& parsed, const std::string& engineChoice, ExtensionChoice& choice,
                         std::string& problem);
// The same options again, for a worker that translates one page of a site run.
void AppendExtensionArguments(const ExtensionChoice& choice, std::vector<std::string>& arguments);

// Whether `tag` is a well-formed BCP 47 language tag (syntax only: "en", "pt-BR", "zh-Hant-TW").
bool IsLanguageTag(std::string_view tag);
// Stores the settings for `choice` under the component's key; false with a message.
bool WriteExtensionSettings(const ExtensionChoice& choice, std::string& error);

}  // namespace host
