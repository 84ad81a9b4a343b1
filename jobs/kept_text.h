// The parts of running text that stay as they are: identifiers (tokens shaped like code) and the
// glossary's terms. Both modes ask FindKeptSpans for them; structured mode sends them as kept
// runs inside the text, quick mode cuts them out of the text as it does markup.
//
//   std::vector<KeptSpan> spans = FindKeptSpans(extensions.keptText, text);
//
// Identifiers, never prose: a token (the text between blanks, without the punctuation around it)
// is one when it is
//   - a URL (scheme://..., www.x.y) or an e-mail address (a@b.cc);
//   - a path: /usr/bin, ~/.config, ./run, ../lib;
//   - an option: --out-dir, --level=3, -v (a dash and a letter);
//   - a dot-command at a word's start: .dump (a dot and a letter);
//   - a name with an underscore: sqlite3_open, SQLITE_OPEN_READONLY, __init__;
//   - a dotted name: os.remove, PurePath.parts (parts of letters, digits and underscores that start
//     with no digit, none of them a single letter, so e.g., i.e., U.S., Ph.D., 3.14 and 1.2.3 are
//     prose); "::" and "->" join parts too;
//   - a call: open(), add_argument(), or the name before "(" when it is one by the rules above.
// Only ASCII tokens qualify: words of other scripts are prose. A name glued to a list or an
// expression (a|b, x,y) is looked at part by part.
//
// Glossary terms match whole words (a letter, digit or underscore on neither side), each with
// the case its glossary gives, the longest term first; identifiers are looked for around them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "outside/glossary_terms.h"

struct ComponentState;  // jobs/component_state.h, which holds these rules

struct KeptTextRules {
  bool identifiers = false;
  std::vector<GlossaryTerm> glossary;  // longest source first once prepared
  // Per first unit of a source (ASCII letters lower-cased), the glossary's indexes in order.
  std::unordered_map<char16_t, std::vector<size_t>> byFirstUnit;
  bool Any() const { return identifiers || !glossary.empty(); }
};

// Orders the glossary longest first and indexes it; FindKeptSpans needs it done once the
// glossary is set. Terms without a source are dropped.
void PrepareKeptTextRules(KeptTextRules& rules);

struct KeptSpan {
  int32_t start = 0;   // in the text searched, UTF-16 units
  int32_t length = 0;  // of the text searched
  // What stands in its place in the translation: the span's own text, or a term's target.
  std::u16string text;
  bool operator==(const KeptSpan&) const = default;
};

// The kept spans of `text`, in order, none overlapping another.
std::vector<KeptSpan> FindKeptSpans(const KeptTextRules& rules, std::u16string_view text);

// A plain engine call for a text the page shows alone (a title, an alt text): without kept
// spans, the text as it is; with them, each piece between them by itself, the blanks around it
// kept, joined again around the spans. An empty answer for a piece keeps that piece. False when
// there is no engine; `translation` is then null, as it may be when the engine gave nothing.
bool TranslateStringKeepingText(ComponentState& state, const Bstr& text, Bstr& translation);

// Whether a token, punctuation around it already taken away, is an identifier (see above).
bool IsIdentifier(std::u16string_view token);
