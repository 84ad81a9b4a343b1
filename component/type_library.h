// The component's type library ORVHTMLPARSERLib: the dual interface IOrvHTMLParserObj, the
// event interface _IOrvHTMLParserObjEvents and the class OrvHTMLParserObj. Static data of the
// component file, exported as its type library number 1 (component/resources.cpp).
#pragma once

#include "platform/typelib_description.h"

extern const TypeLibraryDescription kOrvHTMLParserTypeLibrary;
