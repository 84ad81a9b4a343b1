#include "engines/apertium_engine.h"

#include <algorithm>
#include <filesystem>

#include "engines/entity_reference.h"
#include "engines/run_tree.h"

namespace engines {
namespace {

bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == 0xA0 || unit == u'\f' || unit == u'\v'; }
bool IsLineBreak(char16_t unit) { return unit == u'\r' || unit == u'\n'; }
bool NeedsEscape(char16_t unit) { return std::u16string_view(u"\\[]^$/@<>{}").find(unit) != std::u16string_view::npos; }
// Escaped or not, these do not survive the pipeline: an escaped caret with only blanks or
// punctuation after it up to the end of a segment cuts the answer short, its closing "\n" and
// "\0" included, so the call waits for ever; the postgenerator eats every tilde.
bool MustBeCarried(char16_t unit) { return unit == u'^' || unit == u'~'; }

struct Line {
  size_t begin, end;    // the line's text, without its break
  size_t breakEnd;      // end of the break that follows (== end for the last line)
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

bool IsWordUnit(char16_t unit) {
  return unit >= 0x80 || (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'A' && unit <= u'Z');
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
  std::u16string fitted = std::u16string(source.substr(0, sourceLead)) + core +
                          std::u16string(source.substr(source.size() - sourceTrail));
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

// The start of a segment for an error message, cut at a character boundary.
std::string Excerpt(const std::string& segment) {
  constexpr size_t kMost = 200;
  if (segment.size() <= kMost) return segment;
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(segment[cut]) & 0xC0) == 0x80) --cut;
  return segment.substr(0, cut) + "...";
}

// Apertium leaves quotes, braces, carried characters and the like out of a mark when they
// stand at its ends, so they fall between runs, where the page would lose them. A run that was
// found takes back the characters next to it that repeat its own source's ends (up to its
// first or from its last word) and that no run but its ancestors and descendants covers.
void GiveBackLooseEnds(std::u16string_view source, const std::vector<std::pair<size_t, size_t>>& slices,
                       const std::vector<size_t>& parent, const std::vector<bool>& found,
                       std::u16string_view translation, std::vector<std::pair<size_t, size_t>>& placed) {
  const size_t runCount = slices.size();
  auto isAncestor = [&](size_t q, size_t d) {
    for (size_t a = parent[d];; a = parent[a]) {
      if (a == q) return true;
      if (a == 0) return false;
    }
  };
  auto uncovered = [&](size_t d, size_t at) {
    for (size_t q = 1; q < runCount; ++q) {
      if (q != d && found[q] && !isAncestor(q, d) && !isAncestor(d, q) && placed[q].first <= at &&
          at < placed[q].second) {
        return false;
      }
    }
    return true;
  };
  auto blank = [](std::u16string_view piece) {
    return std::all_of(piece.begin(), piece.end(), [](char16_t unit) { return IsSpace(unit); });
  };
  for (size_t d = 1; d < runCount; ++d) {
    if (!found[d] || placed[d].first == placed[d].second) continue;
    std::u16string_view own = source.substr(slices[d].first, slices[d].second - slices[d].first);
    size_t lead = 0;
    while (lead < own.size() && !IsWordUnit(own[lead])) ++lead;
    size_t trail = 0;
    while (trail < own.size() && !IsWordUnit(own[own.size() - 1 - trail])) ++trail;
    size_t around = parent[d];
    while (!found[around]) around = parent[around];
    auto [parentBegin, parentEnd] = placed[around];
    auto& [begin, end] = placed[d];
    // The longest stretch just before the run that repeats the start of its source.
    for (size_t m = std::min(lead, begin - parentBegin); m > 0; --m) {
      std::u16string_view before = translation.substr(begin - m, m);
      if (before == own.substr(0, m) && !blank(before)) {
        bool open = true;
        for (size_t at = begin - m; at < begin && open; ++at) open = uncovered(d, at);
        if (open) {
          begin -= m;
          break;
        }
      }
    }
    for (size_t m = std::min(trail, parentEnd - end); m > 0; --m) {
      std::u16string_view after = translation.substr(end, m);
      if (after == own.substr(own.size() - m) && !blank(after)) {
        bool open = true;
        for (size_t at = end; at < end + m && open; ++at) open = uncovered(d, at);
        if (open) {
          end += m;
          break;
        }
      }
    }
  }
}

}  // namespace

std::string EscapeForApertium(std::u16string_view text, std::vector<std::u16string>* carried) {
  std::u16string out;
  AppendEscaped(text, out, carried);
  return Utf16ToUtf8(out);
}

MarkedAnswer ParseApertiumAnswer(std::string_view answerBytes, size_t idCount,
                                 const std::vector<std::u16string>& carried) {
  std::u16string answer = Utf8ToUtf16(answerBytes);
  MarkedAnswer result;
  result.pieces.resize(idCount);
  result.carried.assign(carried.size(), {MarkedAnswer::kLost, MarkedAnswer::kLost});
  std::vector<std::vector<std::pair<size_t, size_t>>> open;  // stack: (id, start) per mark
  std::u16string& out = result.text;
  auto closeMark = [&](const std::vector<std::pair<size_t, size_t>>& mark) {
    for (auto [id, start] : mark) {
      if (out.size() > start) result.pieces[id].push_back({start, out.size()});
    }
  };
  for (size_t i = 0; i < answer.size();) {
    char16_t unit = answer[i];
    if (unit == u'\\' && i + 1 < answer.size()) {
      out.push_back(answer[i + 1]);
      i += 2;
      continue;
    }
    if (unit == u'[' && i + 1 < answer.size() && answer[i + 1] == u'[') {
      size_t close = answer.find(u"]]", i + 2);
      if (close == std::u16string::npos) {
        out.push_back(unit);
        ++i;
        continue;
      }
      std::u16string_view content(answer.data() + i + 2, close - i - 2);
      i = close + 2;
      if (content == u"/") {
        if (!open.empty()) {
          closeMark(open.back());
          open.pop_back();
        }
        continue;
      }
      std::vector<std::pair<size_t, size_t>> mark;
      size_t id = 0;
      bool inNumber = false;
      for (char16_t c : content) {
        if (c >= u'0' && c <= u'9') {
          id = id * 10 + static_cast<size_t>(c - u'0');
          inNumber = true;
        } else if (inNumber) {
          if (id < idCount) mark.push_back({id, out.size()});
          id = 0;
          inNumber = false;
        }
      }
      if (inNumber && id < idCount) mark.push_back({id, out.size()});
      open.push_back(std::move(mark));
      continue;
    }
    if (unit == u'[') {
      // A superblank: a carried character's placeholder, or content that comes back as it went.
      size_t close = answer.find(u']', i + 1);
      if (close != std::u16string::npos && close > i + 2 && answer[i + 1] == u'k' &&
          std::all_of(answer.begin() + i + 2, answer.begin() + close, [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        size_t number = 0;
        for (size_t k = i + 2; k < close && number < carried.size(); ++k) number = number * 10 + (answer[k] - u'0');
        if (number < carried.size()) {
          if (result.carried[number].first == MarkedAnswer::kLost) {
            result.carried[number] = {out.size(), out.size() + carried[number].size()};
          }
          out += carried[number];
          i = close + 1;
          continue;
        }
      }
      ++i;
      while (i < answer.size() && answer[i] != u']') {
        if (answer[i] == u'\\' && i + 1 < answer.size()) ++i;
        out.push_back(answer[i++]);
      }
      if (i < answer.size()) ++i;
      continue;
    }
    out.push_back(unit);
    ++i;
  }
  while (!open.empty()) {
    closeMark(open.back());
    open.pop_back();
  }
  return result;
}

std::string ApertiumEngine::PackageHint() const {
  std::string base = options_.pair.substr(0, options_.pair.find('_'));
  std::string hint = "apertium-" + base;
  if (size_t dash = base.find('-'); dash != std::string::npos) {
    hint += " (or apertium-" + base.substr(dash + 1) + "-" + base.substr(0, dash) + ")";
  }
  return hint;
}

bool ApertiumEngine::Prepare(std::string& error) {
  if (!pipeline_.empty()) return true;
  const std::string& pair = options_.pair;
  bool wellFormed = !pair.empty() && std::all_of(pair.begin(), pair.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!wellFormed) {
    error = "apertium: \"" + pair + "\" is not a language pair (write it as apertium -l lists it, e.g. eng-spa)";
    return false;
  }
  std::string modeFile = options_.modesFolder + "/" + pair + ".mode";
  std::error_code ignored;
  if (!std::filesystem::exists(modeFile, ignored)) {
    error = "apertium: the language pair " + pair + " is not installed (no " + modeFile +
            "); install it with: apt-get install apertium " + PackageHint();
    return false;
  }
  ChildProcess lister;
  std::string startError;
  if (!lister.Start({"apertium-wblank-mode", "-z", modeFile}, startError)) {
    error = "apertium: " + startError + "; install it with: apt-get install apertium " + PackageHint();
    return false;
  }
  std::string pipeline;
  if (lister.Exchange("", '\n', std::chrono::seconds(10), pipeline) != ChildProcess::Outcome::Answered ||
      pipeline.find('|') == std::string::npos) {
    error = "apertium: apertium-wblank-mode gave no pipeline for " + pair + " (" + lister.ErrorTail() + ")";
    return false;
  }
  pipeline_ = pipeline;
  return true;
}

bool ApertiumEngine::EnsurePipeline(std::string& error) {
  if (!Prepare(error)) return false;
  if (process_.Running()) return true;
  // $1 and $2 of the pipeline: no marks on unknown words, no tagger options.
  if (!process_.Start({"bash", "-c", pipeline_, "apertium-" + options_.pair, "-n", ""}, error)) {
    error = "apertium " + options_.pair + ": " + error;
    return false;
  }
  ++pipelinesStarted_;
  return true;
}

HRESULT ApertiumEngine::Exchange(const std::string& segment, std::string& answer) {
  if (stream_ && StreamExchange(segment, answer)) return S_OK;
  std::string error;
  if (!EnsurePipeline(error)) return Fail(E_FAIL, error, Failure::WholeEngine);
  // The "\n" before the flush matters: without it a segment that ends in a word never returns.
  switch (process_.Exchange(segment + "\n" + std::string(1, '\0'), '\0', options_.timeout, answer)) {
    case ChildProcess::Outcome::Answered:
      // A second answer for one segment means the answers no longer line up: start afresh.
      if (process_.HasUnreadOutput()) process_.Stop();
      if (!answer.empty() && answer.back() == '\n') answer.pop_back();
      return S_OK;
    case ChildProcess::Outcome::TimedOut:
      return Fail(kEngineTimedOut, "apertium " + options_.pair + ": no answer within " +
                                       std::to_string(options_.timeout.count()) +
                                       " ms (segment \"" + Excerpt(segment) +
                                       "\"); the pipeline was stopped and the next call starts a new one",
                  Failure::TimedOut);
    case ChildProcess::Outcome::TooLong:
    case ChildProcess::Outcome::Exited:
    case ChildProcess::Outcome::Failed: {
      std::string why = process_.ErrorTail();
      return Fail(E_FAIL, "apertium " + options_.pair + ": the pipeline stopped (" + process_.ExitDescription() +
                              (why.empty() ? "" : ": " + why) + "); is " + PackageHint() + " installed completely?");
    }
  }
  return E_FAIL;
}

HRESULT ApertiumEngine::TranslatePlain(std::u16string_view text, std::u16string& translation) {
  FormattedText source{std::u16string(text), {}};
  FormattedText result;
  HRESULT status = TranslateFormatted(source, result);
  if (FAILED(status)) return status;
  translation = std::move(result.text);
  return S_OK;
}

HRESULT ApertiumEngine::TranslateFormatted(const FormattedText& source, FormattedText& result) {
  const std::u16string& text = source.text;
  const size_t runCount = source.runs.size();
  // Each run's source slice, clipped to the text.
  std::vector<std::pair<size_t, size_t>> slices(runCount);
  for (size_t d = 0; d < runCount; ++d) {
    int64_t begin = std::clamp<int64_t>(source.runs[d].start, 0, static_cast<int64_t>(text.size()));
    int64_t end = std::clamp<int64_t>(int64_t(source.runs[d].start) + source.runs[d].length, begin,
                                      static_cast<int64_t>(text.size()));
    slices[d] = {static_cast<size_t>(begin), static_cast<size_t>(end)};
  }

  // Marks travel with words: a run of nothing but punctuation or symbols ("{" in code) would
  // lose its mark and its text, so its characters are carried instead.
  std::vector<bool> wordless(runCount, false);
  // Runs with the keep style go past the pipeline whole, as one carried superblank per line.
  std::vector<bool> kept(runCount, false);
  for (size_t d = 1; d < runCount; ++d) {
    kept[d] = (source.runs[d].style & kRunStyleKeep) != 0 && slices[d].first < slices[d].second;
  }
  for (size_t d = 1; d < runCount; ++d) {
    if (kept[d]) continue;
    auto [begin, end] = slices[d];
    wordless[d] = begin < end && std::none_of(text.begin() + begin, text.begin() + end, IsWordUnit) &&
                  !std::all_of(text.begin() + begin, text.begin() + end, [](char16_t unit) { return IsSpace(unit) || IsLineBreak(unit); });
  }

  result.text.clear();
  std::vector<std::vector<std::pair<size_t, size_t>>> pieces(runCount);
  // Where the carried characters of each run landed: a run that holds no word but a carried
  // character loses its mark (marks travel with words) and is placed over those instead.
  std::vector<std::vector<std::pair<size_t, size_t>>> carriedPieces(runCount);
  for (const Line& line : SplitLines(text)) {
    std::u16string_view lineText(text.data() + line.begin, line.end - line.begin);
    if (AllBlank(lineText)) {
      result.text.append(text, line.begin, line.breakEnd - line.begin);
      continue;
    }
    // The line with a mark around every run's part of it; marks of runs that cross each other
    // are closed and opened again, since closing marks name no run.
    std::u16string segment;
    std::vector<size_t> openRuns;
    std::vector<std::u16string> carried;
    std::vector<std::vector<size_t>> carriedInRuns;  // the runs open around each carried character
    auto closeTo = [&](size_t depth) {
      while (openRuns.size() > depth) {
        segment.append(u"[[/]]");
        openRuns.pop_back();
      }
    };
    for (size_t p = line.begin, step = 1; p <= line.end; p += step) {
      // Close runs that end here, with whatever was opened inside them; reopen those that go on.
      size_t lowest = openRuns.size();
      for (size_t k = 0; k < openRuns.size(); ++k) {
        if (slices[openRuns[k]].second <= p) {
          lowest = k;
          break;
        }
      }
      if (lowest < openRuns.size()) {
        std::vector<size_t> reopen;
        for (size_t k = lowest + 1; k < openRuns.size(); ++k) {
          if (slices[openRuns[k]].second > p) reopen.push_back(openRuns[k]);
        }
        closeTo(lowest);
        for (size_t run : reopen) {
          segment.append(u"[[").append(Utf8ToUtf16(std::to_string(run))).append(u"]]");
          openRuns.push_back(run);
        }
      }
      if (p == line.end) break;
      // Open runs that start here (or at the line's start), outer ones first.
      std::vector<size_t> starting;
      for (size_t d = 1; d < runCount; ++d) {
        auto [begin, end] = slices[d];
        size_t from = std::max(begin, line.begin);
        if (from == p && end > p && std::find(openRuns.begin(), openRuns.end(), d) == openRuns.end()) {
          starting.push_back(d);
        }
      }
      std::stable_sort(starting.begin(), starting.end(),
                       [&](size_t a, size_t b) { return slices[a].second > slices[b].second; });
      for (size_t run : starting) {
        segment.append(u"[[").append(Utf8ToUtf16(std::to_string(run))).append(u"]]");
        openRuns.push_back(run);
      }
      // A kept run's part of the line travels as one carried piece.
      step = 1;
      size_t keptEnd = 0;
      for (size_t d = 1; d < runCount; ++d) {
        if (kept[d] && std::max(slices[d].first, line.begin) == p) {
          keptEnd = std::max(keptEnd, std::min(slices[d].second, line.end));
        }
      }
      if (keptEnd > p) {
        segment.append(u"[k").append(Utf8ToUtf16(std::to_string(carried.size()))).append(u"]");
        carried.push_back(text.substr(p, keptEnd - p));
        carriedInRuns.resize(carried.size(), openRuns);
        step = keptEnd - p;
        continue;
      }
      // An entity reference goes whole (as a superblank) unless a run starts or ends inside it.
      if (size_t entity = EntityReferenceLength(lineText, p - line.begin)) {
        bool split = std::any_of(slices.begin() + 1, slices.end(), [&](const std::pair<size_t, size_t>& slice) {
          return (slice.first > p && slice.first < p + entity) || (slice.second > p && slice.second < p + entity);
        });
        if (!split) step = entity;
      }
      const bool inWordless = std::any_of(openRuns.begin(), openRuns.end(), [&](size_t run) { return wordless[run]; });
      AppendEscaped(std::u16string_view(text.data() + p, step), segment, &carried, inWordless);
      carriedInRuns.resize(carried.size(), openRuns);
    }
    closeTo(0);

    std::string answer;
    if (HRESULT status = Exchange(Utf16ToUtf8(segment), answer); FAILED(status)) return status;
    MarkedAnswer marked = ParseApertiumAnswer(answer, runCount, carried);
    FitEnds(lineText, marked);
    // The analyser reads a typographic apostrophe as the plain one. Every apostrophe in the
    // answer comes from the source, so where the line had only typographic ones, so is each.
    if (lineText.find(u'\u2019') != std::u16string_view::npos && lineText.find(u'\'') == std::u16string_view::npos) {
      std::replace(marked.text.begin(), marked.text.end(), u'\'', u'\u2019');
    }
    const size_t offset = result.text.size();
    for (size_t d = 1; d < runCount; ++d) {
      for (auto [begin, end] : marked.pieces[d]) pieces[d].push_back({offset + begin, offset + end});
    }
    for (size_t n = 0; n < carried.size(); ++n) {
      auto [begin, end] = marked.carried[n];
      if (begin == MarkedAnswer::kLost) continue;
      for (size_t run : carriedInRuns[n]) carriedPieces[run].push_back({offset + begin, offset + end});
    }
    result.text += marked.text;
    result.text.append(text, line.end, line.breakEnd - line.end);
  }

  // Place every run; parents come before their children in the list.
  result.runs.assign(source.runs.begin(), source.runs.end());
  std::vector<std::pair<size_t, size_t>> placed(runCount);
  std::vector<bool> found(runCount, false);
  for (size_t d = 0; d < runCount; ++d) {
    if (d == 0) {
      placed[0] = {0, result.text.size()};
      found[0] = true;
    } else if (!pieces[d].empty() || !carriedPieces[d].empty()) {
      const auto& from = (pieces[d].empty() || (kept[d] && !carriedPieces[d].empty())) ? carriedPieces[d] : pieces[d];
      size_t begin = SIZE_MAX, end = 0;
      for (auto [b, e] : from) {
        begin = std::min(begin, b);
        end = std::max(end, e);
      }
      placed[d] = {begin, end};
      found[d] = true;
    }
  }
  // The enclosing run of each run, from the source slices: the smallest earlier run around it.
  std::vector<size_t> parent(runCount, 0);
  for (size_t d = 1; d < runCount; ++d) {
    size_t best = 0;
    for (size_t q = 1; q < d; ++q) {
      if (slices[q].first <= slices[d].first && slices[d].second <= slices[q].second &&
          slices[q].second - slices[q].first <= slices[best].second - slices[best].first) {
        best = q;
      }
    }
    parent[d] = best;
  }
  GiveBackLooseEnds(text, slices, parent, found, result.text, placed);
  for (size_t d = 1; d < runCount; ++d) {
    if (!found[d]) {
      // Lost: an empty slice where the nearest earlier run that is not around it ends, else at
      // the start of its parent.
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
  for (size_t d = 0; d < runCount; ++d) {
    result.runs[d].start = static_cast<LONG>(placed[d].first);
    result.runs[d].length = static_cast<LONG>(placed[d].second - placed[d].first);
  }
  FitRunsToTree(source.runs, result.text.size(), result.runs);
  return S_OK;
}

}  // namespace engines
