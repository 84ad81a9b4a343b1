// ReviewEngine: the engine a page is rendered with for review. It never asks a real engine:
// every text is answered from the translation memory as a later translate would answer it (a
// correction for the languages first, then the engine's answer), or, when the memory holds
// none, with the text itself, as a text the engine failed on is left. It writes down each text
// it was asked, with its answer and where that came from, and (when marking) wraps each answer
// in the marks of review_marks.h so that the served page tells which text is which.
//
//   ComPtr<ReviewEngine> engine = ReviewEngine::Make(memory, engineKey, reviewedKey);
//   engine->Begin(true);
//   object->TranslateAll2(engine.Get(), page);      // engine->Texts() lists what was asked
//
// Ownership: borrows the memory, which must outlive it. Called on one thread.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engines/engine_base.h"
#include "engines/memory_engine.h"
#include "engines/translation_memory.h"

namespace review {

enum class TextOrigin {
  Engine,    // an engine's answer, kept in the memory
  Reviewed,  // a person's correction
  Source,    // no answer: the text stands as it was (its engine call failed)
};
const char* OriginWord(TextOrigin origin);

struct ReviewText {
  engines::MemoryKey key;  // under the engine's name
  engines::MemoryAnswer answer;
  TextOrigin origin = TextOrigin::Source;
};

class ReviewEngine final : public engines::EngineBase {
 public:
  static ComPtr<ReviewEngine> Make(engines::TranslationMemory& memory, const std::string& engineKey,
                                   const std::string& reviewedKey);

  // Starts a new page: forgets the texts written down; `mark` says whether answers are marked.
  void Begin(bool mark);
  // Forgets what the memory answered for the text, after its entry changed. (What it answers is
  // kept for the next pages and renders: the review is the memory's one writer while it runs.)
  void Forget(const engines::MemoryKey& key);
  const std::vector<ReviewText>& Texts() const { return texts_; }
  const std::string& ReviewedKey() const { return front_->ReviewedKey(); }

  HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override;
  HRESULT TranslateFormatted(const engines::FormattedText& source, engines::FormattedText& result) override;

  ReviewEngine(engines::TranslationMemory& memory, const std::string& engineKey, const std::string& reviewedKey);

 private:
  // What the memory answers for the key (or the text itself), written down; gives its number.
  int Answer(engines::MemoryKey key);

  ComPtr<engines::MemoryEngine> front_;
  bool mark_ = false;
  std::vector<ReviewText> texts_;
  std::unordered_map<std::string, ReviewText> known_;  // by TextKey
};

// A text's source (kind, runs and text) as one string, for maps.
std::string TextKey(const engines::MemoryKey& key);

}  // namespace review
