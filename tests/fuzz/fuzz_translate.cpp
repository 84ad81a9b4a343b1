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

#include "component/component_state.h"
#include "engines/pseudo_engine.h"
#include "html/page_io.h"
#include "jobs/frame_job.h"
#include "platform/com_runtime.h"
#include "platform/variant.h"
#include "tests/faults/page_texts.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool IsInsideButton(IHTMLElement* element) {
  ComPtr<IHTMLElement> parent;
  for (element->get_parentElement(parent.Out()); parent;) {
    Bstr tag;
    parent->get_tagName(tag.Out());
    if (tag.View() == u"BUTTON") return true;
    ComPtr<IHTMLElement> next;
    parent->get_parentElement(next.Out());
    parent = next;
  }
  return false;
}

// The tag of every element, counted; comments, and the markup inside buttons (both modes write a
// button's text as plain text, by design), are left out.
std::map<std::u16string, int> TagCounts(IHTMLDocument2* document) {
  std::map<std::u16string, int> counts;
  ComPtr<IHTMLElementCollection> all;
  LONG length = 0;
  if (FAILED(document->get_all(all.Out())) || !all || FAILED(all->get_length(&length))) return counts;
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IDispatch> item;
    Variant empty;
    ComPtr<IHTMLElement> element;
    if (FAILED(all->item(*Variant::Int32(i).Get(), *empty.Get(), item.Out())) || !QueryInterfaceFor(item.Get(), element)) continue;
    Bstr tag;
    element->get_tagName(tag.Out());
    if (tag.View() != u"!" && !IsInsideButton(element.Get())) ++counts[tag.Str()];
  }
  return counts;
}

std::string Describe(const std::map<std::u16string, int>& before, const std::map<std::u16string, int>& after) {
  std::string out;
  for (const auto& [tag, count] : before) {
    auto found = after.find(tag);
    const int now = found == after.end() ? 0 : found->second;
    if (now != count) out += Utf16ToUtf8(tag) + ": " + std::to_string(count) + " -> " + std::to_string(now) + "; ";
  }
  for (const auto& [tag, count] : after) {
    if (!before.count(tag)) out += Utf16ToUtf8(tag) + ": 0 -> " + std::to_string(count) + "; ";
  }
  return out;
}

void TranslateOnce(const std::string& page, int32_t quickMode, ITranslationEngine* engine) {
  const std::map<std::string, std::string> noFiles;
  html::LoadOptions options;
  options.files = &noFiles;
  html::OpenResult opened = html::OpenPageBytes(page, "page.html", options);
  if (!opened.ok) return;
  IHTMLDocument2* document = opened.page.top.Get();

  // Quick mode writes the body back as markup that is parsed again, so it can keep only what
  // the page's own markup keeps when parsed once more: compare with that where the two differ.
  const std::map<std::u16string, int> tagsBefore = TagCounts(document);
  const std::u16string textBefore = textcheck::WordCharacters(textcheck::PageText(document));
  bool reparseKeepsTree = true;
  if (quickMode == 1) {
    html::OpenResult reparsed = html::OpenPageBytes(html::SerializeDocument(document), "page.html", options);
    reparseKeepsTree = reparsed.ok && TagCounts(reparsed.page.top.Get()) == tagsBefore &&
                       textcheck::WordCharacters(textcheck::PageText(reparsed.page.top.Get())) == textBefore;
  }

  {
    ComponentState state;
    state.quickMode = quickMode;
    state.engine = ComPtr<ITranslationEngine>(engine);
    state.outDocument = opened.page.top;
    RunFrameJob(state);
  }
  const char* mode = quickMode == 1 ? "quick mode: " : "structured mode: ";

  const std::string saved = html::SerializeDocument(document);
  html::OpenResult again = html::OpenPageBytes(saved, "saved.html", options);
  FUZZ_CHECK(again.ok, mode + std::string("the translated page opens again: ") + again.error);
  if (!reparseKeepsTree) return;
  const std::map<std::u16string, int> tagsAfter = TagCounts(document);
  FUZZ_CHECK(tagsAfter == tagsBefore, mode + std::string("elements changed: ") + Describe(tagsBefore, tagsAfter));
  const std::u16string textAfter = textcheck::WordCharacters(textcheck::PageText(document));
  FUZZ_CHECK(textAfter == textBefore, mode + std::string("texts changed: ") + textcheck::Divergence(textBefore, textAfter));
}

ITranslationEngine* Engine() {
  // Set up once and kept for the process: the apartment, the run class the structured mode
  // creates, and the engine.
  static ITranslationEngine* engine = [] {
    CoInitialize(nullptr);
    new engines::FormatRunClassRegistration();
    return static_cast<ITranslationEngine*>(engines::MakeEngine<engines::PseudoEngine>().Detach());
  }();
  return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  TranslateOnce(page, 1, Engine());
  TranslateOnce(page, 0, Engine());
  return 0;
}
