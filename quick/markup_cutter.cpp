#include "quick/markup_cutter.h"

#include "platform/ascii.h"

namespace {

constexpr size_t kNone = std::u16string_view::npos;

// The end of a comment that opens at `position` ("<!--"): just past its "-->".
size_t CommentEnd(std::u16string_view text, size_t position) {
  const size_t body = position + 4;
  // "<!-->" and "<!--->" are whole (empty) comments.
  if (text.substr(body, 1) == u">") return body + 1;
  if (text.substr(body, 2) == u"->") return body + 2;
  const size_t close = text.find(u"-->", body);
  return close == kNone ? text.size() : close + 3;
}

// The end of a start tag that opens at `position`: just past the first '>' outside a quoted
// attribute value. A quote that is never closed makes the first '>' the end after all, so that
// broken markup swallows no more than a plain scan would.
size_t StartTagEnd(std::u16string_view text, size_t position) {
  bool afterEquals = false;
  for (size_t i = position + 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'>') return i + 1;
    if (afterEquals && (c == u'"' || c == u'\'')) {
      const size_t close = text.find(c, i + 1);
      if (close == kNone) break;
      i = close;
      afterEquals = false;
    } else if (c == u'=') {
      afterEquals = true;
    } else if (!IsAsciiWhitespace(c)) {
      afterEquals = false;
    }
  }
  const size_t close = text.find(u'>', position);
  return close == kNone ? text.size() : close + 1;
}

// The lower-case name of the start tag at `position`, or empty when it is no start tag.
std::u16string_view StartTagName(std::u16string_view markup) {
  if (markup.size() < 2 || markup[0] != u'<' || !IsAsciiAlpha(markup[1])) return {};
  size_t end = 1;
  while (end < markup.size() && !IsAsciiWhitespace(markup[end]) && markup[end] != u'/' && markup[end] != u'>') ++end;
  return markup.substr(1, end - 1);
}

// Where the end tag "</name" of a raw-text element begins, searching from `from`.
size_t RawTextEnd(std::u16string_view text, size_t from, std::u16string_view lowerName) {
  for (size_t at = text.find(u"</", from); at != kNone; at = text.find(u"</", at + 1)) {
    const size_t nameEnd = at + 2 + lowerName.size();
    if (nameEnd > text.size()) break;
    if (!EqualsIgnoringAsciiCase(text.substr(at + 2, lowerName.size()), lowerName)) continue;
    if (nameEnd == text.size() || IsAsciiWhitespace(text[nameEnd]) || text[nameEnd] == u'/' || text[nameEnd] == u'>') {
      return at;
    }
  }
  return text.size();
}

bool TagNameEndsAt(std::u16string_view text, size_t at) {
  return at == text.size() || IsAsciiWhitespace(text[at]) || text[at] == u'/' || text[at] == u'>';
}

// Where the end tag of a TEMPLATE whose content begins at `from` begins: templates inside it
// open and close on the way.
size_t TemplateEnd(std::u16string_view text, size_t from) {
  constexpr std::u16string_view kName = u"template";
  int depth = 1;
  for (size_t at = text.find(u'<', from); at != kNone; at = text.find(u'<', at + 1)) {
    const bool closing = at + 1 < text.size() && text[at + 1] == u'/';
    const size_t nameAt = at + (closing ? 2 : 1);
    if (nameAt + kName.size() > text.size() || !EqualsIgnoringAsciiCase(text.substr(nameAt, kName.size()), kName) ||
        !TagNameEndsAt(text, nameAt + kName.size())) {
      continue;
    }
    depth += closing ? -1 : 1;
    if (depth == 0) return at;
  }
  return text.size();
}

}  // namespace

MarkupChunk CutMarkupChunk(std::u16string_view text, size_t position) {
  MarkupChunk chunk;
  chunk.markupBegin = chunk.markupEnd = position;
  if (position >= text.size()) {
    chunk.runEnd = text.size();
    return chunk;
  }

  // Only a text that begins with a run has a chunk without markup.
  const bool hasMarkup = position > 0 || text[0] == u'<' || text[0] == u'>';
  if (hasMarkup) {
    if (text.substr(position, 4) == u"<!--") {
      chunk.markupEnd = CommentEnd(text, position);
    } else if (text[position] == u'<' && position + 1 < text.size() && IsAsciiAlpha(text[position + 1])) {
      chunk.markupEnd = StartTagEnd(text, position);
    } else {
      const size_t close = text.find(u'>', position);
      chunk.markupEnd = close == kNone ? text.size() : close + 1;
    }
  }

  const std::u16string_view name = StartTagName(chunk.Markup(text));
  if (EqualsIgnoringAsciiCase(name, u"template")) {
    chunk.rawRun = true;
    chunk.runEnd = TemplateEnd(text, chunk.markupEnd);
    return chunk;
  }
  // IFRAME, NOEMBED and NOFRAMES hold raw text too: a fallback that no page shows where it stands.
  for (std::u16string_view raw :
       {std::u16string_view(u"script"), std::u16string_view(u"style"), std::u16string_view(u"iframe"),
        std::u16string_view(u"noembed"), std::u16string_view(u"noframes")}) {
    if (EqualsIgnoringAsciiCase(name, raw)) {
      chunk.rawRun = true;
      chunk.runEnd = RawTextEnd(text, chunk.markupEnd, raw);
      return chunk;
    }
  }
  const size_t next = text.find(u'<', chunk.markupEnd);
  chunk.runEnd = next == kNone ? text.size() : next;
  // Shown raw text only when nothing in it could be a tag: the body's markup does not say whether
  // an XMP or PLAINTEXT stands in SVG or MathML, where it is an ordinary element and what looks
  // like a tag inside it is one. Cut as markup, such a tag stays whole either way.
  for (std::u16string_view raw : {std::u16string_view(u"xmp"), std::u16string_view(u"plaintext")}) {
    if (!EqualsIgnoringAsciiCase(name, raw)) continue;
    const size_t rawEnd = raw == u"xmp" ? RawTextEnd(text, chunk.markupEnd, raw) : text.size();
    if (rawEnd <= chunk.runEnd) {
      chunk.rawTextOf = raw;
      chunk.runEnd = rawEnd;
    }
  }
  return chunk;
}
