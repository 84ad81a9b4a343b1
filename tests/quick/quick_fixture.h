// A component state wired to the test engine and an event recorder, with a document parsed
// from a small HTML string as the job's outDocument.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/component_state.h"
#include "platform/user.h"
#include "tests/support/com_environment.h"
#include "tests/support/event_recorder.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

class QuickPassTest : public testing::Test {
 protected:
  QuickPassTest() {
    state.engine = ComPtr<ITranslationEngine>(engine.Get());
    state.sinks.places.push_back(ComPtr<IDispatch>(recorder.Get()));
    state.quickMode = true;
  }

  // Parses `html` and makes it the document being translated.
  void Load(const std::string& html) {
    document = orvtest::ParseHtml(html);
    state.outDocument = document;
  }
  std::string Body() const { return orvtest::BodyInnerHtml(document.Get()); }
  ComPtr<IHTMLElementCollection> All() const {
    ComPtr<IHTMLElementCollection> all;
    if (document) document->get_all(all.Out());
    return all;
  }
  // The body's HTML text, as the body pass reads it.
  std::u16string BodyHtmlText() const {
    ComPtr<IHTMLElement> body;
    document->get_body(body.Out());
    ComPtr<IHTMLBodyElement> bodyElement;
    body.As(bodyElement);
    ComPtr<IHTMLTxtRange> range;
    bodyElement->createTextRange(range.Out());
    Bstr html;
    range->get_htmlText(html.Out());
    return html.Str();
  }
  // Asks for a stop from inside the event with number `number` (from 1).
  void StopAtEvent(size_t number) {
    recorder->OnEvent([this, number](const orvtest::StatusEvent&) {
      if (recorder->Events().size() == number) state.stopRequested = true;
    });
  }

  // Posts a message to this thread's queue; MessageWaits tells whether one is still there, i.e.
  // whether the component has pumped since.
  static void PostMessageToPump() { PostQuitMessage(0); }
  static bool MessageWaits() {
    MSG message;
    return PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
  }
  // Notes in messageWaitingAtCall, for every engine call, whether a posted message still waited.
  void RecordMessageWaitingAtEngineCalls() {
    engine->OnCall([this](const orvtest::EngineCall&) { messageWaitingAtCall.push_back(MessageWaits()); });
  }
  ~QuickPassTest() override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  orvtest::ComEnvironment com;
  ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
  ComPtr<orvtest::EventRecorder> recorder = orvtest::EventRecorder::Make();
  ComponentState state;
  ComPtr<IHTMLDocument2> document;
  std::vector<bool> messageWaitingAtCall;
};

using Texts = std::vector<std::string>;
