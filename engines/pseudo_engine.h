// The pseudo-translation engine: shows what a page does with translated text, needs nothing.
//
// ASCII letters become accented look-alikes of themselves (a -> á, e -> ë, o -> ö, one UTF-16
// unit for one, so that lengths stay); digits, punctuation, white space, other characters and
// character entity references ("&amp;", "&#233;", "&#xE9;") stay as they are. A text that holds
// at least one letter is marked: "[" before its first non-blank character and "]" after its
// last, so that a text that was not translated stands out. With `reverse`, the words of each
// sentence also come in reverse order (the sentence's final punctuation stays at its end), so
// that formatted parts move. Runs with the keep style (outside/engine.h) come back unchanged
// and move as one word. With a delay, every translation call first waits that long (for
// tests of stopping a slow run).
//
// Result runs follow the characters: run d covers, in the translation, the span from the first
// to the last place that run d's non-blank characters went to (blanks keep their places when
// words are reversed), taking in a mark at either end when the run starts or ends the marked
// text. With words reversed, a run of several words can span its neighbours' places; such runs
// are mended to the tree of the runs sent (FitRunsToTree), so that the answer always fits it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine_base.h"

namespace engines {

struct PseudoOptions {
  bool reverse = false;
  std::chrono::milliseconds delay{0};
};

class PseudoEngine final : public EngineBase {
 public:
  explicit PseudoEngine(PseudoOptions options = {}) : options_(options) {}

  HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override;
  HRESULT TranslateFormatted(const FormattedText& source, FormattedText& result) override;

 private:
  void Wait() const;
  PseudoOptions options_;
};

// The translation of `text` and, for every unit of `text`, the index in the translation where
// that unit went (the engine's whole work, without the delay).
struct PseudoTranslation {
  std::u16string text;
  std::vector<size_t> placeOf;  // one per source unit
  size_t openMark = SIZE_MAX;   // index of "[" in text, SIZE_MAX when unmarked
  size_t closeMark = SIZE_MAX;  // index of "]"
};
// `kept` marks units of runs with the keep style: they stay as they are and move as one word.
PseudoTranslation PseudoTranslate(std::u16string_view text, bool reverse, const std::vector<bool>& kept = {});
// The look-alike of one unit (the unit itself when it has none).
char16_t PseudoLetter(char16_t unit);

}  // namespace engines
