// CountingEngine: stands between the component and the engine of a run, and counts what passes.
//
// Every call goes on to the engine unchanged (the page-setup calls too); the tally counts the
// texts asked for, the calls that failed and the words of the source texts. When the engine is
// a translation memory's front, the memory tells which of those texts it served and which it
// sent on.
//
// Ownership: the tally holds a reference to the engine for its lifetime.
#pragma once

#include <string_view>

#include "engines/engine_object.h"
#include "platform/com_ptr.h"

namespace host {

struct TextCounts {
  long sent = 0;         // texts that went to the engine
  long served = 0;       // texts answered from the translation memory
  long remembered = 0;   // ... and, of those, answers kept by earlier runs (the others repeat this run's)
  long failed = 0;       // engine calls that failed (their texts kept their source)
  long words = 0;        // words of every text translated, served or sent
  long asked = 0;        // with streaming: the engine's calls ...
  long servedAhead = 0;  // ... and those answered by a request sent ahead (host/prefetch.h)
};

// Words of a text: runs of characters between blanks that hold a letter or a digit.
long CountWords(std::u16string_view text);

class CountingEngine final : public engines::EngineObject<CountingEngine> {
 public:
  explicit CountingEngine(ITranslationEngine* engine) : engine_(engine) {}

  const TextCounts& Counts() const { return counts_; }

  HRESULT TranslateString(BSTR text, BSTR* translation) override;
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override;
  HRESULT CreateRunList(IFormatRunList** list) override;
  HRESULT PageSetupFirst(LONG value) override;
  HRESULT PageSetupSecond(LONG a, LONG b) override;
  HRESULT PageSetupThird() override;

 private:
  ComPtr<ITranslationEngine> engine_;
  TextCounts counts_;
};

}  // namespace host
