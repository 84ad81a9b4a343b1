// The settings through which orvhtml switches on what the component does beyond its own
// behaviour: the translate attribute and kept elements, the translatable attributes and the
// languages (their names: jobs/translate_rules.h). Set before every run (written where they
// differ), so that a value left by an earlier run never applies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/command_line.h"
#include "outside/glossary_terms.h"

namespace host {

struct ExtensionChoice {
  bool asSpecified = false;    // --as-specified: none of the extensions
  bool translateCode = false;  // --translate-code: code, kbd, samp, var and pre are translated
  std::string sourceLanguage;  // --from (or the Apertium pair's), may be empty
  std::string targetLanguage;  // --to
  // The selectors whose elements the run keeps (KeptSelectors): --keep-only, else the stored
  // KeptElements, else kCodeElements; then --keep added and, with --translate-code, the code
  // elements taken out. Comma-separated, each checked.
  std::string keptSelectors;
  bool keepIdentifiers = true;  // off with --translate-identifiers
  // --glossary: the file as given, and the terms of the run's pair read from it.
  std::string glossaryFile;
  std::vector<GlossaryTerm> glossary;
};

// The elements that keep their text unless --translate-code is given or the user chose others.
inline constexpr char kCodeElements[] = "code, kbd, samp, var, pre";

// The options that choose them: --from, --to, --translate-code, --keep, --keep-only,
// --translate-identifiers, --glossary, --as-specified (an Apertium engine gives the languages of its pair unless --from
// or --to says otherwise). False with a message for a language that is no BCP 47 tag, a selector list that does not
// parse (the stored KeptElements included) or one too long for the settings, and a glossary that cannot be read
// (host/glossary_file.h).
bool ReadExtensionChoice(const ParsedArguments& parsed, const std::string& engineChoice, ExtensionChoice& choice,
                         std::string& problem);

// Whether `tag` is a well-formed BCP 47 language tag (syntax only: "en", "pt-BR", "zh-Hant-TW").
bool IsLanguageTag(std::string_view tag);
// Stores the settings for `choice` under the component's key, the glossary's terms in a file
// beside the registry file (its name with ".glossary"); false with a message.
bool WriteExtensionSettings(const ExtensionChoice& choice, std::string& error);

}  // namespace host
