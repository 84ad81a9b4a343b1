#include "html/form_end_marker.h"

#include <vector>

namespace html {

namespace {

// A scanner that follows the HTML tokenizer just far enough to tell where it stands in the data
// state: tags with their attributes, comments, doctypes, bogus comments, and the raw text of
// the elements whose content is not markup. Tree building is not followed, so foreign content
// (where STYLE or SCRIPT hold markup) is read as raw text: there a marker may be missed, but
// never put inside a tag.

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view lower) {
  return at <= text.size() && text.size() - at >= lower.size() && EqualsIgnoringCase(text.substr(at, lower.size()), lower);
}

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return at <= text.size() && text.substr(at).starts_with(prefix);
}

// How the content of an element is tokenized.
enum class Content { Markup, RawText, ScriptData, PlainText };

Content ContentOf(std::string_view tag) {
  if (tag == "script") return Content::ScriptData;
  if (tag == "plaintext") return Content::PlainText;
  for (std::string_view raw : {"style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"}) {
    if (tag == raw) return Content::RawText;
  }
  return Content::Markup;
}

// The position after the next `what` at or after `from`, or the end.
size_t After(std::string_view text, size_t from, std::string_view what) {
  size_t found = text.find(what, from);
  return found == std::string_view::npos ? text.size() : found + what.size();
}

// The end of a tag's name that starts at `from`.
size_t TagNameEnd(std::string_view text, size_t from) {
  size_t at = from;
  while (at < text.size() && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>') ++at;
  return at;
}

// From just after a tag's name to just after the '>' that ends the tag (or the end).
size_t TagEnd(std::string_view text, size_t at) {
  const size_t size = text.size();
  while (at < size) {
    char c = text[at];
    if (IsSpace(c) || c == '/') {
      ++at;
      continue;
    }
    if (c == '>') return at + 1;
    // An attribute name; its first character may be '='.
    ++at;
    while (at < size && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=') ++at;
    while (at < size && IsSpace(text[at])) ++at;
    if (at >= size || text[at] != '=') continue;
    ++at;
    while (at < size && IsSpace(text[at])) ++at;
    if (at >= size) break;
    char quote = text[at];
    if (quote == '"' || quote == '\'') {
      at = After(text, at + 1, std::string_view(&quote, 1));
    } else if (quote == '>') {
      return at + 1;
    } else {
      while (at < size && !IsSpace(text[at]) && text[at] != '>') ++at;
    }
  }
  return size;
}

// True when an end tag for `tag` (lower case) starts at `at` and the tokenizer takes it as one:
// the name is followed by a blank, '/' or '>'.
bool EndTagAt(std::string_view text, size_t at, std::string_view tag) {
  if (!StartsWith(text, at, "</") || !StartsWithIgnoringCase(text, at + 2, tag)) return false;
  size_t next = at + 2 + tag.size();
  return next < text.size() && (IsSpace(text[next]) || text[next] == '/' || text[next] == '>');
}

bool StartTagAt(std::string_view text, size_t at, std::string_view tag) {
  if (!StartsWith(text, at, "<") || !StartsWithIgnoringCase(text, at + 1, tag)) return false;
  size_t next = at + 1 + tag.size();
  return next < text.size() && (IsSpace(text[next]) || text[next] == '/' || text[next] == '>');
}

// From the start of raw text content to the '<' of the end tag that closes it (or the end).
size_t RawTextEnd(std::string_view text, size_t at, std::string_view tag) {
  for (at = text.find("</", at); at != std::string_view::npos; at = text.find("</", at + 1)) {
    if (EndTagAt(text, at, tag)) return at;
  }
  return text.size();
}

// The same for a script, whose content may hide "</script>" inside "<!--" and "<script>".
size_t ScriptDataEnd(std::string_view text, size_t at) {
  enum { Plain, Escaped, DoubleEscaped } state = Plain;
  const size_t size = text.size();
  while (at < size) {
    if (state == Plain) {
      at = text.find('<', at);
      if (at == std::string_view::npos) return size;
      if (EndTagAt(text, at, "script")) return at;
      if (StartsWith(text, at, "<!--")) {
        state = Escaped;
        at += 2;  // the dashes may also begin the "-->" that ends the escape: "<!-->"
      } else {
        ++at;
      }
      continue;
    }
    if (StartsWith(text, at, "-->")) {
      state = Plain;
      at += 3;
      continue;
    }
    if (text[at] == '<') {
      if (state == Escaped && EndTagAt(text, at, "script")) return at;
      if (state == Escaped && StartTagAt(text, at, "script")) {
        state = DoubleEscaped;
        at += 7;
        continue;
      }
      if (state == DoubleEscaped && EndTagAt(text, at, "script")) {
        state = Escaped;
        at += 8;
        continue;
      }
    }
    ++at;
  }
  return size;
}

// From just after "<!--" to just after the comment.
size_t CommentEnd(std::string_view text, size_t at) {
  if (StartsWith(text, at, ">")) return at + 1;   // "<!-->"
  if (StartsWith(text, at, "->")) return at + 2;  // "<!--->"
  // "-->" or "--!>", whichever comes first (one pass: searching for each would read to the
  // end of the page for every comment that lacks the other).
  for (size_t dashes = text.find("--", at); dashes != std::string_view::npos; dashes = text.find("--", dashes + 1)) {
    if (StartsWith(text, dashes + 2, ">")) return dashes + 3;
    if (StartsWith(text, dashes + 2, "!>")) return dashes + 4;
  }
  return text.size();
}

// Positions of the '<' of every </form end tag in the data state.
std::vector<size_t> FormEndsInData(std::string_view text, Content context) {
  std::vector<size_t> ends;
  if (context != Content::Markup) return ends;
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    at = text.find('<', at);
    if (at == std::string_view::npos || at + 1 >= size) break;
    const char next = text[at + 1];
    if (next == '!') {
      if (StartsWith(text, at, "<!--")) at = CommentEnd(text, at + 4);
      else if (StartsWith(text, at, "<![CDATA[")) at = After(text, at + 9, "]]>");
      else at = After(text, at + 2, ">");  // a doctype (its quoted parts end at '>' too) or a bogus comment
    } else if (next == '?') {
      at = After(text, at + 2, ">");
    } else if (next == '/') {
      if (at + 2 >= size) break;
      if (IsAsciiAlpha(text[at + 2])) {
        size_t nameEnd = TagNameEnd(text, at + 2);
        if (EqualsIgnoringCase(text.substr(at + 2, nameEnd - at - 2), "form")) ends.push_back(at);
        at = TagEnd(text, nameEnd);
      } else if (text[at + 2] == '>') {
        at += 3;
      } else {
        at = After(text, at + 2, ">");
      }
    } else if (IsAsciiAlpha(next)) {
      size_t nameEnd = TagNameEnd(text, at + 1);
      std::string name(text.substr(at + 1, nameEnd - at - 1));
      for (char& c : name) c = Lower(c);
      at = TagEnd(text, nameEnd);
      switch (ContentOf(name)) {
        case Content::Markup: break;
        case Content::RawText: at = RawTextEnd(text, at, name); break;
        case Content::ScriptData: at = ScriptDataEnd(text, at); break;
        case Content::PlainText: at = size; break;
      }
    } else {
      ++at;
    }
  }
  return ends;
}

// A quick look for any "</form" at all, so that most pages skip the scan.
bool MayHoldFormEnd(std::string_view text) {
  for (size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
    if (StartsWithIgnoringCase(text, at + 2, "form")) return true;
  }
  return false;
}

}  // namespace

bool MarkFormEnds(std::string_view utf8, std::string_view contextTag, std::string& marked) {
  if (!MayHoldFormEnd(utf8)) return false;
  std::vector<size_t> ends = FormEndsInData(utf8, ContentOf(contextTag));
  if (ends.empty()) return false;
  std::string result;
  result.reserve(utf8.size() + ends.size() * kFormEndMarker.size());
  size_t copied = 0;
  for (size_t end : ends) {
    result.append(utf8.substr(copied, end - copied));
    result.append(kFormEndMarker);
    copied = end;
  }
  result.append(utf8.substr(copied));
  marked = std::move(result);
  return true;
}

bool RemoveFormEndMarkers(std::string& utf8) {
  size_t found = utf8.find(kFormEndMarker);
  if (found == std::string::npos) return false;
  std::string result;
  result.reserve(utf8.size());
  size_t copied = 0;
  for (; found != std::string::npos; found = utf8.find(kFormEndMarker, copied)) {
    result.append(utf8, copied, found - copied);
    copied = found + kFormEndMarker.size();
  }
  result.append(utf8, copied);
  utf8 = std::move(result);
  return true;
}

}  // namespace html
