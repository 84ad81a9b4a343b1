// Cutting a body's HTML text into chunks for the body pass: each chunk is a markup part (a tag,
// a comment) followed by the text run that stands between it and the next markup part.
//
// Positions are UTF-16 units of the text. The cutter only reads the text it is given.
#pragma once

#include <cstddef>
#include <string_view>

struct MarkupChunk {
  size_t markupBegin = 0;  // the markup part is [markupBegin, markupEnd); empty when there is none
  size_t markupEnd = 0;
  size_t runEnd = 0;  // the run is [markupEnd, runEnd); may be empty
  // The run is the content of a SCRIPT or STYLE element (code), of an IFRAME, NOEMBED or
  // NOFRAMES element (raw text that is not shown) or of a TEMPLATE (inert markup, never shown),
  // copied unchanged.
  bool rawRun = false;
  // The run is the text of an XMP or PLAINTEXT element (this name), raw text that is shown:
  // translated, and written back as raw text (body_runs.cpp), since a character reference reads
  // as itself there.
  std::u16string_view rawTextOf;

  std::u16string_view Markup(std::u16string_view text) const {
    return text.substr(markupBegin, markupEnd - markupBegin);
  }
  std::u16string_view Run(std::u16string_view text) const { return text.substr(markupEnd, runEnd - markupEnd); }
};

// The chunk that begins at `position` (0, or the position of a '<' that ended the last run).
// The next chunk begins at runEnd; runEnd == text.size() marks the last chunk.
//
// A markup part ends at the first '>' that stands outside a quoted attribute value; a comment
// ends after its "-->". Markup without its end runs to the end of the text. After the start
// tag of a SCRIPT, STYLE, IFRAME, NOEMBED or NOFRAMES element, the run reaches up to its end tag
// and is marked raw; so it does after the start tag of a TEMPLATE, up to the end tag that closes
// it. After the start tag of an XMP the run reaches up to its end tag too, when no '<' stands
// before that (to the end of the text for PLAINTEXT), and names the element.
MarkupChunk CutMarkupChunk(std::u16string_view text, size_t position);
