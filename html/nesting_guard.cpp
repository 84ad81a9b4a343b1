/*
 * Scans the markup once, left to right, and keeps only a stack of the elements that would be open;
 * the greatest height of that stack is the result. Tags() supplies what is known about a name, and
 * Ends() decides which open groups a start tag closes. Counts by name and by group mirror the
 * stack, so that it is searched only when there is something to close. Each push and popTo must
 * keep the stack, both counts and foreignDepth in step.
 */
#include "html/nesting_guard.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace html {

namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

enum Trait : unsigned {
  kVoid = 1,
  kRawText = 2,
  kClosesParagraph = 4,  // its start tag ends an open P
  kBoundary = 8,         // stops the search for an element that a start tag ends
  kForeign = 16,         // SVG, MathML: "/>" closes inside them
};

// Groups of elements that end one another: a start tag of group g ends an open element whose
// group is in `ends[g]`.
enum Group : int { kNone, kParagraph, kListItem, kDefinition, kOption, kOptionGroup, kRow, kCell, kSection, kRuby, kGroups };

struct TagInfo {
  unsigned traits = 0;
  Group group = kNone;
};

// Built on the first call and kept. The keys are views of string literals, so they stay valid. A
// name may stand in several lists ("table" gathers kClosesParagraph and kBoundary), hence |= and
// not assignment.
const std::unordered_map<std::string_view, TagInfo>& Tags() {
  static const std::unordered_map<std::string_view, TagInfo> tags = [] {
    std::unordered_map<std::string_view, TagInfo> t;
    for (std::string_view name : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                                  "image", "input", "keygen", "link", "meta", "param", "source", "track", "wbr",
                                  "isindex"}) {
      t[name].traits |= kVoid;
    }
    for (std::string_view name :
         {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"}) {
      t[name].traits |= kRawText;
    }
    for (std::string_view name :
         {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl", "fieldset",
          "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "li",
          "listing", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "ul", "dd", "dt",
          "plaintext", "xmp"}) {
      t[name].traits |= kClosesParagraph;
    }
    for (std::string_view name : {"html", "body", "table", "ul", "ol", "dl", "select", "td", "th", "caption", "button",
                                  "object", "applet", "marquee", "template", "svg", "math"}) {
      t[name].traits |= kBoundary;
    }
    t["svg"].traits |= kForeign;
    t["math"].traits |= kForeign;
    t["p"].group = kParagraph;
    t["li"].group = kListItem;
    t["dt"].group = t["dd"].group = kDefinition;
    t["option"].group = kOption;
    t["optgroup"].group = kOptionGroup;
    t["tr"].group = kRow;
    t["td"].group = t["th"].group = kCell;
    t["thead"].group = t["tbody"].group = t["tfoot"].group = kSection;
    t["rb"].group = t["rp"].group = t["rt"].group = t["rtc"].group = kRuby;
    return t;
  }();
  return tags;
}

// Which groups a start tag of each group ends.
bool Ends(Group starting, Group open) {
  switch (starting) {
    case kListItem: return open == kListItem;
    case kDefinition: return open == kDefinition;
    case kOption: return open == kOption;
    case kOptionGroup: return open == kOption || open == kOptionGroup;
    case kRow: return open == kRow || open == kCell;
    case kCell: return open == kCell;
    case kSection: return open == kSection || open == kRow || open == kCell;
    case kRuby: return open == kRuby;
    default: return false;
  }
}

struct OpenElement {
  std::string name;
  TagInfo info;
};

}  // namespace

int EstimateNestingDepth(std::string_view text, int limit) {
  const auto& tags = Tags();
  std::vector<OpenElement> stack;
  std::unordered_map<std::string, int> openByName;  // so that an end tag of nothing open costs no search
  int openByGroup[kGroups] = {};
  int foreignDepth = 0;
  // Drops the elements from index `depth` upwards, with their counts. Entries of openByName stay
  // behind at zero, so finding a name there does not yet mean that it is open.
  auto popTo = [&](size_t depth) {
    for (size_t m = depth; m < stack.size(); ++m) {
      --openByName[stack[m].name];
      --openByGroup[stack[m].info.group];
      if (stack[m].info.traits & kForeign) --foreignDepth;
    }
    stack.resize(depth);
  };

  int deepest = 0;
  size_t i = 0;
  const size_t n = text.size();
  std::string name;
  while (i < n) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    i = lt + 1;
    char c = text[i];
    if (c == '!' || c == '?') {
      size_t close = c == '!' && text.compare(i, 3, "!--") == 0 ? text.find("-->", i + 3) : text.find('>', i);
      // `close` is at the first '-' of "-->" or at a '>', so its character tells whether to step
      // over three characters or one. Without a close the rest of the text is skipped.
      i = close == std::string_view::npos ? n : close + (text[close] == '-' ? 3 : 1);
      continue;
    }
    bool endTag = false;
    if (c == '/') {
      endTag = true;
      if (++i >= n) break;
      c = text[i];
    }
    // Not a tag, as in "a < b". The scan resumes at this very character, so a second '<' here is
    // still seen.
    if (!IsAsciiAlpha(c)) continue;
    name.clear();
    while (i < n && !IsSpace(text[i]) && text[i] != '/' && text[i] != '>') name.push_back(Lower(text[i++]));
    // Attributes, with quoted values that may hold '>'.
    bool selfClosing = false;
    while (i < n && text[i] != '>') {
      char a = text[i];
      if (a == '"' || a == '\'') {
        size_t close = text.find(a, i + 1);
        i = close == std::string_view::npos ? n : close + 1;
        continue;
      }
      selfClosing = a == '/' && i + 1 < n && text[i + 1] == '>';
      ++i;
    }
    if (i < n) ++i;  // past '>'

    if (endTag) {
      auto found = openByName.find(name);
      if (found == openByName.end() || found->second <= 0) continue;
      // The innermost element of that name goes, together with what is still open inside it: with
      // div, b, i open, "</div>" empties the stack.
      for (size_t k = stack.size(); k-- > 0;) {
        if (stack[k].name == name) {
          popTo(k);
          break;
        }
      }
      continue;
    }
    auto known = tags.find(name);
    TagInfo info = known == tags.end() ? TagInfo{} : known->second;
    // Void elements hold no content and never go on the stack. Outside SVG and MathML a trailing
    // slash has no effect: "<div/>" opens a div.
    if ((info.traits & kVoid) || (selfClosing && foreignDepth > 0)) continue;
    if (info.traits & kRawText) {
      // Skip to the matching end tag.
      size_t k = i;
      while (true) {
        size_t found = text.find("</", k);
        if (found == std::string_view::npos) {
          k = n;
          break;
        }
        bool match = found + 2 + name.size() <= n;
        for (size_t m = 0; match && m < name.size(); ++m) match = Lower(text[found + 2 + m]) == name[m];
        if (match) {
          k = found;
          break;
        }
        k = found + 2;
      }
      // Resumes at the "</" itself, so the main loop reads the end tag. Raw text elements are not
      // pushed, so that tag closes nothing.
      i = k;
      continue;
    }
    // Implied ends: only searched when something that this tag ends is open.
    bool mayEnd = (info.traits & kClosesParagraph) && openByGroup[kParagraph] > 0;
    // Starts past kParagraph because P is ended through the trait and not through Ends().
    for (int g = kParagraph + 1; !mayEnd && g < kGroups; ++g) mayEnd = openByGroup[g] > 0 && Ends(info.group, Group(g));
    for (size_t k = stack.size(); mayEnd && k-- > 0;) {
      const TagInfo& open = stack[k].info;
      // Tested before kBoundary because TD and TH are both: a new TD must end the open one before
      // the boundary stops the search. In "<li>a<li>b" the second LI ends the first and the depth
      // stays 1; in "<li><ul><li>" the UL stops the search and the depth reaches 3.
      if (Ends(info.group, open.group) || (open.group == kParagraph && (info.traits & kClosesParagraph))) {
        popTo(k);
        break;
      }
      if (open.traits & kBoundary) break;
    }
    stack.push_back(OpenElement{name, info});
    ++openByName[name];
    ++openByGroup[info.group];
    if (info.traits & kForeign) ++foreignDepth;
    deepest = std::max(deepest, static_cast<int>(stack.size()));
    // Stopping here keeps the stack, and so each search through it, within limit + 1 entries.
    if (deepest > limit) return limit + 1;
  }
  return deepest;
}

}  // namespace html
