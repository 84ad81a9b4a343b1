#include "tests/faults/page_texts.h"

#include <algorithm>
#include <array>

#include "engines/pseudo_engine.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "tests/support/document_elements.h"

namespace textcheck {
namespace {

void AppendLine(std::u16string& out, const Bstr& text) {
  if (text.IsNull()) return;
  out += text.View();
  out += u'\n';
}

void AppendAttributeTexts(IHTMLElement* element, std::u16string& out) {
  Bstr title;
  if (SUCCEEDED(element->get_title(title.Out()))) AppendLine(out, title);
  ComPtr<IHTMLImgElement> image;
  ComPtr<IHTMLAreaElement> area;
  ComPtr<IHTMLInputButtonElement> input;
  Bstr value;
  if (QueryInterfaceFor(element, image) && SUCCEEDED(image->get_alt(value.Out()))) AppendLine(out, value);
  if (QueryInterfaceFor(element, area) && SUCCEEDED(area->get_alt(value.Out()))) AppendLine(out, value);
  if (QueryInterfaceFor(element, input) && SUCCEEDED(input->get_value(value.Out()))) AppendLine(out, value);
}

// Maps every pseudo look-alike back to its letter; everything else to itself.
const std::array<char16_t, 0x10000>& FoldTable() {
  static const std::array<char16_t, 0x10000> table = [] {
    std::array<char16_t, 0x10000> folded{};
    for (size_t unit = 0; unit < folded.size(); ++unit) folded[unit] = static_cast<char16_t>(unit);
    for (char16_t letter = u'A'; letter <= u'z'; ++letter) {
      if (letter > u'Z' && letter < u'a') continue;
      const char16_t alike = engines::PseudoLetter(letter);
      if (alike != letter) folded[alike] = letter;
    }
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) folded[letter] = static_cast<char16_t>(letter - u'A' + u'a');
    for (size_t unit = 0; unit < folded.size(); ++unit) {
      const char16_t f = folded[unit];
      if (f >= u'A' && f <= u'Z') folded[unit] = static_cast<char16_t>(f - u'A' + u'a');
    }
    return folded;
  }();
  return table;
}

bool IsWordCharacter(char16_t unit) {
  if ((unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9')) return true;
  if (unit < 0xC0 || unit == 0xD7 || unit == 0xF7) return false;
  if (unit >= 0x2000 && unit <= 0x2BFF) return false;  // punctuation, arrows, symbols, boxes
  if (unit >= 0x3000 && unit <= 0x303F) return false;  // CJK punctuation
  if (unit >= 0xFE30 && unit <= 0xFE4F) return false;
  if (unit == 0xFEFF || unit == 0xFFFD) return false;
  return true;
}

// Buttons and options are written as plain text (an option's text, as the DOM sets it, replaces
// its children): markup inside them is not expected to stay.
bool IsInsidePlainTextControl(IHTMLElement* element) {
  ComPtr<IHTMLElement> parent;
  for (element->get_parentElement(parent.Out()); parent;) {
    Bstr tag;
    parent->get_tagName(tag.Out());
    if (tag.View() == u"BUTTON" || tag.View() == u"OPTION") return true;
    ComPtr<IHTMLElement> next;
    parent->get_parentElement(next.Out());
    parent = next;
  }
  return false;
}

bool IsHiddenContentTag(std::u16string_view tagName) {
  // Elements of SVG and MathML keep the case of their names ("svg", "title" inside an SVG).
  std::u16string tag(tagName);
  for (char16_t& unit : tag) {
    if (unit >= u'a' && unit <= u'z') unit = char16_t(unit - u'a' + u'A');
  }
  for (std::u16string_view hidden :
       {u"TITLE", u"IFRAME", u"FRAME", u"OBJECT", u"EMBED", u"APPLET", u"VIDEO", u"AUDIO", u"CANVAS", u"SVG", u"METER",
        u"PROGRESS", u"KEYGEN", u"DATALIST", u"NOEMBED", u"NOFRAMES"}) {
    if (tag == hidden) return true;
  }
  return false;
}

// An ANNOTATION-XML is an integration point only when it says that it holds HTML; else what
// the parser puts in it is MathML (a TITLE there too).
bool IsHtmlAnnotation(IHTMLElement* element) {
  Bstr encoding;
  if (FAILED(element->getAttribute(Bstr(u"encoding").Get(), encoding.Out()))) return false;
  std::u16string value = encoding.Str();
  for (char16_t& unit : value) {
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit - u'A' + u'a');
  }
  return value == u"text/html" || value == u"application/xhtml+xml";
}

// True for an element of MathML: one inside a MATH element (or the MATH itself) with no
// integration point between, where the parser puts HTML elements again. The object model gives
// the tag only, in upper case for every namespace.
bool IsMathMlElement(IHTMLElement* element) {
  ComPtr<IHTMLElement> at(element);
  for (bool self = true; at; self = false) {
    Bstr tag;
    at->get_tagName(tag.Out());
    if (tag.View() == u"MATH") return true;
    for (std::u16string_view point : {u"MI", u"MO", u"MN", u"MS", u"MTEXT"}) {
      if (!self && tag.View() == point) return false;
    }
    if (!self && tag.View() == u"ANNOTATION-XML" && IsHtmlAnnotation(at.Get())) return false;
    ComPtr<IHTMLElement> parent;
    at->get_parentElement(parent.Out());
    at = parent;
  }
  return false;
}

// Content that shows no text of its own where it stands: HTML elements of those names (a MathML
// element of the same name flows as text).
bool IsHiddenContent(IHTMLElement* element, std::u16string_view tag) {
  return IsHiddenContentTag(tag) && !IsMathMlElement(element);
}

// The controls are HTML elements (known by their interfaces): a MathML or SVG element of the
// same name is no control, and its text flows with the text around it.
bool IsControlInPlainText(IHTMLElement* element, std::u16string_view tag) {
  ComPtr<IHTMLSelectElement> select;
  ComPtr<IHTMLTextAreaElement> textArea;
  ComPtr<IHTMLButtonElement> button;
  if (tag == u"SELECT") return QueryInterfaceFor(element, select);
  if (tag == u"TEXTAREA") return QueryInterfaceFor(element, textArea);
  if (tag == u"BUTTON") return QueryInterfaceFor(element, button);
  return IsHiddenContent(element, tag);
}

bool IsInside(IHTMLElement* element, IHTMLElement* container) {
  VARIANT_BOOL inside = VARIANT_FALSE;
  return SUCCEEDED(container->contains(element, &inside)) && inside == VARIANT_TRUE;
}

}  // namespace

std::map<std::u16string, int> ElementTags(IHTMLDocument2* document) {
  std::map<std::u16string, int> counts;
  for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
    Bstr tag;
    element->get_tagName(tag.Out());
    if (tag.View() != u"!" && !IsInsidePlainTextControl(element.Get())) ++counts[tag.Str()];
  }
  return counts;
}

std::string TagDifference(const std::map<std::u16string, int>& before, const std::map<std::u16string, int>& after) {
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

std::u16string PageText(IHTMLDocument2* document) {
  std::u16string out;
  if (!document) return out;
  Bstr title;
  if (SUCCEEDED(document->get_title(title.Out()))) AppendLine(out, title);
  ComPtr<IHTMLElement> body;
  Bstr bodyText;
  std::u16string shown;
  if (SUCCEEDED(document->get_body(body.Out())) && body && SUCCEEDED(body->get_innerText(bodyText.Out()))) {
    shown = bodyText.Str();
  }
  std::u16string attributes;
  ComPtr<IHTMLElement> erased;  // the control whose text was taken away last
  for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
    // Markup inside buttons and options goes when their text is written (see ElementTags), and
    // the attribute texts of that markup with it, and the texts of controls and objects in it,
    // which the button's own text never held.
    if (!IsInsidePlainTextControl(element.Get())) {
      AppendAttributeTexts(element.Get(), attributes);
      continue;
    }
    // A control inside one whose text went already (a BUTTON in a SELECT) has no text left to
    // take away.
    if (erased && IsInside(element.Get(), erased.Get())) continue;
    Bstr tag;
    element->get_tagName(tag.Out());
    Bstr text;
    if (IsControlInPlainText(element.Get(), tag.View()) && SUCCEEDED(element->get_innerText(text.Out())) &&
        text.Length() > 0) {
      const size_t at = shown.find(text.View());
      if (at != std::u16string::npos) shown.erase(at, text.Length());
      erased = element;
    }
  }
  out += shown;
  out += u'\n';
  out += attributes;
  return out;
}

bool HasHiddenText(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(body.Out())) || !body) return false;
  for (const ComPtr<IHTMLElement>& element : orvtest::AllElements(document)) {
    Bstr tag;
    element->get_tagName(tag.Out());
    Bstr text;
    const bool hidden = IsHiddenContent(element.Get(), tag.View()) ||
                        (IsControlInPlainText(element.Get(), tag.View()) && IsInsidePlainTextControl(element.Get()));
    if (hidden && IsInside(element.Get(), body.Get()) && SUCCEEDED(element->get_innerText(text.Out())) &&
        !WordCharacters(text.View()).empty()) {
      return true;
    }
  }
  return false;
}

bool SameTexts(std::u16string before, std::u16string after, bool inOrder) {
  if (!inOrder) {
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
  }
  return before == after;
}

std::u16string WordCharacters(std::u16string_view text) {
  const auto& fold = FoldTable();
  std::u16string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    const char16_t folded = fold[unit];
    if (IsWordCharacter(folded)) out += folded;
  }
  return out;
}

bool IsSubsequence(std::u16string_view needle, std::u16string_view haystack) {
  size_t at = 0;
  for (char16_t unit : needle) {
    while (at < haystack.size() && haystack[at] != unit) ++at;
    if (at == haystack.size()) return false;
    ++at;
  }
  return true;
}

std::string Divergence(std::u16string_view expected, std::u16string_view actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const size_t from = at > 30 ? at - 30 : 0;
  return "at " + std::to_string(at) + ": expected \"" + Utf16ToUtf8(expected.substr(from, 80)) + "\", got \"" +
         Utf16ToUtf8(actual.substr(from, 80)) + "\"";
}

}  // namespace textcheck
