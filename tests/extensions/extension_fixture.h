// One frame job, in either mode, on a page parsed from a small HTML string, with the test
// engine (ASCII letters upper-cased, runs mirrored) and the extensions as orvhtml sets them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "jobs/translate_rules.h"
#include "tests/support/com_environment.h"
#include "tests/support/html_fixture.h"
#include "tests/support/test_engine.h"

enum class Mode { Quick, Structured };

inline std::string ModeName(Mode mode) { return mode == Mode::Quick ? "Quick" : "Structured"; }

class ExtensionTest : public testing::Test {
 protected:
  ExtensionTest() {
    state.extensions.translateRules = true;
    state.extensions.keptElements = ReadKeptSelectors("code, kbd, samp, var, pre");
    state.extensions.translateAttributes = true;
  }

  void Run(const std::string& html, Mode mode) {
    document = orvtest::ParseHtml(html);
    state.quickMode = mode == Mode::Quick;
    state.engine = ComPtr<ITranslationEngine>(engine.Get());
    state.outDocument = document;
    RunFrameJob(state);
  }
  std::string Body() const { return orvtest::BodyInnerHtml(document.Get()); }
  // The whole document's markup.
  std::string Page() const {
    ComPtr<IHTMLElement> body;
    document->get_body(body.Out());
    ComPtr<IHTMLElement> root;
    if (body) body->get_parentElement(root.Out());
    Bstr html;
    if (root) root->get_outerHTML(html.Out());
    return html.Utf8();
  }

  orvtest::ComEnvironment com;
  ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
  ComponentState state;
  ComPtr<IHTMLDocument2> document;
};
