/*
 * Finds the stretches of a text that must not go through the engine, glossary terms and code-like
 * tokens, and translates only what lies between them. PrepareKeptTextRules orders and indexes the
 * glossary, and FindKeptSpans relies on that index. It returns spans in text order without
 * overlaps, which TranslateStringKeepingText needs to cut the source and join the pieces again.
 * IsIdentifier judges one token by its shape, while FindInToken strips the marks around a token
 * and splits compounds until the parts can be judged. Positions and lengths count UTF-16 units.
 */
#include "jobs/kept_text.h"

#include <algorithm>
#include <iterator>

#include "jobs/component_state.h"
#include "platform/ascii.h"

namespace {

// Wider than ASCII whitespace: control characters and no-break, typographic, ideographic and
// zero-width spaces also separate tokens and stay out of what the engine receives.
bool IsBlank(char16_t c) {
  return c <= 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000 || c == 0x202F || c == 0xFEFF;
}

// Letters, digits and the underscore of any script: what a whole word may not touch.
bool IsWordUnit(char16_t c) {
  if (c < 0x80) return IsAsciiAlnum(c) || c == u'_';
  if (IsBlank(c)) return false;
  // Outside ASCII, a unit that is neither blank nor in these ranges counts as part of a word,
  // surrogate halves included.
  const bool punctuation = (c >= 0x2010 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) ||
                           (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7;
  return !punctuation;
}

bool IsNameStart(char16_t c) { return IsAsciiAlpha(c) || c == u'_'; }
bool IsNameUnit(char16_t c) { return IsAsciiAlnum(c) || c == u'_'; }

bool All(std::u16string_view text, bool (*test)(char16_t)) { return std::all_of(text.begin(), text.end(), test); }

bool IsEmail(std::u16string_view t) {
  const size_t at = t.find(u'@');
  if (at == 0 || at == std::u16string_view::npos || t.find(u'@', at + 1) != std::u16string_view::npos) return false;
  for (char16_t c : t.substr(0, at)) {
    if (!IsAsciiAlnum(c) && std::u16string_view(u"._%+-").find(c) == std::u16string_view::npos) return false;
  }
  std::u16string_view domain = t.substr(at + 1);
  size_t labels = 0;
  std::u16string_view last;
  // The bound is inclusive so that a trailing dot yields one more, empty label and is refused:
  // "a.b." reaches begin 4 with size 4, while "a.b" ends at begin 4 with size 3.
  for (size_t begin = 0; begin <= domain.size(); ++labels) {
    size_t dot = domain.find(u'.', begin);
    if (dot == std::u16string_view::npos) dot = domain.size();
    last = domain.substr(begin, dot - begin);
    if (last.empty() || !All(last, [](char16_t c) { return IsAsciiAlnum(c) || c == u'-'; })) return false;
    begin = dot + 1;
  }
  // A single host name has only one label, so x@host is no address.
  return labels >= 2 && last.size() >= 2 && All(last, [](char16_t c) { return IsAsciiAlpha(c); });
}

bool IsUrl(std::u16string_view t) {
  const size_t scheme = t.find(u"://");
  if (scheme != std::u16string_view::npos && scheme > 0 && scheme + 3 < t.size()) {
    const std::u16string_view name = t.substr(0, scheme);
    return IsAsciiAlpha(name[0]) &&
           All(name, [](char16_t c) { return IsAsciiAlnum(c) || c == u'+' || c == u'.' || c == u'-'; });
  }
  if (StartsWithIgnoringAsciiCase(t, u"mailto:")) return IsEmail(t.substr(7));
  return StartsWithIgnoringAsciiCase(t, u"www.") && t.size() > 4 && t.find(u'.', 4) != std::u16string_view::npos &&
         IsAsciiAlnum(t[4]);
}

// A slash alone proves nothing, so a path needs one of these starts: and/or is not a path, ./run
// is.
bool IsPath(std::u16string_view t) {
  size_t prefix = 0;
  for (std::u16string_view start : {u"../", u"./", u"~/", u"/"}) {
    if (t.starts_with(start)) {
      prefix = start.size();
      break;
    }
  }
  if (prefix == 0 || prefix >= t.size()) return false;
  // A dot may follow the prefix, which lets ../../lib through; a second slash may not, which
  // refuses "//".
  if (!IsAsciiAlnum(t[prefix]) && t[prefix] != u'.' && t[prefix] != u'_') return false;
  return All(t.substr(prefix), [](char16_t c) {
    return IsAsciiAlnum(c) || std::u16string_view(u"._-~/+@%:=,").find(c) != std::u16string_view::npos;
  });
}

bool IsOption(std::u16string_view t) {
  size_t dashes = t.starts_with(u"--") ? 2 : t.starts_with(u"-") ? 1 : 0;
  if (dashes == 0 || t.size() <= dashes) return false;
  // A single dash needs a letter after it, so -5 stays a number; after two dashes a digit will do.
  if (dashes == 1 ? !IsAsciiAlpha(t[1]) : !IsAsciiAlnum(t[2])) return false;
  // Only the name before the equals sign is checked; the value may hold anything, as in --out=a/b.
  // The test above puts a letter or digit right after the dashes, so the subtraction cannot wrap.
  const size_t equals = t.find(u'=');
  const std::u16string_view name = t.substr(dashes, equals == std::u16string_view::npos ? t.npos : equals - dashes);
  return All(name, [](char16_t c) { return IsAsciiAlnum(c) || c == u'-' || c == u'_'; });
}

bool IsDotCommand(std::u16string_view t) {
  return t.size() >= 2 && t[0] == u'.' && IsAsciiAlpha(t[1]) &&
         All(t.substr(1), [](char16_t c) { return IsAsciiAlnum(c) || c == u'_' || c == u'-'; });
}

bool IsNameLike(std::u16string_view t) {
  bool call = false;
  if (t.ends_with(u"()")) {
    t.remove_suffix(2);
    call = true;
  }
  if (t.empty()) return false;
  std::vector<std::u16string_view> parts;
  size_t begin = 0;
  // The end of the text counts as a joint, which pushes the last part. A trailing dot therefore
  // leaves an empty part behind it, and the check below refuses the token.
  for (size_t i = 0; i <= t.size();) {
    size_t joint = 0;
    if (i == t.size() || t[i] == u'.') {
      joint = 1;
    } else if (t.substr(i).starts_with(u"::") || t.substr(i).starts_with(u"->")) {
      joint = 2;
    }
    if (joint == 0) {
      ++i;
      continue;
    }
    parts.push_back(t.substr(begin, i - begin));
    i += joint;
    begin = i;
    if (joint == 1 && i > t.size()) break;
  }
  for (std::u16string_view part : parts) {
    if (part.empty() || !IsNameStart(part[0]) || !All(part, IsNameUnit)) return false;
  }
  if (parts.size() == 1) {
    // One plain word looks like prose, so it needs more evidence: open is refused, open() and
    // open_file pass, and underscores alone do not.
    const std::u16string_view name = parts[0];
    return call || (name.find(u'_') != std::u16string_view::npos &&
                    std::any_of(name.begin(), name.end(), [](char16_t c) { return IsAsciiAlnum(c); }));
  }
  // Abbreviations have parts of one letter: e.g., i.e., U.S., Ph.D.; a file's one-letter
  // extension (stdio.h, main.c) is lower case after a longer name.
  const std::u16string_view last = parts.back();
  // A single part has returned above, so there are at least two here and the index is valid. In
  // main.c the "c" follows four letters and is exempt; in i.e the part before is one letter, so
  // the token is refused.
  const bool extension = last.size() == 1 && IsAsciiLower(last[0]) && parts[parts.size() - 2].size() >= 3;
  return std::none_of(parts.begin(), parts.end() - (extension ? 1 : 0),
                      [](std::u16string_view part) { return part.size() == 1; });
}

bool IsOpening(char16_t c) {
  return std::u16string_view(u"([{<\"'`\u201C\u2018\u00AB").find(c) != std::u16string_view::npos;
}

bool IsClosingMark(char16_t c) {
  return std::u16string_view(u".,;:!?\"'`\u201D\u2019\u00BB").find(c) != std::u16string_view::npos;
}

// Brackets at the end that the token does not open.
bool IsUnopenedClose(std::u16string_view t) {
  const char16_t close = t.back();
  const char16_t open = close == u')' ? u'(' : close == u']' ? u'[' : close == u'}' ? u'{' : close == u'>' ? u'<' : 0;
  if (open == 0) return false;
  // Equal counts keep the bracket: open() stays whole, while open()) has two closing against one
  // opening and loses the last.
  return std::count(t.begin(), t.end(), open) < std::count(t.begin(), t.end(), close);
}

// Looks for an identifier in text[a, b), one token between blanks.
void FindInToken(std::u16string_view text, size_t a, size_t b, std::vector<KeptSpan>& spans) {
  while (a < b && IsOpening(text[a])) ++a;
  while (a < b && (IsClosingMark(text[b - 1]) || IsUnopenedClose(text.substr(a, b - a)))) --b;
  if (a >= b) return;
  const std::u16string_view token = text.substr(a, b - a);
  if (IsIdentifier(token)) {
    spans.push_back({int32_t(a), int32_t(b - a), std::u16string(token)});
    return;
  }
  // For sqlite3_exec(db,SQLITE_OK,1) the name becomes a span, then the rest is searched: its
  // closing bracket is now unopened and falls off, the commas split it, and of the three pieces
  // only SQLITE_OK is kept.
  const size_t bracket = token.find(u'(');
  if (bracket != std::u16string_view::npos && bracket > 0 && IsIdentifier(token.substr(0, bracket))) {
    spans.push_back({int32_t(a), int32_t(bracket), std::u16string(token.substr(0, bracket))});
    FindInToken(text, a + bracket + 1, b, spans);  // the arguments: f(db,SQLITE_OK,1)
    return;
  }
  // A list or an expression of names: each piece by itself.
  auto joins = [](char16_t c) {
    // The characters listed here can belong to an identifier and do not split; others such as the
    // comma and the equals sign do, so user_id=MAX_LEN gives two spans.
    return c < 0x80 && !IsAsciiAlnum(c) && std::u16string_view(u"_.:()-/~@%+>").find(c) == std::u16string_view::npos;
  };
  // Without a joining character the only piece would be this same token, and the recursion below
  // would not end.
  if (std::none_of(token.begin(), token.end(), joins)) return;
  size_t begin = a;
  for (size_t i = a; i <= b; ++i) {
    // The end is tested first: it closes the last piece and keeps text[b] from being read.
    if (i == b || joins(text[i])) {
      if (i > begin) FindInToken(text, begin, i, spans);
      begin = i + 1;
    }
  }
}

void FindIdentifiers(std::u16string_view text, size_t from, size_t to, std::vector<KeptSpan>& spans) {
  size_t i = from;
  while (i < to) {
    while (i < to && IsBlank(text[i])) ++i;
    size_t end = i;
    while (end < to && !IsBlank(text[end])) ++end;
    if (end > i) FindInToken(text, i, end, spans);
    i = end;
  }
}

bool MatchesAt(std::u16string_view text, size_t at, const GlossaryTerm& term) {
  const std::u16string_view source = term.source;
  if (at + source.size() > text.size()) return false;
  const std::u16string_view here = text.substr(at, source.size());
  if (term.ignoreCase ? !EqualsIgnoringAsciiCase(here, source) : here != source) return false;
  // An edge is checked only where the term itself begins or ends with a word unit: "cat" does not
  // match in "catalog", but "C++" matches in "C++11". The source must not be empty, which
  // PrepareKeptTextRules ensures by dropping such terms.
  if (IsWordUnit(source.front()) && at > 0 && IsWordUnit(text[at - 1])) return false;
  const size_t end = at + source.size();
  return !(IsWordUnit(source.back()) && end < text.size() && IsWordUnit(text[end]));
}

}  // namespace

bool IsIdentifier(std::u16string_view token) {
  if (token.empty() || std::any_of(token.begin(), token.end(), [](char16_t c) { return c >= 0x80 || c <= 0x20; })) {
    return false;
  }
  return IsUrl(token) || IsEmail(token) || IsPath(token) || IsOption(token) || IsDotCommand(token) || IsNameLike(token);
}

// Run this again after any change to the glossary: byFirstUnit stores positions in the sorted
// list, and terms missing from it are not found.
void PrepareKeptTextRules(KeptTextRules& rules) {
  std::erase_if(rules.glossary, [](const GlossaryTerm& term) { return term.source.empty(); });
  // Longest first, so that "New York City" is tried before "New York" at the same place; terms of
  // equal length keep their given order. The index lists inherit this order, and the search stops
  // at its first match.
  std::stable_sort(rules.glossary.begin(), rules.glossary.end(),
                   [](const GlossaryTerm& a, const GlossaryTerm& b) { return a.source.size() > b.source.size(); });
  rules.byFirstUnit.clear();
  for (size_t k = 0; k < rules.glossary.size(); ++k) {
    const GlossaryTerm& term = rules.glossary[k];
    const char16_t first = term.source.front();
    rules.byFirstUnit[term.ignoreCase ? AsciiLower(first) : first].push_back(k);
    // A term that ignores case is found from either case of its first letter.
    if (term.ignoreCase && AsciiUpper(first) != AsciiLower(first)) rules.byFirstUnit[AsciiUpper(first)].push_back(k);
  }
}

std::vector<KeptSpan> FindKeptSpans(const KeptTextRules& rules, std::u16string_view text) {
  std::vector<KeptSpan> terms;
  if (!rules.byFirstUnit.empty()) {
    for (size_t i = 0; i < text.size();) {
      const auto found = rules.byFirstUnit.find(text[i]);
      const GlossaryTerm* match = nullptr;
      if (found != rules.byFirstUnit.end()) {
        for (size_t k : found->second) {
          if (MatchesAt(text, i, rules.glossary[k])) {
            match = &rules.glossary[k];
            break;
          }
        }
      }
      if (!match) {
        ++i;
        continue;
      }
      const size_t length = match->source.size();
      // An empty target keeps the words as the text has them, so their case survives even when the
      // term ignores case.
      terms.push_back({int32_t(i), int32_t(length),
                       match->target.empty() ? std::u16string(text.substr(i, length)) : match->target});
      // Going on behind the match keeps terms from overlapping one another.
      i += length;
    }
  }
  if (!rules.identifiers) return terms;
  std::vector<KeptSpan> identifiers;
  FindIdentifiers(text, 0, text.size(), identifiers);
  // Code stays code: a term inside an identifier (open in os.open) is no term there, while a term
  // that covers an identifier whole (Node.js) is the term.
  auto overlaps = [](const KeptSpan& a, const KeptSpan& b) {
    return a.start < b.start + b.length && b.start < a.start + a.length;
  };
  auto covers = [](const KeptSpan& a, const KeptSpan& b) {
    return a.start <= b.start && b.start + b.length <= a.start + a.length;
  };
  // Terms must be thinned before identifiers. In os.open the term "open" overlaps the code without
  // covering it and is dropped here, so the next step leaves os.open alone; in reverse order the
  // term would have removed the identifier.
  std::erase_if(terms, [&](const KeptSpan& term) {
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [&](const KeptSpan& code) { return overlaps(term, code) && !covers(term, code); });
  });
  std::erase_if(identifiers, [&](const KeptSpan& code) {
    return std::any_of(terms.begin(), terms.end(), [&](const KeptSpan& term) { return overlaps(term, code); });
  });
  std::vector<KeptSpan> spans;
  spans.reserve(terms.size() + identifiers.size());
  // Both lists were filled from left to right and erasing kept their order, as the merge requires.
  std::merge(terms.begin(), terms.end(), identifiers.begin(), identifiers.end(), std::back_inserter(spans),
             [](const KeptSpan& a, const KeptSpan& b) { return a.start < b.start; });
  return spans;
}

// False means only that there is no engine. When spans were found, true with a null translation
// means that no piece was answered and no term altered its text.
bool TranslateStringKeepingText(ComponentState& state, const Bstr& text, Bstr& translation) {
  translation.Reset();
  if (!state.engine) return false;
  const KeptTextRules& rules = state.extensions.keptText;
  const std::u16string_view source(text.Get(), TextLength(text.Get()));
  const std::vector<KeptSpan> spans = rules.Any() ? FindKeptSpans(rules, source) : std::vector<KeptSpan>();
  if (spans.empty()) {
    state.engine->TranslateString(text.Get(), translation.Out());
    return true;
  }
  std::u16string joined;
  bool changed = false;
  // Blanks at the edges are copied around the engine, so the spacing beside a span does not depend
  // on the answer: in "Call os.open now" the engine gets "Call" and "now". A piece of blanks alone
  // is copied without a call.
  auto piece = [&](std::u16string_view part) {
    size_t leading = 0;
    while (leading < part.size() && IsBlank(part[leading])) ++leading;
    size_t end = part.size();
    while (end > leading && IsBlank(part[end - 1])) --end;
    joined += part.substr(0, leading);
    if (end > leading) {
      Bstr answer;
      state.engine->TranslateString(Bstr(part.substr(leading, end - leading)).Get(), answer.Out());
      const UINT length = TextLength(answer.Get());
      // An empty answer leaves the source words in place, so one failed piece does not lose text.
      joined += length > 0 ? std::u16string_view(answer.Get(), length) : part.substr(leading, end - leading);
      changed = changed || length > 0;
    }
    joined += part.substr(end);
  };
  size_t at = 0;
  for (const KeptSpan& span : spans) {
    piece(source.substr(at, size_t(span.start) - at));
    joined += span.text;
    // A glossary replacement counts as a change by itself, even if the engine answers nothing.
    changed = changed || span.text != source.substr(size_t(span.start), size_t(span.length));
    at = size_t(span.start) + size_t(span.length);
  }
  // The tail behind the last span, possibly empty.
  piece(source.substr(at));
  if (changed) translation = Bstr(joined);
  return true;
}
