// Both translation modes end to end on an arbitrary page, with the pseudo engine. After the job:
//  - the page saves, and the saved page opens again;
//  - every element is still there (the same tags as often as before: the structured mode may
//    exchange elements, which moves them but keeps them);
//  - every text a reader sees came back translated or stands unchanged: the pseudo engine only
//    turns letters into look-alikes, so folding them back gives the page's texts as they were,
//    in their order (nothing lost, nothing doubled);
//  - the saved page, read by a browser with scripts on, runs no event handler that the page
//    itself did not (what a mode wrote, saved, never turns into live markup).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engines/pseudo_engine.h"
#include "html/charset.h"
#include "html/page_io.h"
#include "html/parser.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "tests/faults/page_texts.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Event handlers (name and code) a browser with scripts on would run: outside TEMPLATE content.
std::set<std::pair<std::string, std::u16string>> LiveHandlersWithScripting(std::u16string_view text) {
  html::NodeRef document(new html::Document());
  std::string error;
  html::ParseOptions parse;
  parse.scripting = true;
  html::ParseDocumentText(text, static_cast<html::Document*>(document.Get()), error, parse);
  std::set<std::pair<std::string, std::u16string>> live;
  for (const html::Node* node = document->firstChild; node;) {
    if (node->IsHtmlElement("template")) {
      node = node->NextSkippingChildren(document.Get());
      continue;
    }
    if (node->IsElement()) {
      for (const html::Attribute& attribute : node->attributes) {
        if (attribute.name.rfind("on", 0) == 0) live.emplace(attribute.name, attribute.value);
      }
    }
    node = node->NextInTree(document.Get());
  }
  return live;
}

void TranslateOnce(const std::string& page, bool quickMode, ITranslationEngine* engine) {
  const std::map<std::string, std::string> noFiles;
  html::LoadOptions options;
  options.files = &noFiles;
  html::OpenResult opened = html::OpenPageBytes(page, "page.html", options);
  if (!opened.ok) return;
  IHTMLDocument2* document = opened.page.top.Get();

  // Quick mode writes the body back as markup that is parsed again (put_innerHTML), so it can
  // keep only what the body's own markup keeps when put back that way: where that alone changes
  // the tree, the page is not compared. (It does on pages in quirks mode that hold <p><table>:
  // the fragment is parsed as if in no-quirks mode; see the findings.)
  const std::map<std::u16string, int> tagsBefore = textcheck::ElementTags(document);
  const std::u16string textBefore = textcheck::WordCharacters(textcheck::PageText(document));
  const bool hiddenText = textcheck::HasHiddenText(document);
  bool reparseKeepsTree = true;
  if (quickMode) {
    html::OpenResult reparsed = html::OpenPageBytes(page, "page.html", options);
    ComPtr<IHTMLElement> body;
    Bstr markup;
    if (reparsed.ok && SUCCEEDED(reparsed.page.top->get_body(body.Out())) && body &&
        SUCCEEDED(body->get_innerHTML(markup.Out()))) {
      body->put_innerHTML(markup.Get());
    }
    reparseKeepsTree = reparsed.ok && textcheck::ElementTags(reparsed.page.top.Get()) == tagsBefore &&
                       textcheck::WordCharacters(textcheck::PageText(reparsed.page.top.Get())) == textBefore;
  }

  {
    ComponentState state;
    state.quickMode = quickMode;
    state.engine = ComPtr<ITranslationEngine>(engine);
    state.outDocument = opened.page.top;
    RunFrameJob(state);
  }
  const char* mode = quickMode ? "quick mode: " : "structured mode: ";

  // The modes keep every element and text (compared before saving: the save may neutralise
  // markup that would read back as other markup, html/save_check.h).
  if (reparseKeepsTree) {
    const std::map<std::u16string, int> tagsAfter = textcheck::ElementTags(document);
    FUZZ_CHECK(tagsAfter == tagsBefore,
               mode + std::string("elements changed: ") + textcheck::TagDifference(tagsBefore, tagsAfter));
    const std::u16string textAfter = textcheck::WordCharacters(textcheck::PageText(document));
    FUZZ_CHECK(textcheck::SameTexts(textBefore, textAfter, !hiddenText),
               mode + std::string("texts changed: ") + textcheck::Divergence(textBefore, textAfter));
  }

  const std::string saved = html::SerializeDocument(document);
  html::OpenResult again = html::OpenPageBytes(saved, "saved.html", options);
  FUZZ_CHECK(again.ok, mode + std::string("the translated page opens again: ") + again.error);
  // Read by a browser with scripts on, the translated page runs no handler the page did not.
  const auto before = LiveHandlersWithScripting(html::DecodePage(page, "").text);
  for (const auto& [name, code] : LiveHandlersWithScripting(Utf8ToUtf16(saved))) {
    FUZZ_CHECK(before.count({name, code}) != 0, mode + std::string("the saved page runs a handler the page did not: ") +
                                                    name + "=" + Utf16ToUtf8(code) + "\n--- saved\n" + saved);
  }
}

ITranslationEngine* Engine() {
  // Set up once and kept for the process: the apartment, the run class the structured mode
  // creates, and the engine.
  [[maybe_unused]] static engines::FormatRunClassRegistration* registration = nullptr;
  static ITranslationEngine* engine = [] {
    CoInitialize(nullptr);
    registration = new engines::FormatRunClassRegistration();
    return static_cast<ITranslationEngine*>(engines::MakeEngine<engines::PseudoEngine>().Detach());
  }();
  return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  TranslateOnce(page, true, Engine());
  TranslateOnce(page, false, Engine());
  return 0;
}
