// The whole-page run: host settings, the engine's page setup and the frame walk.
#pragma once

#include "component/component_state.h"
#include "component/orv_interfaces.h"

// `self` is the object's own interface, through which every document's TranslateFrame is called.
HRESULT TranslateAll2(ComponentState& state, IOrvHTMLParserObj* self, IDispatch* pIVet, IDispatch* pDocOut);
