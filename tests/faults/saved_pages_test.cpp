// Pages that turn text into live markup once written and read again (tests/fuzz/seeds/
// reparse_*.html), translated in both modes, with the host's extensions and without, by two
// engines: the saved page, read by a browser with scripts on, runs no handler the page did not.
// And an engine's answer that holds the end tag of the raw text element it is written into stays
// text, reading as the engine said.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "html/parser.h"
#include "html/utf.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "tests/support/com_environment.h"
#include "tests/support/test_engine.h"

namespace {

// Parsed with scripting on, as a browser that runs scripts reads a page.
html::NodeRef ReadByBrowser(const std::string& utf8) {
  html::NodeRef document(new html::Document());
  std::string error;
  html::ParseOptions options;
  options.scripting = true;
  html::ParseDocumentText(html::Utf8To16(utf8), static_cast<html::Document*>(document.Get()), error, options);
  return document;
}

// Event handlers outside TEMPLATE content.
int LiveHandlers(const html::Node* document) {
  int live = 0;
  for (const html::Node* node = document->firstChild; node;) {
    if (node->IsHtmlElement("template")) {
      node = node->NextSkippingChildren(document);
      continue;
    }
    if (node->IsElement()) {
      for (const html::Attribute& attribute : node->attributes) live += attribute.name.rfind("on", 0) == 0;
    }
    node = node->NextInTree(document);
  }
  return live;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Translates `page` in one mode and gives the saved text.
std::string TranslatedAndSaved(const std::string& page, bool quickMode, bool extensions, ITranslationEngine* engine) {
  html::OpenResult opened = html::OpenPageBytes(page, "page.html");
  EXPECT_TRUE(opened.ok) << opened.error;
  if (!opened.ok) return {};
  ComponentState state;
  state.quickMode = quickMode;
  state.engine = ComPtr<ITranslationEngine>(engine);
  state.outDocument = opened.page.top;
  state.extensions.translateRules = extensions;
  state.extensions.translateAttributes = extensions;
  RunFrameJob(state);
  std::string saved;
  std::string error;
  EXPECT_TRUE(html::SerializeDocumentInto(opened.page.top.Get(), saved, error)) << error;
  return saved;
}

class SavedPages : public testing::Test {
 protected:
  orvtest::ComEnvironment com;
};

TEST_F(SavedPages, HazardousPagesStayInertInBothModes) {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_FUZZ_SEEDS_DIR)) {
    if (entry.path().filename().string().rfind("reparse_", 0) == 0) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  ASSERT_EQ(seeds.size(), 25u);
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& seed : seeds) pages.emplace_back(seed.filename().string(), ReadFile(seed));
  // NOSCRIPT markup that the parser without scripts puts outside the NOSCRIPT (read as text).
  pages.emplace_back("noscript in a paragraph", "<p>a<noscript><p><img src=x onerror=alert(1)> b</noscript> c");
  pages.emplace_back("noscript in the head", "<noscript><img src=x onerror=alert(1)></noscript><p>x</p>");
  for (const auto& [name, page] : pages) {
    const int liveBefore = LiveHandlers(ReadByBrowser(page).Get());
    for (bool quickMode : {false, true}) {
      for (bool extensions : {false, true}) {
        for (bool pseudo : {false, true}) {
          SCOPED_TRACE(name + (quickMode ? " quick" : " structured") +
                       (extensions ? " with extensions" : " as specified") + (pseudo ? " pseudo" : " test engine"));
          ComPtr<ITranslationEngine> engine;
          if (pseudo)
            engine = ComPtr<ITranslationEngine>(engines::MakeEngine<engines::PseudoEngine>().Get());
          else
            engine = ComPtr<ITranslationEngine>(orvtest::TestEngine::Make().Get());
          const std::string saved = TranslatedAndSaved(page, quickMode, extensions, engine.Get());
          EXPECT_LE(LiveHandlers(ReadByBrowser(saved).Get()), liveBefore) << page << "\n" << saved;
        }
      }
    }
  }
}

// The text of the XMP is what the browser shows, once the zero-width space that breaks an end
// tag in it is taken away.
std::u16string ShownText(const html::Node* document, const char* tag) {
  for (const html::Node* node = document->firstChild; node; node = node->NextInTree(document)) {
    if (!node->IsHtmlElement(tag)) continue;
    std::u16string text;
    for (const html::Node* child = node->firstChild; child; child = child->nextSibling) text += child->data;
    text.erase(std::remove(text.begin(), text.end(), u'\x200B'), text.end());
    return text;
  }
  return u"(none)";
}

TEST_F(SavedPages, AnswersNeverBreakOutOfRawText) {
  const std::u16string answer = u"hello world</xmp><img src=x onerror=alert(1)>";
  for (bool quickMode : {false, true}) {
    SCOPED_TRACE(quickMode ? "quick mode" : "structured mode");
    ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
    engine->ScriptText(u"hello world", {.translation = answer});
    const std::string saved = TranslatedAndSaved("<p>x</p><xmp>hello world</xmp>", quickMode, false,
                                                 ComPtr<ITranslationEngine>(engine.Get()).Get());
    html::NodeRef read = ReadByBrowser(saved);
    EXPECT_EQ(LiveHandlers(read.Get()), 0) << saved;
    EXPECT_EQ(html::Utf16To8(ShownText(read.Get(), "xmp")), html::Utf16To8(answer)) << saved;
  }
}

// In SVG or MathML an XMP or a PLAINTEXT is an ordinary element: what looks like a tag in it is
// one, and stays an element in both modes.
TEST_F(SavedPages, AnXmpOrPlaintextInForeignContentKeepsItsElements) {
  for (const char* page : {"<svg><xmp><g>one</g></xmp></svg>", "<math><plaintext><mi>two</mi></plaintext></math>"}) {
    for (bool quickMode : {false, true}) {
      SCOPED_TRACE(std::string(page) + (quickMode ? " quick" : " structured"));
      ComPtr<orvtest::TestEngine> engine = orvtest::TestEngine::Make();
      const std::string saved =
          TranslatedAndSaved(page, quickMode, false, ComPtr<ITranslationEngine>(engine.Get()).Get());
      html::NodeRef read = ReadByBrowser(saved);
      int foreign = 0;
      for (const html::Node* node = read->firstChild; node; node = node->NextInTree(read.Get())) {
        foreign += node->IsElement() && (node->tagName == "g" || node->tagName == "mi");
      }
      EXPECT_EQ(foreign, 1) << saved;
    }
  }
}

}  // namespace

namespace {

// An XMP in MathML is no raw text: its comment stays a comment in quick mode (found by fuzzing,
// as the next case).
TEST_F(SavedPages, AnXmpInMathMlKeepsItsMarkup) {
  ComPtr<ITranslationEngine> engine(engines::MakeEngine<engines::PseudoEngine>().Get());
  const std::string saved = TranslatedAndSaved("<p>x</p><math><xmp><!--e-->y</xmp></math>", true, false, engine.Get());
  EXPECT_NE(saved.find("<xmp><!--e-->"), std::string::npos) << saved;
  // Nor is "<plaintext>" in an XMP's text the start of raw text: the end tag after it is markup.
  const std::string plain = TranslatedAndSaved("<p>x</p><xmp><plaintext>", true, false, engine.Get());
  EXPECT_NE(plain.find("<xmp><plaintext></xmp>"), std::string::npos) << plain;
}

}  // namespace
