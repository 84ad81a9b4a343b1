// FaultEngine: a translation engine that answers well, except for one call that it answers in
// one of the ways an engine can fail.
//
//   ComPtr<FaultEngine> engine = FaultEngine::Make();
//   engine->Arm(Fault::NullTranslation, 3);   // the 3rd call of the method that fault applies to
//   ... run a job ...
//   engine->CallsOf(FaultMethod::TranslateString);   // how many calls there were
//
// Good answers: texts with ASCII letters upper-cased outside character entity references (so
// markup text keeps its entities), and for formatted calls one result run per run sent, equal
// to it (lengths are kept, so the runs stay valid).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engines/engine_object.h"
#include "outside/engine.h"
#include "platform/com_object.h"

namespace faults {

enum class FaultMethod { TranslateString, TranslateRuns, CreateRunList };

enum class Fault {
  None,
  // TranslateString
  StringErrorNoText,  // E_FAIL and a null translation
  StringNull,         // S_OK and a null translation
  StringEmpty,        // S_OK and an empty translation
  StringHundredfold,  // the translation a hundred times over
  // TranslateRuns
  RunsError,            // E_FAIL, no result list
  RunsErrorWithResult,  // E_FAIL, with a good result list
  RunsFalseWithResult,  // S_FALSE, with a good result list
  RunsNullResult,       // S_OK, no result list
  RunsEmptyText,        // S_OK, an empty translated text with the runs mirrored
  RunsTooFew,           // one result run less than sent
  RunsTooMany,          // two result runs more
  RunsPastTheEnd,       // every run but run 0 starts past the text's end
  RunsBeforeTheStart,   // every run but run 0 lies before position 0
  RunsWholeOutside,     // run 0 lies past the end, the others are mirrored
  RunsOverlapping,      // every run but run 0 also covers the next run (the last one its previous)
  RunsHundredfold,      // the text a hundred times over, run 0 covering all of it
  // CreateRunList
  ListError,  // E_FAIL, no list
  ListNull,   // S_OK, no list
};
FaultMethod MethodOf(Fault fault);
const char* FaultName(Fault fault);
// Every fault but None.
const std::array<Fault, 18>& AllFaults();

class FaultEngine final : public engines::EngineObject<FaultEngine> {
 public:
  static ComPtr<FaultEngine> Make() { return ComObject::Make(); }

  // Answers call `number` (from 1) of the fault's method with the fault; every other call well.
  void Arm(Fault fault, int number) {
    fault_ = fault;
    faultCall_ = number;
  }
  int CallsOf(FaultMethod method) const { return counts_[static_cast<int>(method)]; }
  bool FaultDelivered() const { return delivered_; }

  // The good translation of a text.
  static std::u16string Upper(std::u16string_view text);

  HRESULT TranslateString(BSTR text, BSTR* translation) override;
  HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) override;
  HRESULT CreateRunList(IFormatRunList** list) override;

 private:
  // Counts a call of `method`; true when this is the call to fail.
  bool Count(FaultMethod method);

  Fault fault_ = Fault::None;
  int faultCall_ = 0;
  std::array<int, 3> counts_{};
  bool delivered_ = false;
};

}  // namespace faults
