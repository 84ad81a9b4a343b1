// The state that the object's translation jobs share, and the helpers every job uses:
// progress events, the message pump, the stop flag and the blank rule.
//
// One ComponentState belongs to one OrvHTMLParserObj. The jobs (jobs/, quick/, structured/)
// receive it by reference and change only the fields their own work needs; nothing else keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "jobs/page_extensions.h"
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

struct ComponentState {
  int32_t stopRequested = 0;
  int32_t jobIdle = 1;
  ComPtr<ITranslationEngine> engine;
  ComPtr<IHTMLDocument2> outDocument;
  ComPtr<IHTMLDocument2> inDocument;
  ComPtr<IHTMLElementCollection> inAll;
  ComPtr<IHTMLDocument2> pageDocument;
  int32_t quickMode = 0;
  int32_t progressDone = 0;
  int32_t progressTotal = 0;
  int32_t phase = 0;
  PageExtensions extensions;
  SinkList sinks;
  // The file that holds the component's code, whose string table names the settings key (the
  // loader's handle: borrowed, nobody closes it). The object sets it when it is created.
  HMODULE componentFile = nullptr;
};

// The percentage that ReportProgress sends for these counters (0 to 100).
SHORT ProgressPercentage(int32_t done, int32_t total);
// Sends ChangeStatus(percentage, phase) to every connected sink.
void ReportProgress(ComponentState& state);
void FireChangeStatus(ComponentState& state, SHORT proc, SHORT s_stat);
// Dispatches every message waiting in the calling thread's queue.
void PumpMessages();

// A UTF-16 unit is blank when it is below 33 or equal to 160.
inline bool IsBlankUnit(char16_t unit) { return unit < 33 || unit == 160; }
// Trims blanks from both ends of `text` (looked at up to its first NUL). False, with the text
// left as it was, when it is empty or all blank; true otherwise (also when the shorter copy
// could not be allocated and the text stayed untrimmed).
bool TrimBlank(Bstr& text);
