// A stand-in for the component object around a ComponentState: it answers TranslateFrame as the
// object does (state checks, engine and documents, one frame job) and records the jobs it ran,
// so that the jobs can be tested without the component shell.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "component/module.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "jobs/page_run.h"
#include "outside/component.h"
#include "platform/com_object.h"
#include "platform/user.h"
#include "tests/support/com_environment.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

class ParserStandIn final : public ComObject<ParserStandIn, IOrvHTMLParserObj> {
 public:
  explicit ParserStandIn(ComponentState& state) : state_(state) {}

  HRESULT TranslateFrame(IDispatch* pIVet, IDispatch* DocOut, IDispatch* DocIn) override {
    if (state_.stopRequested || !state_.jobIdle || !DocOut || !pIVet) return S_OK;
    state_.engine.Reset();
    if (!QueryInterfaceFor(pIVet, state_.engine)) return S_OK;
    if (!QueryInterfaceFor(DocOut, state_.outDocument)) return S_OK;
    if (DocIn) ++framesGivenAnInput;
    if (DocIn) QueryInterfaceFor(DocIn, state_.inDocument);
    jobs.push_back(orvtest::DocumentTitle(state_.outDocument.Get()));
    RunFrameJob(state_);
    return S_FALSE;
  }
  HRESULT StopTranslate() override {
    state_.stopRequested = true;
    return S_OK;
  }
  HRESULT TranslateText(IDispatch*, BSTR, BSTR*) override { return S_OK; }
  HRESULT TranslateAll2(IDispatch* pIVet, IDispatch* pDocOut) override {
    return ::TranslateAll2(state_, this, pIVet, pDocOut);
  }

  std::vector<std::string> jobs;  // titles of the documents whose job ran, in order
  int framesGivenAnInput = 0;     // jobs asked for with a DocIn

 private:
  ComponentState& state_;
};

struct ShownMessageBox {
  std::string text;
  std::string caption;
  UINT type = 0;
  bool operator==(const ShownMessageBox&) const = default;
  friend void PrintTo(const ShownMessageBox& box, std::ostream* out) {
    *out << '"' << box.text << "\" / \"" << box.caption << "\" / " << box.type;
  }
};

class JobTest : public testing::Test {
 protected:
  JobTest() {
    state.componentFile = ComponentModule();
    state.sinks.places.push_back(ComPtr<IDispatch>(recorder.Get()));
    previousHandler_ =
        SetMessageBoxHandler([this](HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
          boxes.push_back({Utf16ToUtf8(text), Utf16ToUtf8(caption), type});
          return IDOK;
        });
  }
  ~JobTest() override { SetMessageBoxHandler(previousHandler_); }

  orvtest::ComEnvironment com;
  ComponentState state;
  ComPtr<ParserStandIn> parser = ParserStandIn::Make(state);
  ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
  ComPtr<orvtest::EventRecorder> recorder = orvtest::EventRecorder::Make();
  std::vector<ShownMessageBox> boxes;

 private:
  MessageBoxHandler previousHandler_;
};
