// The message pump the jobs run between their steps, so that window messages (a StopTranslate
// among them) reach the thread while a job holds it.
//
//   PumpMessages();  // before each element, chunk or row
//
// It owns nothing: every message it takes is dispatched and gone.
#pragma once

// Dispatches every message waiting in the calling thread's queue.
void PumpMessages();
