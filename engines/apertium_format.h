// Apertium's stream format, apart from the pipeline that reads it: a formatted text cut into
// lines, each escaped and its runs marked as one segment, and the answers read back into one
// translation with its runs placed.
//
// Texts are cut at line breaks, each line translated on its own, and the breaks put back as
// they stood (Apertium would otherwise move words across them). Character entity references
// ("&amp;", as quick mode sends them) travel as superblanks, so they come back unchanged.
//
// Formatted texts: every run but run 0 is sent as a wordbound span "[[d]]...[[/]]" (nested
// runs nested). In the answer the marks are taken out, and run d covers the span from the first
// to the last piece of its mark; run 0 covers the whole translation. A run whose mark was lost
// gets length 0 where the translation of its closest earlier neighbour ends, and a child's
// range is kept inside its parent's. Marks that Apertium moved across each other can give runs
// of one parent that overlap; they are mended (FitRunsToTree), never sent back overlapping.
//
// Carets and tildes, and every character of a run without a word, are carried past the
// pipeline as numbered superblanks (see EscapeForApertium), and so is, whole, the text of a run
// with the keep style (outside/engine.h): they come back in place, and a run
// without a word is placed over its carried characters. A run also takes back the quotes,
// braces and the like at its ends that the pipeline leaves outside its mark.
//
// The pipeline marks the words it does not know; the marks never reach the translation, and the
// words are given as the call's UnknownWords (a star of the text itself is carried past the
// pipeline, so that every star that comes back is a mark).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/engine_base.h"

namespace engines {

// One segment in, its answer out (still escaped, marks in); a failed status ends the call.
using SegmentExchange = std::function<HRESULT(const std::string& segment, std::string& answer)>;

// Translates `source` one line at a time through `exchange` (a blank line is not sent) and puts
// the translation together from the answers, the line breaks as they stood, with every run of
// `source` placed over it. The words the pipeline did not know are appended to `unknown`.
// Returns the first failed status of `exchange`, with `result` left part-written.
HRESULT TranslateThroughStream(const FormattedText& source, const SegmentExchange& exchange, FormattedText& result,
                               std::vector<std::u16string>& unknown);

// The stream format's escaping: a backslash before each of \ [ ] ^ $ / @ < > { }, and NUL
// dropped; entity references wrapped as superblanks. Characters that the pipeline loses or
// chokes on (a caret before the end of a segment stops every answer, a tilde vanishes) travel
// as numbered superblanks "[k0]", "[k1]"..., which come back unchanged and in place; when
// `carried` is given, each one's original text is appended to it, so that carried->size()
// numbers the next. Without `carried` such characters are only escaped.
std::string EscapeForApertium(std::u16string_view text, std::vector<std::u16string>* carried = nullptr);

// One translated line with its marks taken out: the text, for each mark ID the pieces
// [start, end) in UTF-16 units of `text`, in order, and where each carried character landed.
struct MarkedAnswer {
  static constexpr size_t kLost = SIZE_MAX;
  std::u16string text;
  std::vector<std::vector<std::pair<size_t, size_t>>> pieces;  // indexed by mark ID
  std::vector<std::pair<size_t, size_t>>
      carried;                          // indexed by placeholder number; {kLost, kLost} if it never came back
  std::vector<std::u16string> unknown;  // the words the generator marked as unknown ("*word"), in order
};
// Reads an answer: removes escapes, superblank brackets and wordbound marks "[[1; 2]]...[[/]]",
// puts `carried[n]` back for each placeholder "[kn]", and takes the star off each word the
// generator did not know, keeping the word in `unknown`. IDs outside [0, idCount) are ignored.
MarkedAnswer ParseApertiumAnswer(std::string_view answer, size_t idCount,
                                 const std::vector<std::u16string>& carried = {});

}  // namespace engines
