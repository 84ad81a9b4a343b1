// A random program of text-range operations on a page, with the object model's promises checked
// after every step, on every range still held:
//  - a range's start never stands after its end, and a range whose ends compare equal reads "";
//  - the text of a range is the text of its two halves joined (cut at any place inside it), with
//    at most one line break between them, where a block boundary at the cut falls out of both;
//  - compareEndPoints is antisymmetric, inRange agrees with it, a failed findText leaves the
//    range where it was and a successful one covers the text searched for;
//  - all of this still holds after the tree was edited, through the range or through elements
//    (a range whose owner was removed refuses to work, as its ends left the owner).
//
// Input: the program is read from the end of the input (FuzzedDataProvider's integers), the page
// is whatever stays at its front, so any HTML file is a seed.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "html/page_io.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/variant.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr size_t kRanges = 4;
constexpr int kMaxSteps = 40;

const char16_t* const kEnds[] = {u"StartToStart", u"StartToEnd", u"EndToStart", u"EndToEnd"};
// Where "StartToEnd" of a with b is compared, "EndToStart" of b with a gives the opposite.
const int kMirror[] = {0, 2, 1, 3};

const char16_t* const kTexts[] = {
    u"", u"x", u"two words", u"line\r\nbreak", u"<b>&amp;</b>", u"  blanks  ", u"\u00E9\u4E2D\U0001F600", u"tab\there"};
const char16_t* const kMarkup[] = {u"",
                                   u"<b>bold</b> text",
                                   u"<p>one</p><p>two</p>",
                                   u"a<br>b",
                                   u"<table><tr><td>cell</td></tr></table>",
                                   u"<!-- note --><span>s</span>",
                                   u"<pre>  kept\n</pre>",
                                   u"<button>in <i>button</i></button><textarea>area</textarea>"};
const char16_t* const kWhere[] = {u"BeforeBegin", u"afterbegin", u"BEFOREEND", u"AfterEnd"};

struct Step {
  uint8_t op;
  uint8_t a;
  uint8_t b;
  int16_t c;
};

std::u16string TextOf(IHTMLTxtRange* range) {
  Bstr text;
  range->get_text(text.Out());
  return text.Str();
}

LONG Compare(IHTMLTxtRange* range, int how, IHTMLTxtRange* other, HRESULT* status = nullptr) {
  LONG result = 0;
  HRESULT hr = range->compareEndPoints(Bstr(std::u16string_view(kEnds[how])).Get(), other, &result);
  if (status) *status = hr;
  return result;
}

ComPtr<IHTMLTxtRange> Duplicate(IHTMLTxtRange* range) {
  ComPtr<IHTMLTxtRange> copy;
  if (FAILED(range->duplicate(copy.Out()))) copy.Reset();
  FUZZ_CHECK(copy, "duplicate gives a range");
  return copy;
}

LONG Move(IHTMLTxtRange* range, bool start, LONG count) {
  LONG moved = 0;
  Bstr unit(u"Character");
  if (start)
    range->moveStart(unit.Get(), count, &moved);
  else
    range->moveEnd(unit.Get(), count, &moved);
  return moved;
}

std::string Show(std::u16string_view text) { return "\"" + Utf16ToUtf8(text) + "\""; }

// The promises one range keeps at any time; `cut` chooses where its text is split.
void CheckRange(IHTMLTxtRange* range, int cut) {
  HRESULT usable = S_OK;
  const LONG order = Compare(range, 1, range, &usable);
  // A range whose owner element was removed from the tree has its ends outside the owner (live
  // ranges follow the removal); it refuses every operation from then on, and promises nothing.
  if (FAILED(usable)) return;
  FUZZ_CHECK(order <= 0, "start after end");
  FUZZ_CHECK(Compare(range, 0, range) == 0 && Compare(range, 3, range) == 0, "an end differs from itself");
  const std::u16string whole = TextOf(range);
  if (order == 0) FUZZ_CHECK(whole.empty(), "a collapsed range reads " + Show(whole));

  // Cut the range after up to `cut` characters and read both halves.
  ComPtr<IHTMLTxtRange> first = Duplicate(range);
  first->collapse(VARIANT_TRUE);
  Move(first.Get(), false, cut);
  if (Compare(first.Get(), 3, range) > 0) first->setEndPoint(Bstr(u"EndToEnd").Get(), range);
  FUZZ_CHECK(Compare(first.Get(), 0, range) == 0, "the first half starts where the range does");
  ComPtr<IHTMLTxtRange> second = Duplicate(range);
  second->setEndPoint(Bstr(u"StartToEnd").Get(), first.Get());
  FUZZ_CHECK(Compare(second.Get(), 3, range) == 0, "the second half ends where the range does");
  const std::u16string head = TextOf(first.Get());
  const std::u16string tail = TextOf(second.Get());
  FUZZ_CHECK(whole == head + tail || whole == head + u"\r\n" + tail,
             "the halves " + Show(head) + " and " + Show(tail) + " do not make " + Show(whole));

  // Any range lies inside itself; a move there and back returns to the same place.
  VARIANT_BOOL inside = VARIANT_FALSE;
  range->inRange(range, &inside);
  FUZZ_CHECK(inside == VARIANT_TRUE, "a range is not inside itself");
  ComPtr<IHTMLTxtRange> walker = Duplicate(range);
  const LONG there = Move(walker.Get(), true, cut);
  const LONG back = Move(walker.Get(), true, -there);
  FUZZ_CHECK(back == -there && Compare(walker.Get(), 0, range) == 0,
             "moving the start by " + std::to_string(there) + " and back does not return");
}

bool Usable(IHTMLTxtRange* range) {
  HRESULT status = S_OK;
  Compare(range, 0, range, &status);
  return SUCCEEDED(status);
}

void CheckPair(IHTMLTxtRange* a, IHTMLTxtRange* b) {
  if (!Usable(a) || !Usable(b)) return;
  for (int how = 0; how < 4; ++how) {
    HRESULT first = S_OK;
    HRESULT second = S_OK;
    const LONG ab = Compare(a, how, b, &first);
    const LONG ba = Compare(b, kMirror[how], a, &second);
    // Ranges of different owners: a body range may place a point of a text area's range (before
    // the text area), the text area's range cannot place the body's.
    if (FAILED(first) || FAILED(second)) return;
    FUZZ_CHECK((ab > 0) - (ab < 0) == -((ba > 0) - (ba < 0)), "compareEndPoints is not antisymmetric");
  }
  VARIANT_BOOL inside = VARIANT_FALSE;
  if (SUCCEEDED(a->inRange(b, &inside)) && inside == VARIANT_TRUE) {
    FUZZ_CHECK(Compare(a, 0, b) <= 0 && Compare(a, 3, b) >= 0, "inRange disagrees with compareEndPoints");
  }
}

ComPtr<IHTMLElement> ElementAt(IHTMLDocument2* document, int index) {
  ComPtr<IHTMLElement> element;
  ComPtr<IHTMLElementCollection> all;
  LONG length = 0;
  if (FAILED(document->get_all(all.Out())) || !all || FAILED(all->get_length(&length)) || length == 0) return element;
  ComPtr<IDispatch> item;
  Variant empty;
  const LONG at = static_cast<LONG>(static_cast<uint16_t>(index) % length);
  if (SUCCEEDED(all->item(*Variant::Int32(at).Get(), *empty.Get(), item.Out())) && item) {
    QueryInterfaceFor(item.Get(), element);
  }
  return element;
}

// A new range over the body, or over a button or text area of the page.
ComPtr<IHTMLTxtRange> CreateRange(IHTMLDocument2* document, int which) {
  ComPtr<IHTMLTxtRange> range;
  ComPtr<IHTMLElement> owner;
  if (which % 3 == 0) {
    document->get_body(owner.Out());
  } else {
    owner = ElementAt(document, which);
  }
  if (!owner) return range;
  ComPtr<IHTMLBodyElement> body;
  ComPtr<IHTMLButtonElement> button;
  ComPtr<IHTMLTextAreaElement> area;
  if (owner.As(body))
    body->createTextRange(range.Out());
  else if (owner.As(button))
    button->createTextRange(range.Out());
  else if (owner.As(area))
    area->createTextRange(range.Out());
  return range;
}

// What a text reads once written through put_text and read back, where no white space collapses.
bool FoldsEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// A text as findText compares it: every line break ("\r\n", "\r" or "\n") one "\n", and none at
// either end (a range reads no block boundary at its ends).
std::u16string AsSearched(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    out += text[i] == u'\r' ? u'\n' : text[i];
  }
  while (!out.empty() && out.back() == u'\n') out.pop_back();
  while (!out.empty() && out.front() == u'\n') out.erase(0, 1);
  return out;
}

bool IsAscii(std::u16string_view text) {
  for (char16_t unit : text) {
    if (unit > 127) return false;
  }
  return true;
}

void RunStep(IHTMLDocument2* document, std::array<ComPtr<IHTMLTxtRange>, kRanges>& ranges, const Step& step) {
  ComPtr<IHTMLTxtRange>& target = ranges[step.a % kRanges];
  IHTMLTxtRange* other = ranges[step.b % kRanges].Get();
  const int how = step.b / kRanges % 4;
  switch (step.op % 14) {
    case 0:
      target = CreateRange(document, step.c);
      return;
    case 1:
      if (other) target = Duplicate(other);
      return;
    case 2:
    case 3: {
      if (!target) return;
      LONG moved = 0;
      Bstr unit(step.b % 8 == 0 ? u"word" : u"character");
      const HRESULT hr = step.op % 14 == 2 ? target->moveStart(unit.Get(), step.c, &moved)
                                           : target->moveEnd(unit.Get(), step.c, &moved);
      if (step.b % 8 == 0) FUZZ_CHECK(hr == E_INVALIDARG, "a unit other than Character is refused");
      const LONG asked = step.c;
      FUZZ_CHECK(asked >= 0 ? (moved >= 0 && moved <= asked) : (moved <= 0 && moved >= asked),
                 "moved " + std::to_string(moved) + " when asked for " + std::to_string(asked));
      return;
    }
    case 4:
      if (target) target->collapse(step.b % 2 ? VARIANT_TRUE : VARIANT_FALSE);
      return;
    case 5:
      if (target && other) target->setEndPoint(Bstr(std::u16string_view(kEnds[how])).Get(), other);
      return;
    case 6: {
      if (!target || !other) return;
      // Search for a piece of another range's text, from this range's start.
      std::u16string pattern = TextOf(other);
      const size_t from = pattern.empty() ? 0 : static_cast<uint16_t>(step.c) % pattern.size();
      pattern = pattern.substr(from, 1 + step.b % 9);
      if (pattern.empty()) return;
      ComPtr<IHTMLTxtRange> before = Duplicate(target.Get());
      const LONG flags = (step.op / 14) % 2 ? FINDTEXT_MATCHCASE : 0;
      VARIANT_BOOL found = VARIANT_FALSE;
      target->findText(Bstr(pattern).Get(), 1048575, flags, &found);
      if (found == VARIANT_TRUE) {
        const std::u16string text = AsSearched(TextOf(target.Get()));
        pattern = AsSearched(pattern);
        if (flags == FINDTEXT_MATCHCASE) {
          FUZZ_CHECK(text == pattern, "findText matched " + Show(text) + " for " + Show(pattern));
        } else if (IsAscii(pattern) && IsAscii(text)) {
          FUZZ_CHECK(FoldsEqual(text, pattern), "findText matched " + Show(text) + " for " + Show(pattern));
        }
      } else {
        FUZZ_CHECK(Compare(target.Get(), 0, before.Get()) == 0 && Compare(target.Get(), 3, before.Get()) == 0,
                   "a failed findText moved the range");
      }
      return;
    }
    case 7:
      if (target) target->put_text(Bstr(std::u16string_view(kTexts[step.b % std::size(kTexts)])).Get());
      return;
    case 8: {
      if (!target) return;
      Bstr markup;
      target->get_htmlText(markup.Out());
      if (!TextOf(target.Get()).empty()) FUZZ_CHECK(markup.Length() > 0, "a range with text gives no markup");
      return;
    }
    case 9: {
      if (!target) return;
      ComPtr<IHTMLElement> element = ElementAt(document, step.c);
      if (element && SUCCEEDED(target->moveToElementText(element.Get()))) {
        ComPtr<IHTMLElement> parent;
        if (SUCCEEDED(target->parentElement(parent.Out())) && parent) {
          VARIANT_BOOL holds = VARIANT_FALSE;
          element->contains(parent.Get(), &holds);
          VARIANT_BOOL held = VARIANT_FALSE;
          parent->contains(element.Get(), &held);
          FUZZ_CHECK(holds == VARIANT_TRUE || held == VARIANT_TRUE, "parentElement is unrelated to the element");
        }
      }
      return;
    }
    case 10: {
      ComPtr<IHTMLElement> element = ElementAt(document, step.c);
      if (element) element->put_innerHTML(Bstr(std::u16string_view(kMarkup[step.b % std::size(kMarkup)])).Get());
      return;
    }
    case 11: {
      ComPtr<IHTMLElement> element = ElementAt(document, step.c);
      if (element) {
        element->insertAdjacentText(Bstr(std::u16string_view(kWhere[step.b % 4])).Get(),
                                    Bstr(std::u16string_view(kTexts[step.b / 4 % std::size(kTexts)])).Get());
      }
      return;
    }
    case 12: {
      ComPtr<IHTMLElement> element = ElementAt(document, step.c);
      if (element) element->put_outerHTML(Bstr(std::u16string_view(kMarkup[step.b % std::size(kMarkup)])).Get());
      return;
    }
    case 13:
      target.Reset();
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<Step> program(input.ConsumeIntegralInRange<int>(0, kMaxSteps));
  for (Step& step : program) {
    step.op = input.ConsumeIntegral<uint8_t>();
    step.a = input.ConsumeIntegral<uint8_t>();
    step.b = input.ConsumeIntegral<uint8_t>();
    step.c = input.ConsumeIntegral<int16_t>();
  }
  const std::string page = input.ConsumeRemainingBytesAsString();
  const std::map<std::string, std::string> noFiles;
  html::LoadOptions options;
  options.files = &noFiles;
  html::OpenResult opened = html::OpenPageBytes(page, "page.html", options);
  if (!opened.ok) return 0;
  IHTMLDocument2* document = opened.page.top.Get();

  // ORV_FUZZ_TRACE=1 prints the program as it runs, to read a finding.
  static const bool trace = std::getenv("ORV_FUZZ_TRACE") != nullptr;
  std::array<ComPtr<IHTMLTxtRange>, kRanges> ranges;
  ranges[0] = CreateRange(document, 0);
  for (const Step& step : program) {
    RunStep(document, ranges, step);
    if (trace) {
      std::fprintf(stderr, "op %d a %d b %d c %d\n", step.op % 14, step.a % 4, step.b, step.c);
      for (size_t i = 0; i < kRanges; ++i) {
        if (ranges[i]) std::fprintf(stderr, "  range %zu: %s\n", i, Show(TextOf(ranges[i].Get())).c_str());
      }
    }
    for (size_t i = 0; i < kRanges; ++i) {
      if (!ranges[i]) continue;
      const int spread = static_cast<uint16_t>(step.c);
      CheckRange(ranges[i].Get(), 1 + spread % 7 * (spread % 3 == 0 ? 9 : 1));
      for (size_t j = i + 1; j < kRanges; ++j) {
        if (ranges[j]) CheckPair(ranges[i].Get(), ranges[j].Get());
      }
    }
  }
  // The edited page still saves and opens.
  const std::string saved = html::SerializeDocument(document);
  html::OpenResult again = html::OpenPageBytes(saved, "saved.html", options);
  FUZZ_CHECK(again.ok, "the edited page opens again: " + again.error);
  return 0;
}
