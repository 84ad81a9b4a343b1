// The creatable class OrvHTMLParserObj: the host's object, its automation interface, class
// information, error information and the connection point container of its events.
//
// Created only through CreateParserObject (the class factory's CreateInstance). Without an
// outer object the caller receives the object's own interface; with one (aggregation) the
// caller, which must ask for IUnknown, receives the inner unknown, and every other interface
// of the object answers through the outer object's IUnknown. The object owns its
// ComponentState; destroying it releases the engine, the page document and every sink.
#pragma once

#include "platform/unknown.h"

// CLASS_E_NOAGGREGATION when `outer` is given and `riid` is not IID_IUnknown; E_NOINTERFACE
// for interfaces the object does not answer; E_OUTOFMEMORY.
HRESULT CreateParserObject(IUnknown* outer, REFIID riid, void** object);
