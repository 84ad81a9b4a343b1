#include "engines/pseudo_engine.h"

#include <algorithm>
#include <thread>

#include "engines/entity_reference.h"
#include "engines/run_tree.h"
#include "platform/ascii.h"

namespace engines {
namespace {

constexpr char16_t kLower[] = u"áƀçðëƒĝĥîĵķļɱñöþǫŕšţûṽŵẋýž";
constexpr char16_t kUpper[] = u"ÁƁÇÐËƑĜĤÎĴĶĻṀÑÖÞǪŔŠŢÛṼŴẊÝŽ";
static_assert(sizeof(kLower) / sizeof(char16_t) == 27 && sizeof(kUpper) / sizeof(char16_t) == 27,
              "one look-alike unit per ASCII letter");

bool IsSpace(char16_t unit) { return unit == u' ' || (unit >= 9 && unit <= 13) || unit == 0xA0; }
bool EndsSentence(char16_t unit) { return unit == u'.' || unit == u'!' || unit == u'?'; }

// Appends to `order` the source positions of [begin, end) with the words of each sentence in
// reverse order; blanks between words stay where they were, and so does the final punctuation.
// `kept` marks the units of runs that keep their text: such a run moves as one word.
void ReverseSentence(std::u16string_view text, const std::vector<bool>& kept, size_t begin, size_t end,
                     std::vector<size_t>& order) {
  struct Span {
    size_t begin, end;
  };
  std::vector<Span> words;
  for (size_t i = begin; i < end;) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < end && (!IsSpace(text[i]) || kept[i])) ++i;
    words.push_back({start, i});
  }
  auto append = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) order.push_back(i);
  };
  if (words.empty()) {
    append(begin, end);
    return;
  }
  size_t tailEnd = words.back().end;
  size_t tailStart = tailEnd;
  while (tailStart > words.back().begin && EndsSentence(text[tailStart - 1])) --tailStart;
  bool lastIsOnlyTail = tailStart == words.back().begin;
  words.back().end = tailStart;
  size_t gapBeforeTail = tailStart;  // start of the blanks between the last word and a lone tail
  if (lastIsOnlyTail) {
    words.pop_back();
    gapBeforeTail = words.empty() ? tailStart : words.back().end;
  }
  if (words.empty()) {
    append(begin, end);
    return;
  }
  append(begin, words.front().begin);
  for (size_t k = 0; k < words.size(); ++k) {
    const Span& word = words[words.size() - 1 - k];
    append(word.begin, word.end);
    if (k + 1 < words.size()) append(words[k].end, words[k + 1].begin);  // the k-th gap stays k-th
  }
  append(gapBeforeTail, tailStart);
  append(tailStart, tailEnd);
  append(tailEnd, end);
}

}  // namespace

char16_t PseudoLetter(char16_t unit) {
  if (IsAsciiLower(unit)) return kLower[unit - u'a'];
  if (IsAsciiUpper(unit)) return kUpper[unit - u'A'];
  return unit;
}

PseudoTranslation PseudoTranslate(std::u16string_view text, bool reverse, const std::vector<bool>& keptUnits) {
  const size_t n = text.size();
  std::vector<bool> kept(keptUnits);
  kept.resize(n, false);
  // Letters become look-alikes, except inside entity references and kept runs.
  std::u16string mapped(text);
  bool hasLetter = false;
  for (size_t i = 0; i < n;) {
    if (kept[i]) {
      ++i;
      continue;
    }
    if (size_t entity = EntityReferenceLength(text, i)) {
      i += entity;
      continue;
    }
    char16_t unit = text[i];
    if (IsAsciiAlpha(unit) || (unit >= 0xC0 && !(unit >= 0x2000 && unit <= 0x2BFF))) hasLetter = true;
    mapped[i] = PseudoLetter(unit);
    ++i;
  }

  // order[k] is the source position of the k-th unit of the translation before marking.
  std::vector<size_t> order;
  order.reserve(n);
  if (reverse) {
    size_t sentence = 0;
    for (size_t i = 0; i < n; ++i) {
      if (EndsSentence(text[i]) && !kept[i] && (i + 1 == n || IsSpace(text[i + 1]))) {
        ReverseSentence(text, kept, sentence, i + 1, order);
        sentence = i + 1;
      }
    }
    ReverseSentence(text, kept, sentence, n, order);
  } else {
    for (size_t i = 0; i < n; ++i) order.push_back(i);
  }

  PseudoTranslation result;
  std::u16string core(n, u' ');
  std::vector<size_t> corePlace(n);
  for (size_t k = 0; k < n; ++k) {
    core[k] = mapped[order[k]];
    corePlace[order[k]] = k;
  }
  size_t first = 0;
  while (first < n && IsSpace(core[first])) ++first;
  size_t last = n;
  while (last > first && IsSpace(core[last - 1])) --last;
  if (!hasLetter || first == last) {
    result.text = std::move(core);
    result.placeOf = std::move(corePlace);
    return result;
  }
  result.text.reserve(n + 2);
  result.text.append(core, 0, first).append(u"[").append(core, first, last - first).append(u"]").append(core, last);
  result.openMark = first;
  result.closeMark = last + 1;
  result.placeOf.resize(n);
  for (size_t i = 0; i < n; ++i) {
    size_t k = corePlace[i];
    result.placeOf[i] = k + (k >= first ? 1 : 0) + (k >= last ? 1 : 0);
  }
  return result;
}

void PseudoEngine::Wait() const {
  if (options_.delay.count() > 0) std::this_thread::sleep_for(options_.delay);
}

HRESULT PseudoEngine::TranslatePlain(std::u16string_view text, std::u16string& translation) {
  Wait();
  translation = PseudoTranslate(text, options_.reverse).text;
  return S_OK;
}

HRESULT PseudoEngine::TranslateFormatted(const FormattedText& source, FormattedText& result) {
  Wait();
  const LONG n = static_cast<LONG>(source.text.size());
  std::vector<bool> kept(source.text.size(), false);
  for (const RunValues& run : source.runs) {
    if ((run.style & kRunStyleKeep) == 0) continue;
    const LONG begin = std::clamp<LONG>(run.start, 0, n);
    const LONG end = static_cast<LONG>(std::clamp<int64_t>(int64_t(run.start) + run.length, begin, n));
    std::fill(kept.begin() + begin, kept.begin() + end, true);
  }
  PseudoTranslation translated = PseudoTranslate(source.text, options_.reverse, kept);
  result.text = translated.text;
  result.runs.clear();
  for (const RunValues& run : source.runs) {
    RunValues placed = run;
    LONG begin = std::clamp<LONG>(run.start, 0, n);
    LONG end = static_cast<LONG>(std::clamp<int64_t>(int64_t(run.start) + run.length, begin, n));
    if (begin == end) {
      placed.start = begin < n ? static_cast<LONG>(translated.placeOf[begin]) : static_cast<LONG>(result.text.size());
      placed.length = 0;
    } else {
      // Blanks stay in their places when words are reversed: only the run's other characters
      // say where its translation went (all of them when it holds nothing else).
      bool allBlank = std::all_of(source.text.begin() + begin, source.text.begin() + end, IsSpace);
      size_t low = SIZE_MAX, high = 0;
      for (LONG i = begin; i < end; ++i) {
        if (!allBlank && IsSpace(source.text[i])) continue;
        low = std::min(low, translated.placeOf[i]);
        high = std::max(high, translated.placeOf[i] + 1);
      }
      // A run that starts or ends the marked text takes the mark in.
      if (translated.openMark != SIZE_MAX && low == translated.openMark + 1) low = translated.openMark;
      if (translated.closeMark != SIZE_MAX && high == translated.closeMark) high = translated.closeMark + 1;
      placed.start = static_cast<LONG>(low);
      placed.length = static_cast<LONG>(high - low);
    }
    result.runs.push_back(placed);
  }
  // Reversed words scatter a run of several words across its neighbours' places.
  FitRunsToTree(source.runs, result.text.size(), result.runs);
  return S_OK;
}

}  // namespace engines
