// The component's own identities and its automation interface, as hosts see them.
#pragma once

#include "platform/bstr.h"
#include "platform/unknown.h"

inline constexpr GUID LIBID_ORVHTMLPARSERLib = {
    0x84D2B5E3, 0x4FF3, 0x11D3, {0x94, 0x48, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};
inline constexpr CLSID CLSID_OrvHTMLParserObj = {
    0x84D2B5F0, 0x4FF3, 0x11D3, {0x94, 0x48, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};
inline constexpr IID DIID__IOrvHTMLParserObjEvents = {
    0x84D2B5F1, 0x4FF3, 0x11D3, {0x94, 0x48, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};

inline constexpr char kProgId[] = "OrvHTMLParser.OrvHTMLParserObj.1";
inline constexpr char kVersionIndependentProgId[] = "OrvHTMLParser.OrvHTMLParserObj";

// Dual interface; dispatch ids 1, 3, 4 and 5 in this order of the virtual table.
struct IOrvHTMLParserObj : IDispatch {
  static constexpr IID iid = {0x84D2B5EF, 0x4FF3, 0x11D3, {0x94, 0x48, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};
  virtual HRESULT TranslateFrame(IDispatch* pIVet, IDispatch* DocOut, IDispatch* DocIn) = 0;
  virtual HRESULT StopTranslate() = 0;
  virtual HRESULT TranslateText(IDispatch* pIVet, BSTR TextIn, BSTR* TextOut) = 0;
  virtual HRESULT TranslateAll2(IDispatch* pIVet, IDispatch* pDocOut) = 0;
};
inline constexpr IID IID_IOrvHTMLParserObj = IOrvHTMLParserObj::iid;

// The event interface is dispatch-only: ChangeStatus(proc, s_stat) is dispatch id 1, both VT_I2.
constexpr DISPID DISPID_ChangeStatus = 1;
