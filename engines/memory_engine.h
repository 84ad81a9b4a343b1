// MemoryEngine: the engine the component sees when a translation memory is in use. A text the
// memory holds is answered from it; any other goes to the real engine, and a good answer is
// remembered. An answer is good when the call succeeded (a formatted call: exactly S_OK with a
// result list) and the real engine counted no failure for it, so that a text the engine could
// not translate (answered with its own source) is never remembered as its translation.
//
// A person's correction is kept under the languages' reviewed key (ReviewedIdentity), not under
// an engine's: it is looked up first, so it wins over every engine's answer for the same text and
// runs between the same languages, whichever engine or options a later run uses.
//
//   ComPtr<MemoryEngine> front = MemoryEngine::Make(realEngine, memory, AnswersKey(choice, settings),
//                                                   ReviewedIdentity(languages));
//   object->TranslateAll2(front.Get(), page);
//
// Every text asked for is also listed, in the order asked (Asked), so that the host can record
// where each one is used on the page; a host that does not take the list clears it per page.
//
// Ownership: keeps a reference to the real engine; borrows the memory, which must outlive it.
// Everything is called on one thread.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "engines/engine_base.h"
#include "engines/engine_choice.h"
#include "engines/engine_object.h"
#include "engines/translation_memory.h"

namespace engines {

class MemoryEngine final : public EngineObject<MemoryEngine> {
 public:
  MemoryEngine(ComPtr<EngineBase> engine, TranslationMemory& memory, std::string engineKey, std::string reviewedKey)
      : engine_(std::move(engine)),
        memory_(memory),
        engineKey_(std::move(engineKey)),
        reviewedKey_(std::move(reviewedKey)) {}
  static ComPtr<MemoryEngine> Make(ComPtr<EngineBase> engine, TranslationMemory& memory, std::string engineKey,
                                   std::string reviewedKey) {
    return MakeEngine<MemoryEngine>(std::move(engine), memory, std::move(engineKey), std::move(reviewedKey));
  }

  // Whether the memory holds an answer for the text (and, when formatted, its runs).
  bool Remembers(bool formatted, const std::u16string& text, const std::vector<RunValues>& runs) {
    return Look(formatted, text, formatted ? runs : std::vector<RunValues>{}).has_value();
  }
  // The answer the memory gives for a text: the reviewed one, else the engine's.
  std::optional<MemoryAnswer> Look(bool formatted, const std::u16string& text, const std::vector<RunValues>& runs);
  // Texts answered from the memory, and texts that went to the real engine. Of those served,
  // Remembered() were kept by earlier runs; the others repeat a text of this run.
  int Served() const { return served_; }
  int Sent() const { return sent_; }
  int Remembered() const { return remembered_; }
  const std::string& EngineKey() const { return engineKey_; }
  const std::string& ReviewedKey() const { return reviewedKey_; }
  // The keys of the texts asked for since the last ForgetAsked, in order, each once.
  const std::vector<MemoryKey>& Asked() const { return asked_; }
  void ForgetAsked() {
    asked_.clear();
    askedTexts_.clear();
  }

  HRESULT TranslateString(BSTR text, BSTR* translation) override;
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override;
  HRESULT CreateRunList(IFormatRunList** list) override { return engine_->CreateRunList(list); }
  HRESULT PageSetupFirst(LONG a) override { return engine_->PageSetupFirst(a); }
  HRESULT PageSetupSecond(LONG a, LONG b) override { return engine_->PageSetupSecond(a, b); }
  HRESULT PageSetupThird() override { return engine_->PageSetupThird(); }

 private:
  ComPtr<EngineBase> engine_;
  TranslationMemory& memory_;
  void NoteAsked(const MemoryKey& key);

  std::string engineKey_;
  std::string reviewedKey_;
  std::vector<MemoryKey> asked_;
  std::unordered_set<std::u16string> askedTexts_;  // the text and runs of each key in asked_
  int served_ = 0;
  int sent_ = 0;
  int remembered_ = 0;
};

// The name under which an engine's answers are remembered: the engine's kind and what it
// translates with (the pair, the program, the word order option), without what changes only
// how it runs (a delay, a timeout). A command's paths and programs stand for their files (real
// paths; a program's content too), so that ./engine in two folders is two engines.
std::string EngineIdentity(std::string_view choice);
// What the memory's keys carry of the languages an engine is told: " from=en to=es", or nothing
// when neither is known.
std::string LanguagesIdentity(std::string_view from, std::string_view to);
// The name under which the answers of engine `choice` run with `settings` are kept: its identity,
// the languages it is told and what else changes its answers (a glossary).
std::string AnswersKey(std::string_view choice, const EngineSettings& settings);
// The name under which people's corrections are kept for the languages (" from=en to=es", as
// the engine's key carries them; empty when the run names none).
std::string ReviewedIdentity(std::string_view languages);

}  // namespace engines
