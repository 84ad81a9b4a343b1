// The state that the object's translation jobs share. The helpers every job uses live beside it:
// progress events (jobs/progress.h), the message pump (jobs/message_pump.h) and the blank rule
// (jobs/trim_blank.h).
//
// One ComponentState belongs to one OrvHTMLParserObj. The jobs (jobs/, quick/, structured/)
// receive it by reference and change only the fields their own work needs; nothing else keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "jobs/page_extensions.h"
#include "jobs/translate_rules.h"
#include "outside/document.h"
#include "outside/engine.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/module_resources.h"

// The connection point's sinks. Place k answers cookie k + 1; an unadvised place is left empty
// so that cookies and the positions of the other sinks stay as they were.
struct SinkList {
  std::vector<ComPtr<IDispatch>> places;
};

// The stage of a frame job, which ChangeStatus sends as its second argument: the numbers reach
// hosts, so they stay as they are. Each mode names its own stages; quick mode has no 2.
enum class JobPhase : int32_t {
  None = 0,            // no job has reported yet
  ElementTable = 1,    // structured: walking and classifying the elements into the table
  Grouping = 2,        // structured: grouping the rows into blocks
  RowTranslation = 3,  // structured: translating the rows and writing them back
  AttributePass = 1,   // quick: titles, alt texts, input values and control contents
  BodyPass = 3,        // quick: the body's markup, run by run
};

// Every field is read and written on the thread that calls the object: StopTranslate arrives
// there too, from a sink or an engine call, or from a window message the pump dispatches.
struct ComponentState {
  bool stopRequested = false;  // set by StopTranslate; the jobs' loops end when they see it
  bool jobIdle = true;         // false while a frame job runs: TranslateFrame turns calls away
  ComPtr<ITranslationEngine> engine;
  ComPtr<IHTMLDocument2> outDocument;
  ComPtr<IHTMLDocument2> inDocument;
  ComPtr<IHTMLElementCollection> inAll;
  ComPtr<IHTMLDocument2> pageDocument;
  bool quickMode = false;  // QuickMode of the last whole-page run: quick, else structured mode
  int32_t progressDone = 0;
  int32_t progressTotal = 0;
  JobPhase phase = JobPhase::None;
  PageExtensions extensions;
  TranslateStates translateStates;  // of the job that runs; empty between jobs
  SinkList sinks;
  // The file that holds the component's code, whose string table names the settings key (the
  // loader's handle: borrowed, nobody closes it). The object sets it when it is created.
  HMODULE componentFile = nullptr;
};
