/*
 * Keeps one error code per thread, zero until set there.
 */
#include "platform/last_error.h"

namespace {

thread_local DWORD lastError = 0;

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }
