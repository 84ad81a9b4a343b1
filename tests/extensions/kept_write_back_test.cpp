// A reordering engine (the pseudo engine with the words of each sentence reversed) moves a
// block's formatted parts, kept ones among them, across one another: whatever it answers, not
// one character inside a kept element changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engines/pseudo_engine.h"
#include "jobs/translate_rules.h"
#include "tests/extensions/extension_fixture.h"

namespace {

class KeptWriteBack : public ExtensionTest {
 protected:
  // The inner HTML of every kept element of the page, sorted.
  std::vector<std::string> KeptContents() const {
    std::vector<std::string> contents;
    for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document.Get())) {
      if (LowerTagName(element.Get()) == u"!" ||
          OwnTranslateState(state.extensions, element.Get()) != TranslateState::No) {
        continue;
      }
      Bstr html;
      element->get_innerHTML(html.Out());
      contents.push_back(html.Utf8());
    }
    std::sort(contents.begin(), contents.end());
    return contents;
  }

  // Translates `paragraph` in `mode` with the reversing engine; a failure when a kept element
  // changed.
  void ExpectKeptUnchanged(const std::string& paragraph, Mode mode) {
    document = orvtest::ParseHtml("<body>" + paragraph + "</body>");
    const std::vector<std::string> before = KeptContents();
    ComPtr<engines::PseudoEngine> reverse =
        engines::MakeEngine<engines::PseudoEngine>(engines::PseudoOptions{.reverse = true});
    state.quickMode = mode == Mode::Quick;
    state.engine = ComPtr<ITranslationEngine>(reverse.Get());
    state.outDocument = document;
    RunFrameJob(state);
    EXPECT_EQ(KeptContents(), before) << ModeName(mode) << ": " << paragraph << "\n  became " << Body();
  }
};

// Each paragraph once wrote over a kept element: its text placed outside the part around it, a
// range written beside it that began inside it, a range written across it.
TEST_F(KeptWriteBack, ScatteredPartsLeaveKeptTextAlone) {
  for (const char* paragraph : {
           "<p>three. <code> six!</code><a href=\"#\"><code>seven</code></a><b>four <code>x</code></b> </p>",
           "<p><code> two</code> <code>two </code><b>four <code>x</code></b> <i>three.</i> <a href=\"#\"><code>three."
           "</code></a><i>six!</i> <span class=\"notranslate\">seven three.</span> three. <i>six!</i> </p>",
           "<p>six! <span class=\"notranslate\">two two</span><span class=\"notranslate\"> two one </span><i>seven</i> "
           "<i>three.</i> two <span class=\"notranslate\">two four</span><i>one</i>five, </p>",
       }) {
    ExpectKeptUnchanged(paragraph, Mode::Structured);
  }
}

// Paragraphs made of words, kept code (with blanks inside at either end or not), formatted
// parts holding code, links around code and kept spans of several words, in both modes.
TEST_F(KeptWriteBack, MixedParagraphsLeaveKeptTextAlone) {
  std::mt19937 random(14);
  const char* words[] = {"one", "two", "three.", "four", "five,", "six!", "seven"};
  auto word = [&] { return std::string(words[random() % 7]); };
  auto maybeBlank = [&] { return random() % 3 == 0 ? std::string(" ") : std::string(); };
  for (int i = 0; i < 400 && !HasFailure(); ++i) {
    std::string paragraph = "<p>";
    for (int parts = 2 + int(random() % 8); parts > 0; --parts) {
      switch (random() % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
          paragraph += word() + " ";
          break;
        case 4:
        case 5:
          paragraph += "<code>" + maybeBlank() + word() + maybeBlank() + "</code>" + maybeBlank();
          break;
        case 6:
          paragraph +=
              "<b>" + word() + " <code>" + maybeBlank() + "x" + maybeBlank() + "</code>" + maybeBlank() + "</b> ";
          break;
        case 7:
          paragraph += "<span class=\"notranslate\">" + maybeBlank() + word() + " " + word() + maybeBlank() +
                       "</span>" + maybeBlank();
          break;
        case 8:
          paragraph += "<i>" + word() + "</i>" + maybeBlank();
          break;
        default:
          paragraph += "<a href=\"#\"><code>" + word() + "</code></a>" + maybeBlank();
      }
    }
    paragraph += "</p>";
    for (Mode mode : {Mode::Structured, Mode::Quick}) ExpectKeptUnchanged(paragraph, mode);
  }
}

}  // namespace
