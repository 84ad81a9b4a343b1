#include "jobs/page_run.h"

HRESULT TranslateAll2(ComponentState&, IOrvHTMLParserObj*, IDispatch*, IDispatch*) { return S_OK; }
