// Both translation modes end to end on an arbitrary page, with the pseudo engine. After the job:
//  - the page saves, and the saved page opens again;
//  - every element is still there (the same tags as often as before: the structured mode may
//    exchange elements, which moves them but keeps them);
//  - every text a reader sees came back translated or stands unchanged: the pseudo engine only
//    turns letters into look-alikes, so folding them back gives the page's texts as they were,
//    in their order (nothing lost, nothing doubled).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "platform/com_runtime.h"
#include "tests/faults/page_texts.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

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

  const std::string saved = html::SerializeDocument(document);
  html::OpenResult again = html::OpenPageBytes(saved, "saved.html", options);
  FUZZ_CHECK(again.ok, mode + std::string("the translated page opens again: ") + again.error);
  if (!reparseKeepsTree) return;
  const std::map<std::u16string, int> tagsAfter = textcheck::ElementTags(document);
  FUZZ_CHECK(tagsAfter == tagsBefore,
             mode + std::string("elements changed: ") + textcheck::TagDifference(tagsBefore, tagsAfter));
  const std::u16string textAfter = textcheck::WordCharacters(textcheck::PageText(document));
  FUZZ_CHECK(textcheck::SameTexts(textBefore, textAfter, !hiddenText),
             mode + std::string("texts changed: ") + textcheck::Divergence(textBefore, textAfter));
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
