#include "engines/apertium_format.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "engines/entity_reference.h"
#include "engines/run_tree.h"
#include "platform/ascii.h"

namespace engines {
namespace {

bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == 0xA0 || unit == u'\f' || unit == u'\v'; }
bool IsLineBreak(char16_t unit) { return unit == u'\r' || unit == u'\n'; }
bool NeedsEscape(char16_t unit) { return std::u16string_view(u"\\[]^$/@<>{}").find(unit) != std::u16string_view::npos; }
// Escaped or not, these do not survive the pipeline: an escaped caret with only blanks or
// punctuation after it up to the end of a segment cuts the answer short, its closing "\n" and
// "\0" included, so the call waits for ever; the postgenerator eats every tilde.
// A star of the text is carried too: every star in an answer is then the generator's mark of a
// word it did not know.
bool MustBeCarried(char16_t unit) { return unit == u'^' || unit == u'~' || unit == u'*'; }

struct Line {
  size_t begin, end;  // the line's text, without its break
  size_t breakEnd;    // end of the break that follows (== end for the last line)
};

std::vector<Line> SplitLines(std::u16string_view text) {
  std::vector<Line> lines;
  size_t begin = 0;
  for (size_t i = 0; i < text.size();) {
    if (!IsLineBreak(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    i += (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    lines.push_back({begin, end, i});
    begin = i;
  }
  lines.push_back({begin, text.size(), text.size()});
  return lines;
}

bool AllBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return IsSpace(unit) || unit == 0; });
}

// A letter, a digit or a mark; the halves of a pair stand for a word too (they are scripts far
// more often than symbols). Punctuation and symbols beyond ASCII (a pilcrow, a section sign,
// guillemets, daggers, arrows) are no word: Apertium loses the mark of a run made of them.
bool IsWordUnit(char16_t unit) {
  if (unit < 0x80) return IsAsciiAlnum(unit);
  if (U16_IS_SURROGATE(unit)) return true;
  return u_isalnum(unit) || (U_GET_GC_MASK(unit) & U_GC_M_MASK) != 0;
}

// Appends `text` escaped for the stream format; see EscapeForApertium for `carried`. With
// `carryAll`, every character but blanks is carried (for runs without a word, whose marks
// would be lost).
void AppendEscaped(std::u16string_view text, std::u16string& out, std::vector<std::u16string>* carried,
                   bool carryAll = false) {
  for (size_t i = 0; i < text.size();) {
    if (size_t entity = EntityReferenceLength(text, i)) {
      out.append(u"[").append(text.substr(i, entity)).append(u"]");
      i += entity;
      continue;
    }
    char16_t unit = text[i++];
    if (unit == 0) continue;
    if (carried && (MustBeCarried(unit) || (carryAll && !IsSpace(unit) && !IsLineBreak(unit)))) {
      out.append(u"[k").append(Utf8ToUtf16(std::to_string(carried->size()))).append(u"]");
      carried->push_back(std::u16string(1, unit));
      continue;
    }
    if (NeedsEscape(unit)) out.push_back(u'\\');
    out.push_back(unit);
  }
}

// Apertium may add or drop blanks at the ends (a dropped pronoun leaves one in front): the
// translation keeps the source's own leading and trailing blanks, nothing else.
void FitEnds(std::u16string_view source, MarkedAnswer& answer) {
  size_t sourceLead = 0;
  while (sourceLead < source.size() && IsSpace(source[sourceLead])) ++sourceLead;
  size_t sourceTrail = 0;
  while (sourceTrail < source.size() - sourceLead && IsSpace(source[source.size() - 1 - sourceTrail])) ++sourceTrail;
  std::u16string& text = answer.text;
  size_t lead = 0;
  while (lead < text.size() && IsSpace(text[lead])) ++lead;
  size_t trail = 0;
  while (trail < text.size() - lead && IsSpace(text[text.size() - 1 - trail])) ++trail;
  std::u16string core = text.substr(lead, text.size() - lead - trail);
  std::u16string fitted =
      std::u16string(source.substr(0, sourceLead)) + core + std::u16string(source.substr(source.size() - sourceTrail));
  const size_t coreEnd = sourceLead + core.size();
  auto move = [&](size_t at) {
    size_t inCore = at < lead ? 0 : std::min(at - lead, core.size());
    return std::min(sourceLead + inCore, coreEnd);
  };
  for (auto& pieces : answer.pieces) {
    for (auto& piece : pieces) piece = {move(piece.first), move(piece.second)};
  }
  for (auto& place : answer.carried) {
    if (place.first != MarkedAnswer::kLost) place = {move(place.first), move(place.second)};
  }
  text = std::move(fitted);
}

using Span = std::pair<size_t, size_t>;  // [begin, end) in UTF-16 units

// The runs as the source gives them: each run's slice of the text, clipped to it, and how the
// run travels through the pipeline.
struct SourceRuns {
  std::u16string_view text;
  std::vector<Span> slices;
  // Runs with the keep style go past the pipeline whole, as one carried superblank per line.
  std::vector<bool> kept;
  // Marks travel with words: a run of nothing but punctuation or symbols ("{" in code) would
  // lose its mark and its text, so its characters are carried instead.
  std::vector<bool> wordless;

  size_t Count() const { return slices.size(); }
};

SourceRuns ReadSourceRuns(const FormattedText& source) {
  const std::u16string& text = source.text;
  const size_t runCount = source.runs.size();
  SourceRuns runs{text, std::vector<Span>(runCount), std::vector<bool>(runCount, false),
                  std::vector<bool>(runCount, false)};
  for (size_t d = 0; d < runCount; ++d) {
    int64_t begin = std::clamp<int64_t>(source.runs[d].start, 0, static_cast<int64_t>(text.size()));
    int64_t end = std::clamp<int64_t>(int64_t(source.runs[d].start) + source.runs[d].length, begin,
                                      static_cast<int64_t>(text.size()));
    runs.slices[d] = {static_cast<size_t>(begin), static_cast<size_t>(end)};
  }
  for (size_t d = 1; d < runCount; ++d) {
    runs.kept[d] = (source.runs[d].style & kRunStyleKeep) != 0 && runs.slices[d].first < runs.slices[d].second;
  }
  for (size_t d = 1; d < runCount; ++d) {
    if (runs.kept[d]) continue;
    auto [begin, end] = runs.slices[d];
    runs.wordless[d] = begin < end && std::none_of(text.begin() + begin, text.begin() + end, IsWordUnit) &&
                       !std::all_of(text.begin() + begin, text.begin() + end,
                                    [](char16_t unit) { return IsSpace(unit) || IsLineBreak(unit); });
  }
  return runs;
}

// One line as it goes into the pipeline: the escaped text with a mark around every run's part
// of it, the characters carried past the pipeline, and the runs open around each of those.
struct MarkedLine {
  Line line;
  std::u16string segment;
  std::vector<std::u16string> carried;
  std::vector<std::vector<size_t>> carriedInRuns;
};

// Writes one line's MarkedLine, position by position. Marks of runs that cross each other are
// closed and opened again, since closing marks name no run.
class LineMarker {
 public:
  LineMarker(const SourceRuns& runs, const Line& line) : runs_(runs) { out_.line = line; }

  MarkedLine Mark() && {
    const Line& line = out_.line;
    for (size_t p = line.begin, step = 1; p <= line.end; p += step) {
      CloseRunsEndingAt(p);
      if (p == line.end) break;
      OpenRunsStartingAt(p);
      step = AppendPartAt(p);
    }
    CloseTo(0);
    return std::move(out_);
  }

 private:
  void Open(size_t run) {
    out_.segment.append(u"[[").append(Utf8ToUtf16(std::to_string(run))).append(u"]]");
    openRuns_.push_back(run);
  }
  void CloseTo(size_t depth) {
    while (openRuns_.size() > depth) {
      out_.segment.append(u"[[/]]");
      openRuns_.pop_back();
    }
  }

  // Closes the outermost run that ends at `p` with whatever was opened inside it, and opens
  // again those of them that go on.
  void CloseRunsEndingAt(size_t p) {
    const auto& slices = runs_.slices;
    auto ended = std::find_if(openRuns_.begin(), openRuns_.end(), [&](size_t run) { return slices[run].second <= p; });
    if (ended == openRuns_.end()) return;
    const size_t lowest = static_cast<size_t>(ended - openRuns_.begin());
    std::vector<size_t> reopen;
    for (size_t k = lowest + 1; k < openRuns_.size(); ++k) {
      if (slices[openRuns_[k]].second > p) reopen.push_back(openRuns_[k]);
    }
    CloseTo(lowest);
    for (size_t run : reopen) Open(run);
  }

  // Opens the runs that start at `p` (or that started before the line and go on at its start),
  // outer ones first.
  void OpenRunsStartingAt(size_t p) {
    const auto& slices = runs_.slices;
    std::vector<size_t> starting;
    for (size_t d = 1; d < runs_.Count(); ++d) {
      auto [begin, end] = slices[d];
      size_t from = std::max(begin, out_.line.begin);
      if (from == p && end > p && std::find(openRuns_.begin(), openRuns_.end(), d) == openRuns_.end()) {
        starting.push_back(d);
      }
    }
    std::stable_sort(starting.begin(), starting.end(),
                     [&](size_t a, size_t b) { return slices[a].second > slices[b].second; });
    for (size_t run : starting) Open(run);
  }

  // Where the kept runs that start at `p` end on this line; `p` when none does.
  size_t KeptEndAt(size_t p) const {
    size_t keptEnd = 0;
    for (size_t d = 1; d < runs_.Count(); ++d) {
      if (runs_.kept[d] && std::max(runs_.slices[d].first, out_.line.begin) == p) {
        keptEnd = std::max(keptEnd, std::min(runs_.slices[d].second, out_.line.end));
      }
    }
    return std::max(keptEnd, p);
  }

  // The length of the entity reference at `p` when it can go whole (as a superblank): no run
  // starts or ends inside it. Otherwise 1.
  size_t WholeEntityAt(size_t p) const {
    const Line& line = out_.line;
    std::u16string_view lineText = runs_.text.substr(line.begin, line.end - line.begin);
    const size_t entity = EntityReferenceLength(lineText, p - line.begin);
    if (entity == 0) return 1;
    for (size_t d = 1; d < runs_.Count(); ++d) {
      auto [begin, end] = runs_.slices[d];
      if ((begin > p && begin < p + entity) || (end > p && end < p + entity)) return 1;
    }
    return entity;
  }

  // Appends the part of the line that starts at `p` and gives its length: a kept run's part of
  // the line as one carried piece, an entity reference whole, anything else a unit at a time.
  size_t AppendPartAt(size_t p) {
    if (const size_t keptEnd = KeptEndAt(p); keptEnd > p) {
      out_.segment.append(u"[k").append(Utf8ToUtf16(std::to_string(out_.carried.size()))).append(u"]");
      out_.carried.emplace_back(runs_.text.substr(p, keptEnd - p));
      out_.carriedInRuns.resize(out_.carried.size(), openRuns_);
      return keptEnd - p;
    }
    const size_t length = WholeEntityAt(p);
    const bool inWordless =
        std::any_of(openRuns_.begin(), openRuns_.end(), [&](size_t run) { return runs_.wordless[run]; });
    AppendEscaped(runs_.text.substr(p, length), out_.segment, &out_.carried, inWordless);
    out_.carriedInRuns.resize(out_.carried.size(), openRuns_);
    return length;
  }

  const SourceRuns& runs_;
  std::vector<size_t> openRuns_;  // outermost first
  MarkedLine out_;
};

// Where the parts of each run landed in the translation, line after line.
struct LandedRuns {
  explicit LandedRuns(size_t runCount) : pieces(runCount), carriedPieces(runCount) {}
  std::vector<std::vector<Span>> pieces;  // from the run's marks
  // Where the carried characters of each run landed: a run that holds no word but a carried
  // character loses its mark (marks travel with words) and is placed over those instead.
  std::vector<std::vector<Span>> carriedPieces;
};

// The analyser reads a typographic apostrophe as the plain one. Every apostrophe in the answer
// comes from the source, so where the line had only typographic ones, so is each.
void RestoreTypographicApostrophes(std::u16string_view sourceLine, std::u16string& answer) {
  if (sourceLine.find(u'\u2019') != std::u16string_view::npos && sourceLine.find(u'\'') == std::u16string_view::npos) {
    std::replace(answer.begin(), answer.end(), u'\'', u'\u2019');
  }
}

// Appends one line's answer and the line break after it to `translation`, and records where the
// line's runs and carried characters landed.
void TakeLineAnswer(const SourceRuns& runs, const MarkedLine& sent, const std::string& answer,
                    std::u16string& translation, LandedRuns& landed, std::vector<std::u16string>& unknown) {
  const Line& line = sent.line;
  std::u16string_view lineText = runs.text.substr(line.begin, line.end - line.begin);
  MarkedAnswer marked = ParseApertiumAnswer(answer, runs.Count(), sent.carried);
  FitEnds(lineText, marked);
  RestoreTypographicApostrophes(lineText, marked.text);
  const size_t offset = translation.size();
  for (size_t d = 1; d < runs.Count(); ++d) {
    for (auto [begin, end] : marked.pieces[d]) landed.pieces[d].push_back({offset + begin, offset + end});
  }
  for (size_t n = 0; n < sent.carried.size(); ++n) {
    auto [begin, end] = marked.carried[n];
    if (begin == MarkedAnswer::kLost) continue;
    for (size_t run : sent.carriedInRuns[n]) landed.carriedPieces[run].push_back({offset + begin, offset + end});
  }
  translation += marked.text;
  translation.append(runs.text.substr(line.end, line.breakEnd - line.end));
  for (std::u16string& word : marked.unknown) unknown.push_back(std::move(word));
}

// Where each run lies in the translation. A run is found when a piece of it came back.
struct RunPlaces {
  std::vector<Span> placed;
  std::vector<bool> found;
};

// Run 0 covers the whole translation; every other run that came back covers its pieces, from the
// first to the last (a kept run's carried piece before any mark).
size_t BlanksBefore(std::u16string_view text, size_t at) {
  size_t count = 0;
  while (count < at && IsSpace(text[at - 1 - count])) ++count;
  return count;
}

size_t BlanksAfter(std::u16string_view text, size_t at) {
  size_t count = 0;
  while (at + count < text.size() && IsSpace(text[at + count])) ++count;
  return count;
}

RunPlaces PlaceFoundRuns(const SourceRuns& runs, const LandedRuns& landed, std::u16string_view translation) {
  const size_t translationLength = translation.size();
  const size_t runCount = runs.Count();
  RunPlaces places{std::vector<Span>(runCount), std::vector<bool>(runCount, false)};
  for (size_t d = 0; d < runCount; ++d) {
    const auto& pieces = landed.pieces[d];
    const auto& carriedPieces = landed.carriedPieces[d];
    if (d == 0) {
      places.placed[0] = {0, translationLength};
      places.found[0] = true;
    } else if (!pieces.empty() || !carriedPieces.empty()) {
      const auto& from = (pieces.empty() || (runs.kept[d] && !carriedPieces.empty())) ? carriedPieces : pieces;
      size_t begin = SIZE_MAX, end = 0;
      for (auto [b, e] : from) {
        begin = std::min(begin, b);
        end = std::max(end, e);
      }
      // Its carried pieces that came back right beside its marked words are its own too: a run
      // whose first children hold only code names or symbols has its mark over the words after
      // them, and would leave its children outside it.
      if (&from == &pieces) {
        for (bool grown = true; grown;) {
          grown = false;
          for (auto [b, e] : carriedPieces) {
            if (b < begin && e >= begin - std::min(begin, BlanksBefore(translation, begin))) {
              begin = b;
              grown = true;
            } else if (e > end && b <= end + BlanksAfter(translation, end)) {
              end = e;
              grown = true;
            }
          }
        }
      }
      places.placed[d] = {begin, end};
      places.found[d] = true;
    }
  }
  return places;
}

// The enclosing run of each run, from the source slices: the smallest earlier run around it.
std::vector<size_t> EnclosingRuns(const std::vector<Span>& slices) {
  std::vector<size_t> parent(slices.size(), 0);
  for (size_t d = 1; d < slices.size(); ++d) {
    size_t best = 0;
    for (size_t q = 1; q < d; ++q) {
      if (slices[q].first <= slices[d].first && slices[d].second <= slices[q].second &&
          slices[q].second - slices[q].first <= slices[best].second - slices[best].first) {
        best = q;
      }
    }
    parent[d] = best;
  }
  return parent;
}

// Apertium leaves quotes, braces, carried characters and the like out of a mark when they
// stand at its ends, so they fall between runs, where the page would lose them. A run that was
// found takes back the characters next to it that repeat its own source's ends (up to its
// first or from its last word) and that no run but its ancestors and descendants covers.
class LooseEnds {
 public:
  LooseEnds(const SourceRuns& runs, const std::vector<size_t>& parent, std::u16string_view translation,
            RunPlaces& places)
      : runs_(runs), parent_(parent), translation_(translation), places_(places) {}

  void GiveBack() {
    for (size_t d = 1; d < runs_.Count(); ++d) {
      if (places_.found[d] && places_.placed[d].first != places_.placed[d].second) GiveBackTo(d);
    }
  }

 private:
  bool IsAncestor(size_t q, size_t d) const {
    for (size_t a = parent_[d];; a = parent_[a]) {
      if (a == q) return true;
      if (a == 0) return false;
    }
  }
  // No found run but `d`'s ancestors and descendants covers any unit of [begin, end).
  bool Uncovered(size_t d, size_t begin, size_t end) const {
    for (size_t at = begin; at < end; ++at) {
      for (size_t q = 1; q < runs_.Count(); ++q) {
        if (q != d && places_.found[q] && !IsAncestor(q, d) && !IsAncestor(d, q) && places_.placed[q].first <= at &&
            at < places_.placed[q].second) {
          return false;
        }
      }
    }
    return true;
  }
  static bool Blank(std::u16string_view piece) {
    return std::all_of(piece.begin(), piece.end(), [](char16_t unit) { return IsSpace(unit); });
  }

  void GiveBackTo(size_t d) {
    auto [sourceBegin, sourceEnd] = runs_.slices[d];
    std::u16string_view own = runs_.text.substr(sourceBegin, sourceEnd - sourceBegin);
    size_t lead = 0;
    while (lead < own.size() && !IsWordUnit(own[lead])) ++lead;
    size_t trail = 0;
    while (trail < own.size() && !IsWordUnit(own[own.size() - 1 - trail])) ++trail;
    size_t around = parent_[d];
    while (!places_.found[around]) around = parent_[around];
    auto [parentBegin, parentEnd] = places_.placed[around];
    auto& [begin, end] = places_.placed[d];
    // The longest stretch just before the run that repeats the start of its source. A run found
    // outside its parent's place has no room to grow there (and the differences would wrap).
    const size_t roomBefore = begin > parentBegin ? begin - parentBegin : 0;
    const size_t roomAfter = parentEnd > end ? parentEnd - end : 0;
    for (size_t m = std::min(lead, roomBefore); m > 0; --m) {
      std::u16string_view before = translation_.substr(begin - m, m);
      if (before == own.substr(0, m) && !Blank(before) && Uncovered(d, begin - m, begin)) {
        begin -= m;
        break;
      }
    }
    // And just after it, the longest that repeats the end.
    for (size_t m = std::min(trail, roomAfter); m > 0; --m) {
      std::u16string_view after = translation_.substr(end, m);
      if (after == own.substr(own.size() - m) && !Blank(after) && Uncovered(d, end, end + m)) {
        end += m;
        break;
      }
    }
  }

  const SourceRuns& runs_;
  const std::vector<size_t>& parent_;
  std::u16string_view translation_;
  RunPlaces& places_;
};

// A lost run gets an empty slice where the nearest earlier run that is not around it ends, else
// at the start of its parent; then every run is kept inside its parent. Parents come before
// their children, so each parent is settled first.
void SettleRuns(const std::vector<Span>& slices, const std::vector<size_t>& parent, RunPlaces& places) {
  auto& placed = places.placed;
  for (size_t d = 1; d < slices.size(); ++d) {
    if (!places.found[d]) {
      size_t at = placed[parent[d]].first;
      for (size_t q = d - 1; q >= 1; --q) {
        bool around = slices[q].first <= slices[d].first && slices[d].second <= slices[q].second;
        if (!around) {
          at = placed[q].second;
          break;
        }
      }
      placed[d] = {at, at};
    }
    auto [parentBegin, parentEnd] = placed[parent[d]];
    size_t begin = std::clamp(placed[d].first, parentBegin, parentEnd);
    size_t end = std::clamp(placed[d].second, begin, parentEnd);
    placed[d] = {begin, end};
  }
}

// The result's runs: the source's, each over its place in the translation, mended to the tree.
void PlaceRuns(const FormattedText& source, const SourceRuns& runs, const LandedRuns& landed, FormattedText& result) {
  RunPlaces places = PlaceFoundRuns(runs, landed, result.text);
  const std::vector<size_t> parent = EnclosingRuns(runs.slices);
  LooseEnds(runs, parent, result.text, places).GiveBack();
  SettleRuns(runs.slices, parent, places);
  result.runs.assign(source.runs.begin(), source.runs.end());
  for (size_t d = 0; d < runs.Count(); ++d) {
    result.runs[d].start = static_cast<LONG>(places.placed[d].first);
    result.runs[d].length = static_cast<LONG>(places.placed[d].second - places.placed[d].first);
  }
  FitRunsToTree(source.runs, result.text.size(), result.runs);
}

}  // namespace

std::string EscapeForApertium(std::u16string_view text, std::vector<std::u16string>* carried) {
  std::u16string out;
  AppendEscaped(text, out, carried);
  return Utf16ToUtf8(out);
}

namespace {

// Reads one answer of the pipeline into a MarkedAnswer, unit by unit.
class AnswerReader {
 public:
  AnswerReader(std::string_view answer, size_t idCount, const std::vector<std::u16string>& carried)
      : answer_(Utf8ToUtf16(answer)), idCount_(idCount), carried_(carried) {
    result_.pieces.resize(idCount);
    result_.carried.assign(carried.size(), {MarkedAnswer::kLost, MarkedAnswer::kLost});
  }

  MarkedAnswer Read() && {
    for (size_t i = 0; i < answer_.size();) {
      const char16_t unit = answer_[i];
      if (unit == u'\\' && i + 1 < answer_.size()) {
        out().push_back(answer_[i + 1]);
        i += 2;
      } else if (unit == u'[' && i + 1 < answer_.size() && answer_[i + 1] == u'[') {
        i = ReadWordbound(i);
      } else if (unit == u'[') {
        i = ReadSuperblank(i);
      } else if (unit == u'*' && i + 1 < answer_.size() && IsWordUnit(answer_[i + 1])) {
        // The mark stays out of the translation; the word is kept for the reviewer.
        size_t end = i + 1;
        while (end < answer_.size() && (IsWordUnit(answer_[end]) || answer_[end] == u'-' || answer_[end] == u'\''))
          ++end;
        result_.unknown.push_back(answer_.substr(i + 1, end - i - 1));
        ++i;
      } else {
        out().push_back(unit);
        ++i;
      }
    }
    while (!open_.empty()) CloseMark();
    return std::move(result_);
  }

 private:
  using Mark = std::vector<std::pair<size_t, size_t>>;  // (id, start) for each ID the mark names

  std::u16string& out() { return result_.text; }

  // At "[[": a mark that opens ("[[1; 2]]") or closes ("[[/]]"). Without its "]]" the bracket
  // is only text. Gives the position after what was read.
  size_t ReadWordbound(size_t i) {
    const size_t close = answer_.find(u"]]", i + 2);
    if (close == std::u16string::npos) {
      out().push_back(answer_[i]);
      return i + 1;
    }
    std::u16string_view content(answer_.data() + i + 2, close - i - 2);
    if (content == u"/") {
      if (!open_.empty()) CloseMark();
    } else {
      OpenMark(content);
    }
    return close + 2;
  }

  // The IDs of a mark are the numbers in it; those that were never sent are left out.
  void OpenMark(std::u16string_view content) {
    Mark mark;
    size_t id = 0;
    bool inNumber = false;
    for (char16_t c : content) {
      if (IsAsciiDigit(c)) {
        id = id * 10 + static_cast<size_t>(c - u'0');
        inNumber = true;
      } else if (inNumber) {
        if (id < idCount_) mark.push_back({id, out().size()});
        id = 0;
        inNumber = false;
      }
    }
    if (inNumber && id < idCount_) mark.push_back({id, out().size()});
    open_.push_back(std::move(mark));
  }

  // A mark that covered some text gives each of its IDs a piece.
  void CloseMark() {
    for (auto [id, start] : open_.back()) {
      if (out().size() > start) result_.pieces[id].push_back({start, out().size()});
    }
    open_.pop_back();
  }

  // At "[": a superblank, which is a carried character's placeholder "[kn]", or content that
  // comes back as it went (its escapes taken out).
  size_t ReadSuperblank(size_t i) {
    if (size_t after = ReadPlaceholder(i); after != 0) return after;
    ++i;
    while (i < answer_.size() && answer_[i] != u']') {
      if (answer_[i] == u'\\' && i + 1 < answer_.size()) ++i;
      out().push_back(answer_[i++]);
    }
    if (i < answer_.size()) ++i;
    return i;
  }

  // Puts back the carried text of the placeholder at `i`; 0 when there is none of a carried
  // number there, else the position after it. Only where a character first comes back counts.
  size_t ReadPlaceholder(size_t i) {
    const size_t close = answer_.find(u']', i + 1);
    if (close == std::u16string::npos || close <= i + 2 || answer_[i + 1] != u'k' ||
        !std::all_of(answer_.begin() + i + 2, answer_.begin() + close, IsAsciiDigit<char16_t>)) {
      return 0;
    }
    size_t number = 0;
    for (size_t k = i + 2; k < close && number < carried_.size(); ++k) number = number * 10 + (answer_[k] - u'0');
    if (number >= carried_.size()) return 0;
    if (result_.carried[number].first == MarkedAnswer::kLost) {
      result_.carried[number] = {out().size(), out().size() + carried_[number].size()};
    }
    out() += carried_[number];
    return close + 1;
  }

  const std::u16string answer_;
  const size_t idCount_;
  const std::vector<std::u16string>& carried_;
  std::vector<Mark> open_;  // innermost last
  MarkedAnswer result_;
};

}  // namespace

MarkedAnswer ParseApertiumAnswer(std::string_view answerBytes, size_t idCount,
                                 const std::vector<std::u16string>& carried) {
  return AnswerReader(answerBytes, idCount, carried).Read();
}

HRESULT TranslateThroughStream(const FormattedText& source, const SegmentExchange& exchange, FormattedText& result,
                               std::vector<std::u16string>& unknown) {
  const SourceRuns runs = ReadSourceRuns(source);
  LandedRuns landed(runs.Count());
  result.text.clear();
  // Line by line: a blank line stays as it is; any other goes through the pipeline with its
  // runs marked, and its answer is read back with where the runs landed.
  for (const Line& line : SplitLines(source.text)) {
    if (AllBlank(runs.text.substr(line.begin, line.end - line.begin))) {
      result.text.append(source.text, line.begin, line.breakEnd - line.begin);
      continue;
    }
    const MarkedLine marked = LineMarker(runs, line).Mark();
    std::string answer;
    if (HRESULT status = exchange(Utf16ToUtf8(marked.segment), answer); FAILED(status)) return status;
    TakeLineAnswer(runs, marked, answer, result.text, landed, unknown);
  }
  PlaceRuns(source, runs, landed, result);
  return S_OK;
}

}  // namespace engines
