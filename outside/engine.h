// The translation engine contract: what the component asks of the host's engine.
//
// The host hands its engine object to the component, which asks it for ITranslationEngine.
// Run lists are made by the engine (CreateRunList); run objects of the class FormatRun are made
// by the component with CoCreateInstance, so the host registers that class in its process.
// Methods that are never called keep their places in the virtual table as Reserved entries;
// an engine answers them with E_NOTIMPL.
//
// Ownership: strings given back through BSTR* belong to the caller, which frees them; interface
// pointers given back carry a reference for the caller.
#pragma once

#include "platform/bstr.h"
#include "platform/unknown.h"

// A run whose Style has this bit holds text that must come back as it is (code, names, ...):
// the engine translates around it and gives its place in the translation. Whatever the
// engine answers, the component writes that text back unchanged. Styles without the bit are
// the contract's own (0 and 10).
inline constexpr LONG kRunStyleKeep = 32;

struct IFormatRun : IDispatch {
  static constexpr IID iid = {0x667102C1, 0x59F2, 0x11D3, {0x94, 0x55, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};
  virtual HRESULT get_Start(LONG* value) = 0;
  virtual HRESULT put_Start(LONG value) = 0;
  virtual HRESULT get_Length(LONG* value) = 0;
  virtual HRESULT put_Length(LONG value) = 0;
  virtual HRESULT get_Style(LONG* value) = 0;
  virtual HRESULT put_Style(LONG value) = 0;
  virtual HRESULT get_Index(LONG* value) = 0;
  virtual HRESULT put_Index(LONG value) = 0;
  virtual HRESULT get_Parent(LONG* value) = 0;
  virtual HRESULT put_Parent(LONG value) = 0;
  virtual HRESULT get_ChildCount(LONG* value) = 0;
  virtual HRESULT put_ChildCount(LONG value) = 0;
};

// Items are numbered from 1.
struct IFormatRunList : IDispatch {
  static constexpr IID iid = {0xC01823B8, 0x8214, 0x4BED, {0x94, 0x2B, 0xEB, 0xED, 0xEF, 0x61, 0x7E, 0x4E}};
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT Add(IFormatRun* run) = 0;  // the list adds its own reference
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT get_Text(BSTR* text) = 0;
  virtual HRESULT put_Text(BSTR text) = 0;  // the list keeps a copy
  virtual HRESULT Item(LONG index, IFormatRun** run) = 0;
};

struct ITranslationEngine : IDispatch {
  static constexpr IID iid = {0x667102BF, 0x59F2, 0x11D3, {0x94, 0x55, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};
  virtual HRESULT PageSetupSecond(LONG a, LONG b) = 0;  // 1
  virtual HRESULT Reserved2() = 0;                      // 2
  virtual HRESULT Reserved3() = 0;                      // 3
  virtual HRESULT Reserved4() = 0;                      // 4
  virtual HRESULT Reserved5() = 0;                      // 5
  virtual HRESULT Reserved6() = 0;                      // 6
  // The translation is a new string, or null for no text.
  virtual HRESULT TranslateString(BSTR text, BSTR* translation) = 0;  // 7
  // Success is exactly S_OK with a result list: its text is the translation, and its items
  // 1..n give, per run sent and in the same order, Start and Length of that run's translation.
  virtual HRESULT TranslateRuns(IFormatRunList* list, IFormatRunList** result) = 0;  // 8
  virtual HRESULT CreateRunList(IFormatRunList** list) = 0;                          // 9
  virtual HRESULT Reserved10() = 0;                                                  // 10
  virtual HRESULT PageSetupFirst(LONG a) = 0;                                        // 11
  virtual HRESULT Reserved12() = 0;                                                  // 12
  virtual HRESULT Reserved13() = 0;                                                  // 13
  virtual HRESULT PageSetupThird() = 0;                                              // 14
};

inline constexpr IID IID_ITranslationEngine = ITranslationEngine::iid;
inline constexpr IID IID_IFormatRunList = IFormatRunList::iid;
inline constexpr IID IID_IFormatRun = IFormatRun::iid;
inline constexpr CLSID CLSID_FormatRun = {0x667102C2, 0x59F2, 0x11D3, {0x94, 0x55, 0x00, 0xA0, 0xD2, 0x04, 0x1D, 0x85}};
