// Texts the engine fails keep their source, and with the page's languages known, the elements
// that hold nothing but such text say the source's language, in both modes: the outermost one
// whose whole text kept its source, never one whose text is partly translated, never one with a
// language of its own or inside one, and nothing at all without the languages.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "engines/engine_base.h"
#include "engines/pseudo_engine.h"
#include "jobs/translate_rules.h"
#include "tests/extensions/extension_fixture.h"

namespace {

// The pseudo engine, but every text that holds "stuck" fails, as a failing engine program
// does: the engine base gives such a text back as it was.
class StuckEngine final : public engines::EngineBase {
 public:
  HRESULT TranslatePlain(std::u16string_view text, std::u16string& translation) override {
    if (text.find(u"stuck") != std::u16string_view::npos) return Fail(E_FAIL, "stuck");
    return pseudo_->TranslatePlain(text, translation);
  }
  HRESULT TranslateFormatted(const engines::FormattedText& source, engines::FormattedText& result) override {
    if (source.text.find(u"stuck") != std::u16string::npos) return Fail(E_FAIL, "stuck");
    return pseudo_->TranslateFormatted(source, result);
  }

 private:
  ComPtr<engines::PseudoEngine> pseudo_ = engines::MakeEngine<engines::PseudoEngine>();
};

struct FailedCase {
  const char* name;
  std::string body;
  // "id:lang" (":dir" too where there is one) for the body and every element with an id and
  // a lang, in document order; per mode where the modes' calls differ (structured mode sends a
  // block's inline parts as one text, quick mode each text run by itself).
  std::string quick;
  std::string structured;
  const char* target = "es";
  friend void PrintTo(const FailedCase& c, std::ostream* out) { *out << c.name; }
};

class FailedTextLanguage : public ExtensionTest, public testing::WithParamInterface<std::tuple<FailedCase, Mode>> {
 protected:
  // The languages (and directions) the elements say, as FailedCase lists them.
  std::string Languages() const {
    std::string said;
    for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document.Get())) {
      const bool body = LowerTagName(element.Get()) == u"body";
      const auto id = AttributeValue(element.Get(), u"id");
      const auto lang = AttributeValue(element.Get(), u"lang");
      if ((!body && !id) || !lang) continue;
      if (!said.empty()) said += ' ';
      said += body ? std::string("body") : Utf16ToUtf8(*id);
      said += ':' + Utf16ToUtf8(*lang);
      if (const auto dir = AttributeValue(element.Get(), u"dir")) said += ':' + Utf16ToUtf8(*dir);
    }
    return said;
  }
};

TEST_P(FailedTextLanguage, ElementsThatKeptTheirSourceSayItsLanguage) {
  const auto& [c, mode] = GetParam();
  state.extensions.sourceLanguage = u"en";
  state.extensions.targetLanguage = Utf8ToUtf16(c.target);
  ComPtr<StuckEngine> stuck = engines::MakeEngine<StuckEngine>();
  document = orvtest::ParseHtml("<html><body>" + c.body + "</body></html>");
  state.quickMode = mode == Mode::Quick;
  state.engine = ComPtr<ITranslationEngine>(stuck.Get());
  state.outDocument = document;
  RunFrameJob(state);
  EXPECT_EQ(Languages(), mode == Mode::Quick ? c.quick : c.structured) << Body();
  EXPECT_GT(stuck->FailedCalls(), 0);
}

TEST_F(ExtensionTest, WithoutTheLanguagesNoElementSaysOne) {
  ComPtr<StuckEngine> stuck = engines::MakeEngine<StuckEngine>();
  for (Mode mode : {Mode::Quick, Mode::Structured}) {
    document = orvtest::ParseHtml("<html><body><p>stuck here</p><p>fine</p></body></html>");
    state.quickMode = mode == Mode::Quick;
    state.engine = ComPtr<ITranslationEngine>(stuck.Get());
    state.outDocument = document;
    RunFrameJob(state);
    EXPECT_EQ(Page().find("lang"), std::string::npos) << ModeName(mode) << ": " << Page();
  }
}

const FailedCase kFailedCases[] = {
    {"AFailedParagraph", "<p id=\"a\">stuck here</p><p id=\"b\">fine</p>", "a:en", "a:en"},
    {"AFailedWordOfABlock", "<p id=\"a\">go <b id=\"b\">stuck</b> on</p><p>fine</p>", "b:en", "a:en"},
    {"PartlyFailedTextSaysNothing", "<p id=\"a\">fine<br>stuck</p>", "", ""},
    {"TheElementHoldingAFailedPart", "<p id=\"a\">fine<br><b id=\"b\">stuck</b></p>", "b:en", "b:en"},
    {"TheOutermostElementThatFailedWhole",
     "<div id=\"d\"><p id=\"a\">stuck one</p><p id=\"b\">stuck two</p></div><p>fine</p>", "d:en", "d:en"},
    {"ALanguageOfItsOwnStays", "<p id=\"a\" lang=\"fr\">stuck</p><p>fine</p>", "a:fr", "a:fr"},
    {"InsideALanguageOfItsOwn", "<div id=\"d\" lang=\"de\"><p id=\"a\">stuck</p></div><p>fine</p>", "d:de", "d:de"},
    {"KeptCodeInsideGoesWithIt", "<p id=\"a\">stuck <code id=\"c\">ls</code></p><p>fine</p>", "a:en", "a:en"},
    // Digits and a no-break space come back as they went with every engine: no language.
    {"DigitsSayNoLanguage", "<p id=\"a\">stuck</p><p id=\"b\">2024</p><p id=\"n\">&nbsp;</p><p>fine</p>", "a:en",
     "a:en"},
    {"TheWholeBodyFailed", "<p id=\"a\">stuck</p><p id=\"b\">stuck too</p>", "body:en", "body:en"},
    {"ADirectionWhereTheyDiffer", "<p id=\"a\">stuck</p><p>fine</p>", "a:en:ltr", "a:en:ltr", "he"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailedTextLanguage,
                         testing::Combine(testing::ValuesIn(kFailedCases),
                                          testing::Values(Mode::Quick, Mode::Structured)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

}  // namespace
