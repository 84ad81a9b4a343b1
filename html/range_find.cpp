#include "html/range_find.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "platform/ascii.h"

namespace html {

namespace {

constexpr uint32_t kBreakToken = 0xFFFFFFFFu;

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

uint32_t CharacterToken(char16_t c, bool matchCase) {
  if (matchCase || IsSurrogate(c)) return c;
  if (c < 0x80) return AsciiLower(c);
  return static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::vector<uint32_t> PatternTokens(std::u16string_view pattern, bool matchCase) {
  std::vector<uint32_t> tokens;
  tokens.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < pattern.size() && pattern[i + 1] == u'\n') ++i;
      tokens.push_back(kBreakToken);
    } else {
      tokens.push_back(CharacterToken(c, matchCase));
    }
  }
  return tokens;
}

uint32_t UnitToken(const Unit& unit, bool matchCase) {
  if (unit.IsBreak()) return kBreakToken;
  return CharacterToken(unit.character, matchCase);
}

bool IsWordCharacter(char16_t c) {
  if (c < 0x80) return IsAsciiAlnum(c) || c == u'_';
  return IsSurrogate(c) || u_isalnum(static_cast<UChar32>(c));
}

bool IsWordUnit(const Unit& unit) { return unit.kind == UnitKind::Character && IsWordCharacter(unit.character); }

// Knuth-Morris-Pratt failure table: for each prefix, the length of its longest proper border.
std::vector<size_t> Borders(const std::vector<uint32_t>& tokens) {
  std::vector<size_t> borders(tokens.size(), 0);
  size_t length = 0;
  for (size_t i = 1; i < tokens.size(); ++i) {
    while (length > 0 && tokens[i] != tokens[length]) length = borders[length - 1];
    if (tokens[i] == tokens[length]) ++length;
    borders[i] = length;
  }
  return borders;
}

}  // namespace

bool FindRenderedText(Node* owner, Spot& start, Spot& end, const TextSearch& search) {
  const bool forward = search.count >= 0;
  std::vector<uint32_t> tokens = PatternTokens(search.pattern, search.matchCase);
  if (tokens.empty()) return false;
  if (!forward) std::reverse(tokens.begin(), tokens.end());
  const std::vector<size_t> borders = Borders(tokens);
  const size_t m = tokens.size();

  const Spot& from = forward ? start : end;
  UnitStream stream(owner, from, forward ? UnitStream::Direction::Forward : UnitStream::Direction::Backward);
  const bool insideRangeOnly = search.count == 0;
  if (insideRangeOnly) stream.Watch(end);
  const uint64_t limit = search.count > 0   ? static_cast<uint64_t>(search.count)
                         : search.count < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(search.count))
                                            : UINT64_MAX;

  // Whether the character just outside the searched stretch, on the near side, is part of a word.
  bool wordBeforeFirst = false;
  if (search.wholeWord) {
    UnitStream outside(owner, from, forward ? UnitStream::Direction::Backward : UnitStream::Direction::Forward);
    Unit unit;
    wordBeforeFirst = outside.Next(unit) && IsWordUnit(unit);
  }

  // The near-side place of the last m units, and whether the last m + 1 units were word units.
  std::vector<Spot> nearPlaces(m);
  std::vector<bool> wordUnits(m + 1, false);
  bool haveCandidate = false;
  Spot candidateNear;
  Spot candidateFar;

  auto accept = [&](const Spot& nearPlace, const Spot& farPlace) {
    if (forward) {
      start = nearPlace;
      end = farPlace;
    } else {
      start = farPlace;
      end = nearPlace;
    }
    return true;
  };

  size_t matched = 0;
  uint64_t index = 0;
  // Takes one more unit into the match; true when that completes an accepted match.
  auto consume = [&](uint32_t token, bool isWord, const Spot& before, const Spot& after) {
    if (haveCandidate) {
      if (!isWord) return accept(candidateNear, candidateFar);
      haveCandidate = false;
    }
    while (matched > 0 && tokens[matched] != token) matched = borders[matched - 1];
    if (tokens[matched] == token) ++matched;
    nearPlaces[index % m] = forward ? before : after;
    wordUnits[index % (m + 1)] = isWord;
    if (matched == m) {
      const uint64_t first = index + 1 - m;
      const Spot nearPlace = nearPlaces[first % m];
      const Spot farPlace = forward ? after : before;
      if (!search.wholeWord) return accept(nearPlace, farPlace);
      bool wordBefore = first == 0 ? wordBeforeFirst : wordUnits[(first - 1) % (m + 1)];
      if (!wordBefore) {
        haveCandidate = true;
        candidateNear = nearPlace;
        candidateFar = farPlace;
      }
      matched = borders[matched - 1];
    }
    ++index;
    return false;
  };

  Unit unit;
  for (;;) {
    // Plain text goes by runs, without a unit for each character.
    if (forward && index < limit) {
      std::u16string_view run;
      Node* text = nullptr;
      uint32_t offset = 0;
      const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(limit - index, UINT32_MAX));
      if (stream.NextCharacterRun(room, run, text, offset)) {
        for (uint32_t i = 0; i < run.size(); ++i) {
          if (consume(CharacterToken(run[i], search.matchCase), IsWordCharacter(run[i]),
                      Spot{text, nullptr, offset + i}, Spot{text, nullptr, offset + i + 1})) {
            return true;
          }
        }
        continue;
      }
    }
    // The next unit, or why there is none: the count is used up, the owner ends, or (inside the
    // range only) the unit lies past the range's end.
    bool atLimit = index >= limit;
    bool haveUnit = !atLimit && stream.Next(unit);
    bool pastRange = haveUnit && insideRangeOnly && !stream.IsBeforeWatch(unit);
    if (atLimit || !haveUnit || pastRange) {
      if (!haveCandidate) return false;
      // A whole-word candidate still needs the character that follows it to be no word character.
      Unit following;
      bool followingIsWord = false;
      if (pastRange)
        followingIsWord = IsWordUnit(unit);
      else if (atLimit)
        followingIsWord = stream.Next(following) && IsWordUnit(following);
      if (followingIsWord) return false;
      return accept(candidateNear, candidateFar);
    }
    if (consume(UnitToken(unit, search.matchCase), IsWordUnit(unit), unit.before, unit.after)) return true;
  }
}

}  // namespace html
