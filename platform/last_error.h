// The calling thread's last-error code, as GetLastError and SetLastError keep it: a function that
// reports a failure by a side channel (a message box, a return of FALSE) sets it, and whoever
// handles the report reads the cause by its code rather than by the words shown.
#pragma once

#include "platform/types.h"

DWORD GetLastError();
void SetLastError(DWORD code);
