/*
 * Answers a page's texts from the translation memory while the page is rendered, and records what
 * was asked. Both translate methods go through Answer, which looks in the cache, then in the
 * memory, then falls back to the source text, and returns the text's number. That number is the
 * position in the page's list and the one written into the marks, so Begin must come before each
 * render to restart it at 0. The cache outlives Begin; Forget removes a single entry from it.
 */
#include "host/review/review_engine.h"

#include "host/review/review_marks.h"

namespace review {
namespace {

// Behind the memory's front: any text the memory lacks fails, so that it is never asked of an engine.
class NoEngine final : public engines::EngineBase {
 public:
  HRESULT TranslatePlain(std::u16string_view, std::u16string&) override { return E_FAIL; }
  HRESULT TranslateFormatted(const engines::FormattedText&, engines::FormattedText&) override { return E_FAIL; }
};

}  // namespace

const char* OriginWord(TextOrigin origin) {
  switch (origin) {
    case TextOrigin::Engine:
      return "engine";
    case TextOrigin::Reviewed:
      return "reviewed";
    case TextOrigin::Source:
      return "source";
  }
  // Reached only by a value outside the enumeration.
  return "source";
}

ComPtr<ReviewEngine> ReviewEngine::Make(engines::TranslationMemory& memory, const std::string& engineKey,
                                        const std::string& reviewedKey) {
  ComPtr<ReviewEngine> engine = engines::MakeEngine<ReviewEngine>(memory, engineKey, reviewedKey);
  // The front is built in the constructor, which cannot return a failure, so a missing one is
  // found here and the caller gets null.
  if (!engine || !engine->front_) return nullptr;
  return engine;
}

ReviewEngine::ReviewEngine(engines::TranslationMemory& memory, const std::string& engineKey,
                           const std::string& reviewedKey)
    : front_(engines::MemoryEngine::Make(engines::MakeEngine<NoEngine>(), memory, engineKey, reviewedKey)) {}

void ReviewEngine::Begin(bool mark) {
  mark_ = mark;
  texts_.clear();
}

// The kind is part of the key, so a plain and a formatted text with the same letters stay apart.
// The engine's name is not, so a key compares equal before and after Answer fills it in.
std::string TextKey(const engines::MemoryKey& key) {
  std::string name = engines::RunsText(key.runs);
  name += key.formatted ? "|f|" : "|p|";
  // The UTF-16 units as they are: two texts apart by a lone surrogate stay apart.
  name.append(reinterpret_cast<const char*>(key.text.data()), key.text.size() * sizeof(char16_t));
  return name;
}

// Entries already in texts_ keep the old answer until the page is rendered again after Begin.
void ReviewEngine::Forget(const engines::MemoryKey& key) { known_.erase(TextKey(key)); }

int ReviewEngine::Answer(engines::MemoryKey key) {
  // Taken before the key is moved from below.
  std::string name = TextKey(key);
  auto known = known_.find(name);
  if (known == known_.end()) {
    ReviewText text;
    text.key = std::move(key);
    text.key.engine = front_->EngineKey();
    if (std::optional<engines::MemoryAnswer> found = front_->Look(text.key.formatted, text.key.text, text.key.runs)) {
      text.answer = std::move(*found);
      text.origin = text.answer.reviewed ? TextOrigin::Reviewed : TextOrigin::Engine;
    } else {
      text.answer = {text.key.text, text.key.runs, false};
      text.origin = TextOrigin::Source;
    }
    known = known_.emplace(std::move(name), std::move(text)).first;
  }
  // A copy is added even when the answer was cached, so a text that occurs twice on a page gets
  // two numbers, such as 3 and 8, with the same answer.
  texts_.push_back(known->second);
  return static_cast<int>(texts_.size()) - 1;
}

HRESULT ReviewEngine::TranslatePlain(std::u16string_view text, std::u16string& translation) {
  const int id = Answer({{}, false, std::u16string(text), {}});
  const std::u16string& answer = texts_[id].answer.text;
  translation = mark_ ? MarkedText(id, answer) : answer;
  return S_OK;
}

HRESULT ReviewEngine::TranslateFormatted(const engines::FormattedText& source, engines::FormattedText& result) {
  const int id = Answer({{}, true, source.text, source.runs});
  const engines::MemoryAnswer& answer = texts_[id].answer;
  result.runs = answer.runs;
  if (!mark_) {
    result.text = answer.text;
    return S_OK;
  }
  result.text = MarkedText(id, answer.text);
  // The opening mark pushes the text right, so the inner runs move with it: for text 7 the mark is
  // 3 units, and a run starting at 2 now starts at 5. Run 0 instead grows to cover both marks.
  const LONG shift = static_cast<LONG>(OpeningMarkLength(id));
  for (size_t d = 1; d < result.runs.size(); ++d) result.runs[d].start += shift;
  if (!result.runs.empty())
    result.runs[0] = {0,
                      static_cast<LONG>(result.text.size()),
                      result.runs[0].style,
                      result.runs[0].index,
                      result.runs[0].parent,
                      result.runs[0].childCount};
  return S_OK;
}

}  // namespace review
