// The body pass: the body's HTML text cut into markup and text runs, every run that holds more
// than blanks translated, and the body rewritten with the result in one write.
//
// The pass works on the UTF-16 text itself, so that characters of every script come back as
// they were; positions and progress count UTF-16 units.
#include "quick/body_runs.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "jobs/kept_text.h"
#include "jobs/message_pump.h"
#include "jobs/page_language.h"
#include "jobs/progress.h"
#include "jobs/translate_rules.h"
#include "jobs/trim_blank.h"
#include "quick/kept_markup.h"
#include "quick/kept_source_marks.h"
#include "quick/markup_cutter.h"

namespace {

// Appends a translation that goes back into markup: a '<' in it would open a tag.
void AppendAsMarkupText(std::u16string& result, std::u16string_view translation) {
  for (char16_t c : translation) {
    if (c == u'<') {
      result += u"&lt;";
    } else {
      result += c;
    }
  }
}

// Appends a translation that goes back into shown raw text (XMP, PLAINTEXT), where a character
// reference reads as itself: as the engine gave it, with a zero-width space after each '<', so
// that no tag can start there (the element's own end tag least of all) and it still looks as the
// engine said. Every '<', not only those of the element's end tag: an XMP in SVG is no raw text,
// and the body's markup does not tell which one this is.
void AppendAsRawText(std::u16string& result, std::u16string_view translation) {
  for (char16_t c : translation) {
    result += c;
    if (c == u'<') result += u'\x200B';
  }
}

// Appends the translation of one text run, or the run itself when it is only blanks or the
// engine gives nothing back (a failing engine must not delete the page's text). Says whether
// what language the run is in now (LanguageOfAnswer).
RunOutcome AppendTranslatedRun(ComponentState& state, std::u16string_view run, bool rawText, std::u16string& result) {
  Bstr text(run);
  if (text.IsNull() || !TrimBlank(text)) {
    result += run;
    return RunOutcome::Untouched;
  }
  Bstr translation;
  if (state.engine) state.engine->TranslateString(text.Get(), translation.Out());
  const UINT translatedLength = TextLength(translation.Get());
  if (translatedLength == 0) {
    result += run;
    return state.engine ? RunOutcome::KeptSource : RunOutcome::Untouched;
  }

  // The blanks around the word belong to the markup's layout: "Click <a>here</a> to go on".
  size_t leading = 0;
  while (leading < run.size() && IsBlankUnit(run[leading])) ++leading;
  size_t trailing = 0;
  while (trailing < run.size() - leading && IsBlankUnit(run[run.size() - 1 - trailing])) ++trailing;
  if (text.Length() != run.size() - leading - trailing) leading = trailing = 0;  // trim could not allocate

  result += run.substr(0, leading);
  if (rawText)
    AppendAsRawText(result, std::u16string_view(translation.Get(), translatedLength));
  else
    AppendAsMarkupText(result, std::u16string_view(translation.Get(), translatedLength));
  result += run.substr(run.size() - trailing);
  switch (LanguageOfAnswer(std::u16string_view(text.Get(), TextLength(text.Get())),
                           std::u16string_view(translation.Get(), translatedLength))) {
    case AnswerLanguage::Target:
      return RunOutcome::Translated;
    case AnswerLanguage::Source:
      return RunOutcome::KeptSource;
    case AnswerLanguage::Neither:
      break;
  }
  return RunOutcome::Untouched;
}

// The same, with the run's identifiers and glossary terms cut out as markup is: the text between
// them is translated piece by piece, and they stand in the result as they are (a term with a
// target, as its target).
RunOutcome AppendRunKeepingText(ComponentState& state, std::u16string_view run, bool rawText, std::u16string& result) {
  const KeptTextRules& rules = state.extensions.keptText;
  const std::vector<KeptSpan> spans = rules.Any() ? FindKeptSpans(rules, run) : std::vector<KeptSpan>();
  if (spans.empty()) return AppendTranslatedRun(state, run, rawText, result);
  bool translated = false, keptSource = false;
  auto piece = [&](std::u16string_view text) {
    if (text.empty()) return;
    const RunOutcome outcome = AppendTranslatedRun(state, text, rawText, result);
    translated = translated || outcome == RunOutcome::Translated;
    keptSource = keptSource || outcome == RunOutcome::KeptSource;
  };
  size_t at = 0;
  for (const KeptSpan& span : spans) {
    piece(run.substr(at, size_t(span.start) - at));
    const std::u16string_view own = run.substr(size_t(span.start), size_t(span.length));
    if (span.text == own) {
      // Kept text is in the source's language, as a kept element's is.
      result += own;
      keptSource = keptSource || std::any_of(own.begin(), own.end(), [](char16_t c) { return IsAsciiAlpha(c); });
    } else if (rawText) {
      AppendAsRawText(result, span.text);
      translated = true;
    } else {
      for (char16_t c : span.text) {
        result += c == u'<'   ? std::u16string_view(u"&lt;")
                  : c == u'&' ? std::u16string_view(u"&amp;")
                              : std::u16string_view(&c, 1);
      }
      translated = true;
    }
    at = size_t(span.start) + size_t(span.length);
  }
  piece(run.substr(at));
  return translated ? RunOutcome::Translated : keptSource ? RunOutcome::KeptSource : RunOutcome::Untouched;
}

// The attributes a start tag receives when its element's whole text kept its source.
std::u16string SourceLanguageAttribute(const PageExtensions& extensions) {
  std::u16string attribute = u" lang=\"";
  for (char16_t c : extensions.sourceLanguage) {
    if (c == u'"') {
      attribute += u"&quot;";
    } else if (c == u'&') {
      attribute += u"&amp;";
    } else if (c == u'<') {
      attribute += u"&lt;";
    } else {
      attribute += c;
    }
  }
  return attribute + u"\"";
}

std::u16string SourceDirectionAttribute(const PageExtensions& extensions) {
  const std::u16string_view direction = SourceDirection(extensions);
  std::u16string attribute;
  if (!direction.empty()) attribute.append(u" dir=\"").append(direction).append(u"\"");
  return attribute;
}

bool ReadBodyHtml(ComponentState& state, ComPtr<IHTMLElement>& body, Bstr& html) {
  if (!state.outDocument) return false;
  if (FAILED(state.outDocument->get_body(body.Out())) || !body) return false;
  ComPtr<IHTMLBodyElement> bodyElement;
  if (!body.As(bodyElement)) return false;
  ComPtr<IHTMLTxtRange> range;
  if (FAILED(bodyElement->createTextRange(range.Out())) || !range) return false;
  return SUCCEEDED(range->get_htmlText(html.Out()));
}

void RebuildBody(ComponentState& state, IHTMLElement* body, std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size() + text.size() / 2);
  size_t position = 0;
  const PageExtensions& extensions = state.extensions;
  KeptMarkupTracker kept(extensions, IsTranslatable(extensions, body));
  // Elements whose text all kept its source say the source's language; only when the page is
  // to say its languages.
  const bool marking = SaysKeptSourceLanguage(extensions);
  KeptSourceMarks sourceMarks(marking ? SourceLanguageAttribute(extensions) : std::u16string(),
                              marking ? SourceDirectionAttribute(extensions) : std::u16string(),
                              marking && ChildrenTakeRootLanguage(body));
  for (;;) {
    const MarkupChunk chunk = CutMarkupChunk(text, position);
    if (marking) sourceMarks.Step(chunk.Markup(text), result.size());
    result += chunk.Markup(text);
    PumpMessages();
    const std::u16string_view run = chunk.Run(text);
    if (extensions.KeepsElements()) kept.Step(chunk.Markup(text));
    if (chunk.rawRun || !kept.Translatable()) {
      result += run;
    } else if (!run.empty()) {
      const RunOutcome outcome = AppendRunKeepingText(state, run, !chunk.rawTextOf.empty(), result);
      if (marking) sourceMarks.Run(outcome);
    }
    position = chunk.runEnd;
    if (position == text.size()) {
      const bool bodyKeptSource = marking && sourceMarks.Finish(result);
      Bstr rebuilt(result);
      if (!rebuilt.IsNull()) body->put_innerHTML(rebuilt.Get());
      if (bodyKeptSource) MarkSourceLanguage(extensions, body);
      return;
    }
    state.progressDone = static_cast<int32_t>(position);
    ReportProgress(state);
    if (state.stopRequested) return;  // the runs translated so far are dropped
  }
}

}  // namespace

void TranslateBodyRuns(ComponentState& state) {
  ComPtr<IHTMLElement> body;
  Bstr html;
  if (!ReadBodyHtml(state, body, html)) return;
  const UINT length = TextLength(html.Get());
  state.progressTotal = static_cast<int32_t>(length);
  if (length == 0) return;
  try {
    RebuildBody(state, body.Get(), std::u16string_view(html.Get(), length));
  } catch (const std::bad_alloc&) {
    // Out of memory while the result grew: the body keeps its text.
  }
}
