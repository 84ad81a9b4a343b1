// Sending one sub-block to the engine with its format runs, and keeping what comes back.
//
// The run list is made by the engine, the run objects by the COM runtime (class FormatRun,
// which the host registers); both are released before the call returns.
#pragma once

#include "structured/element_table.h"

// Class context of the run objects: in-process or local server.
constexpr DWORD kFormatRunContext = 5;

// Sends `text` (segment 0's text) with job.segmentTable.sourceRuns. True only when the engine
// answered exactly S_OK with a result list holding at least one item per run sent; then
// resultRuns holds segmentCount rows, each clipped to translatedText, and translatedText is the
// translation up to its first NUL, or null when that is empty. On false, translatedText is null
// and resultRuns is left as it was.
bool TranslateWithRuns(StructuredJob& job, const Bstr& text);
