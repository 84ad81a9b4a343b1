// Every page of the corpus goes through both quick passes with an engine that marks what it
// translates; the result must save, parse again, and hold every text run marked in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/engine_object.h"
#include "html/page_io.h"
#include "jobs/component_state.h"
#include "jobs/frame_job.h"
#include "jobs/trim_blank.h"
#include "platform/com_object.h"
#include "tests/support/corpus.h"
#include "tests/support/html_fixture.h"

namespace {

constexpr char16_t kOpen = u'\u27E6';
constexpr char16_t kClose = u'\u27E7';

// Gives every text back between two marks, and remembers the texts of the body pass.
class MarkingEngine final : public engines::EngineObject<MarkingEngine> {
 public:
  explicit MarkingEngine(const ComponentState& state) : state_(state) {}
  HRESULT TranslateString(BSTR text, BSTR* translation) override {
    const std::u16string source(text ? std::u16string_view(text, TextLength(text)) : std::u16string_view());
    if (state_.phase == JobPhase::BodyPass) bodyTexts.push_back(source);
    // Nothing to mark in an empty text: null, "no text", leaves an empty input value alone.
    *translation = source.empty() ? nullptr : Bstr(kOpen + source + kClose).Detach();
    return S_OK;
  }
  HRESULT TranslateRuns(IFormatRunList*, IFormatRunList**) override { return E_NOTIMPL; }
  HRESULT CreateRunList(IFormatRunList**) override { return E_NOTIMPL; }

  std::vector<std::u16string> bodyTexts;

 private:
  const ComponentState& state_;
};

std::u16string BodyInnerHtml(IHTMLDocument2* document) { return Utf8ToUtf16(orvtest::BodyInnerHtml(document)); }

std::u16string WithoutMarks(std::u16string text) {
  std::erase(text, kOpen);
  std::erase(text, kClose);
  return text;
}

class CorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, QuickModeReachesEveryTextRunAndKeepsThePageWhole) {
  html::OpenResult opened = html::OpenPageFile(orvtest::CorpusFile(GetParam()));
  ASSERT_TRUE(opened.ok) << opened.error;

  for (const html::OpenedDocument& entry : opened.page.documents) {
    SCOPED_TRACE(entry.relativePath);
    IHTMLDocument2* document = entry.document.Get();
    const std::u16string before = BodyInnerHtml(document);

    ComponentState state;
    ComPtr<MarkingEngine> engine = MarkingEngine::Make(state);
    state.engine = ComPtr<ITranslationEngine>(engine.Get());
    state.quickMode = true;
    state.outDocument = entry.document;
    RunFrameJob(state);

    // Only marks were added: nothing lost, nothing moved. (Button contents lose their inner
    // markup in the first pass, so pages with buttons skip this comparison.)
    const std::u16string after = BodyInnerHtml(document);
    if (before.find(u"<button") == std::u16string::npos) {
      EXPECT_EQ(WithoutMarks(after), before);
    }

    // Every run that reached the engine came back marked, in order.
    size_t position = 0;
    for (const std::u16string& text : engine->bodyTexts) {
      const size_t found = after.find(kOpen + text + kClose, position);
      ASSERT_NE(found, std::u16string::npos) << "run not back in place: " << Utf16ToUtf8(text);
      position = found + text.size() + 2;
    }
    // And every text of the body went to the engine: what the marks leave out is blank, or
    // markup that stands as raw text in fallback content (NOFRAMES). The raw text that an IFRAME,
    // NOEMBED or NOFRAMES holds is shown nowhere and goes to no engine. A FRAMESET has no text
    // of its own for the body pass.
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(document->get_body(body.Out()), S_OK);
    ComPtr<IHTMLBodyElement> isBody;
    if (!body.As(isBody)) continue;
    Bstr innerText;
    body->get_innerText(innerText.Out());
    std::u16string visible = innerText.Str();
    for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
      Bstr tag, fallback;
      element->get_tagName(tag.Out());
      if (tag.View() != u"IFRAME" && tag.View() != u"NOEMBED" && tag.View() != u"NOFRAMES") continue;
      element->get_innerText(fallback.Out());
      const size_t at = fallback.View().empty() ? std::u16string::npos : visible.find(fallback.View());
      if (at != std::u16string::npos) visible.erase(at, fallback.View().size());
    }
    int depth = 0;
    bool inTag = false;
    std::u16string unmarked;
    for (char16_t c : visible) {
      if (c == kOpen) {
        ++depth;
      } else if (c == kClose) {
        --depth;
      } else if (depth == 0 && c == u'<') {
        inTag = true;
      } else if (depth == 0 && inTag) {
        inTag = c != u'>';
      } else if (depth == 0 && !IsBlankUnit(c)) {
        unmarked += c;
      }
    }
    EXPECT_EQ(Utf16ToUtf8(unmarked), "") << "text that the engine never saw";
  }

  // The translated page saves and parses again.
  const std::string saved = html::SerializeDocument(opened.page.top.Get());
  html::OpenResult again = html::OpenPageBytes(saved, "again.html");
  EXPECT_TRUE(again.ok) << again.error;
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusTest, testing::ValuesIn(orvtest::CorpusPagePaths()),
                         [](const auto& info) { return orvtest::CorpusPageName(info.param); });

}  // namespace
