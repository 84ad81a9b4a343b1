// The whole-page run: host settings, the engine's page setup and the frame walk.
//
// Both functions borrow their arguments. The engine and the page document they obtain are kept
// in the state (engine, pageDocument) after the run, as the object's other methods expect.
#pragma once

#include "jobs/component_state.h"
#include "outside/component.h"

// `self` is the object's own interface, through which every document's TranslateFrame is called.
// S_FALSE when the frame walk ran, S_OK otherwise.
HRESULT TranslateAll2(ComponentState& state, IOrvHTMLParserObj* self, IDispatch* pIVet, IDispatch* pDocOut);
// Translates `document` (may be null: nothing happens) and then, depth first and in document
// order, every frame document inside it; stops after any document once stopRequested is set.
void TranslateFrames(ComponentState& state, IOrvHTMLParserObj* self, IHTMLDocument2* document);
