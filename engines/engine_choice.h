// The engine a user names with `--engine ENGINE`, read in one place.
//
//   pseudo                      the built-in pseudo-translation (the default)
//   pseudo:reverse              ... with the words of each sentence reversed
//   pseudo:slow=MS              ... waiting MS milliseconds on every call (options combine:
//                               pseudo:reverse,slow=200)
//   apertium:PAIR               Apertium with an installed language pair (apertium:eng-spa)
//   command:PROGRAM             a program speaking the JSON lines protocol (run with /bin/sh -c)
//
// Ownership: the engine comes with one reference for the caller.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/engine_base.h"

namespace engines {

inline constexpr char kDefaultEngineSpec[] = "pseudo";

struct EngineSettings {
  // How long one call may take before apertium and command engines give up on it.
  std::chrono::milliseconds timeout{10000};
  // Where apertium looks for its mode files.
  std::string apertiumModes = "/usr/share/apertium/modes";
  // BCP 47 tags of the page's language and the translation's, when the user gave them; the
  // command engine tells its program.
  std::string sourceLanguage;
  std::string targetLanguage;
  // What else of the run changes its answers (a glossary's digest); the translation memory adds it
  // to the engine's key.
  std::string answersIdentity;
};

// The languages of an Apertium pair as BCP 47 tags ("eng-spa" gives "en" and "es",
// "spa-eng_US" "es" and "en-US"); empty for a code this table does not know.
std::pair<std::string, std::string> ApertiumPairLanguages(std::string_view pair);
// The pair written with the three-letter codes Apertium names its pairs by ("en-es" gives
// "eng-spa"); empty when a side is no two-letter code this table knows.
std::string ApertiumThreeLetterPair(std::string_view pair);
// The pairs installed in `modesFolder`, as apertium -l lists them, sorted.
std::vector<std::string> InstalledApertiumPairs(const std::string& modesFolder);

struct CreatedEngine {
  ComPtr<EngineBase> engine;  // null when the choice is not understood
  std::string error;          // then: what is wrong, and the list of engines
};

CreatedEngine CreateEngine(std::string_view choice, const EngineSettings& settings = {});
// The lines of the list above, for help texts and errors.
std::string EngineListText();

}  // namespace engines
