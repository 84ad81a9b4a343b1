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

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsVoid(std::string_view name) {
  return OneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "image", "input",
                      "keygen", "link", "meta", "param", "source", "track", "wbr", "isindex"});
}

bool IsRawText(std::string_view name) {
  return OneOf(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"});
}

// Start tags that close an open P.
bool ClosesParagraph(std::string_view name) {
  return OneOf(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                      "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
                      "header", "hgroup", "hr", "li", "listing", "main", "menu", "nav", "ol", "p", "pre", "section",
                      "summary", "table", "ul", "dd", "dt", "plaintext", "xmp"});
}

// Elements that stop the search for an element that a start tag implicitly ends.
bool IsScopeBoundary(std::string_view name) {
  return OneOf(name, {"html", "body", "table", "ul", "ol", "dl", "select", "td", "th", "caption", "button", "object",
                      "applet", "marquee", "template", "svg", "math"});
}

// The elements that a start tag `name` ends when one is open above the nearest boundary.
bool EndsBy(std::string_view open, std::string_view name) {
  if (name == "li") return open == "li";
  if (name == "dt" || name == "dd") return open == "dt" || open == "dd";
  if (name == "option") return open == "option";
  if (name == "optgroup") return open == "option" || open == "optgroup";
  if (name == "tr") return open == "tr" || open == "td" || open == "th";
  if (name == "td" || name == "th") return open == "td" || open == "th";
  if (name == "thead" || name == "tbody" || name == "tfoot") {
    return open == "thead" || open == "tbody" || open == "tfoot" || open == "tr" || open == "td" || open == "th";
  }
  if (name == "rb" || name == "rp" || name == "rt" || name == "rtc") return OneOf(open, {"rb", "rp", "rt", "rtc"});
  return false;
}

}  // namespace

int EstimateNestingDepth(std::string_view text, int limit) {
  std::vector<std::string> stack;
  // Open elements by name, so that a tag that ends nothing costs no search of the stack.
  std::unordered_map<std::string, int> open;
  auto popTo = [&](size_t depth) {
    for (size_t m = depth; m < stack.size(); ++m) --open[stack[m]];
    stack.resize(depth);
  };
  auto anyOpen = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view candidate : names) {
      auto found = open.find(std::string(candidate));
      if (found != open.end() && found->second > 0) return true;
    }
    return false;
  };
  int deepest = 0;
  int foreignDepth = 0;  // open SVG or MathML elements: "/>" closes there
  size_t i = 0;
  const size_t n = text.size();
  std::string name;
  while (i < n) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    i = lt + 1;
    char c = text[i];
    if (c == '!') {
      if (text.compare(i, 3, "!--") == 0) {
        size_t close = text.find("-->", i + 3);
        i = close == std::string_view::npos ? n : close + 3;
      } else {
        size_t close = text.find('>', i);
        i = close == std::string_view::npos ? n : close + 1;
      }
      continue;
    }
    if (c == '?') {
      size_t close = text.find('>', i);
      i = close == std::string_view::npos ? n : close + 1;
      continue;
    }
    bool endTag = false;
    if (c == '/') {
      endTag = true;
      ++i;
      if (i >= n) break;
      c = text[i];
    }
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
      if (auto found = open.find(name); found == open.end() || found->second <= 0) continue;
      for (size_t k = stack.size(); k-- > 0;) {
        if (stack[k] == name) {
          for (size_t m = k; m < stack.size(); ++m) {
            if (stack[m] == "svg" || stack[m] == "math") --foreignDepth;
          }
          popTo(k);
          break;
        }
      }
      continue;
    }
    if (IsVoid(name) || (selfClosing && foreignDepth > 0)) continue;
    if (IsRawText(name)) {
      // Skip to the matching end tag.
      std::string closing = "</" + name;
      size_t k = i;
      while (true) {
        size_t found = text.find("</", k);
        if (found == std::string_view::npos) {
          k = n;
          break;
        }
        bool match = found + closing.size() <= n;
        for (size_t m = 2; match && m < closing.size(); ++m) match = Lower(text[found + m]) == closing[m];
        if (match) {
          k = found;
          break;
        }
        k = found + 2;
      }
      i = k;
      continue;
    }
    // Implied ends.
    const bool mayEnd = (ClosesParagraph(name) && anyOpen({"p"})) ||
                        anyOpen({"li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
                                 "rb", "rp", "rt", "rtc"});
    for (size_t k = stack.size(); mayEnd && k-- > 0;) {
      if (EndsBy(stack[k], name) || (stack[k] == "p" && ClosesParagraph(name))) {
        for (size_t m = k; m < stack.size(); ++m) {
          if (stack[m] == "svg" || stack[m] == "math") --foreignDepth;
        }
        popTo(k);
        break;
      }
      if (IsScopeBoundary(stack[k])) break;
    }
    stack.push_back(name);
    ++open[name];
    if (name == "svg" || name == "math") ++foreignDepth;
    deepest = std::max(deepest, static_cast<int>(stack.size()));
    if (deepest > limit) return limit + 1;
  }
  return deepest;
}

}  // namespace html
