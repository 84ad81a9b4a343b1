#include "jobs/page_run.h"

#include "jobs/host_setting_access.h"
#include "jobs/translate_rules.h"
#include "platform/registry_key.h"
#include "platform/user.h"

namespace {

constexpr char kReadCaption[] = "Vetlan Internet 2.1";

// Reads QuickMode into state.quickMode; quick mode unless the value says otherwise.
void ReadQuickMode(ComponentState& state) {
  state.quickMode = true;
  RegistryKey key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kHostSettingsKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_QUERY_VALUE, nullptr,
                      key.Out(), nullptr) != ERROR_SUCCESS) {
    MessageBoxA(nullptr, "Error while reading registry!", kReadCaption, MB_OK);
    state.quickMode = false;
    return;
  }
  // The value is the 32-bit number of its first four bytes (a shorter one counts as its bytes,
  // zero-extended); any number but 0 means quick mode.
  BYTE data[4] = {};
  DWORD size = sizeof data;
  if (RegQueryValueExA(key.Get(), kSettingQuickMode, nullptr, nullptr, data, &size) == ERROR_SUCCESS) {
    state.quickMode = (data[0] | data[1] | data[2] | data[3]) != 0;
  } else {
    MessageBoxA(nullptr, "Fail in RegQueryValueEx!", kReadCaption, MB_OK);
  }
}

// Marks the run busy for other processes, and free again on every way out.
class BusyMark {
 public:
  explicit BusyMark(HMODULE componentFile) : componentFile_(componentFile) {
    WriteHostSetting(componentFile_, kSettingBusy, "1");
  }
  ~BusyMark() { WriteHostSetting(componentFile_, kSettingBusy, "0"); }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  HMODULE componentFile_;
};

}  // namespace

HRESULT TranslateAll2(ComponentState& state, IOrvHTMLParserObj* self, IDispatch* pIVet, IDispatch* pDocOut) {
  const HMODULE file = state.componentFile;
  if (SettingNumber(ReadHostSetting(file, kSettingContext)) == 1 &&
      SettingNumber(ReadHostSetting(file, kSettingPopUpWnd)) == 0) {
    WriteHostSetting(file, kSettingContext, "0");
    return S_OK;
  }
  WriteHostSetting(file, kSettingContext, "0");
  if (SettingNumber(ReadHostSetting(file, kSettingBusy)) == 1) return S_OK;

  BusyMark busy(file);
  const HCURSOR previousCursor = GetCursor();
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  state.stopRequested = false;
  ReadQuickMode(state);
  state.extensions = ReadPageExtensions(file);

  state.engine.Reset();
  if (!QueryInterfaceFor(pIVet, state.engine)) {
    SetCursor(previousCursor);
    return S_OK;
  }
  // Held here: the host may replace state.engine from inside these calls.
  ComPtr<ITranslationEngine> engine = state.engine;
  engine->PageSetupFirst(1);
  engine->PageSetupSecond(0, 0);
  engine->PageSetupThird();
  SetCursor(previousCursor);

  state.pageDocument.Reset();
  if (!QueryInterfaceFor(pDocOut, state.pageDocument)) return S_OK;
  // Held here too: a nested run may replace state.pageDocument during the walk.
  ComPtr<IHTMLDocument2> page = state.pageDocument;
  ComPtr<IHTMLWindow2> window;
  if (FAILED(page->get_parentWindow(window.Out())) || !window) return S_OK;

  TranslateFrames(state, self, page.Get());
  return S_FALSE;
}

void TranslateFrames(ComponentState& state, IOrvHTMLParserObj* self, IHTMLDocument2* document) {
  if (!document || !self) return;
  {
    // TranslateFrame releases state.engine before it asks its argument for the engine: the
    // argument must hold a reference of its own.
    ComPtr<ITranslationEngine> engine = state.engine;
    self->TranslateFrame(engine.Get(), document, nullptr);
  }
  if (state.stopRequested) return;

  ComPtr<IHTMLFramesCollection2> frames;
  if (document->get_frames(frames.Out()) != S_OK || !frames) return;
  LONG length = 0;
  if (FAILED(frames->get_length(&length))) length = 0;

  for (LONG i = 0; i < length; ++i) {
    Variant index = Variant::UInt(static_cast<UINT>(i));
    Variant frame;
    if (FAILED(frames->item(index.Get(), frame.Out())) || frame.Type() != VT_DISPATCH || !frame.Get()->pdispVal) {
      continue;
    }
    ComPtr<IHTMLWindow2> window;
    if (!QueryInterfaceFor(frame.Get()->pdispVal, window)) continue;
    ComPtr<IHTMLDocument2> frameDocument;
    if (FAILED(window->get_document(frameDocument.Out())) || !frameDocument) continue;
    TranslateFrames(state, self, frameDocument.Get());
    if (state.stopRequested) return;
  }
}
