#include "structured/structured_phases.h"

void RunStructuredPhases(ComponentState&, IHTMLElementCollection*) {}
