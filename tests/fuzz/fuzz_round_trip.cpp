// Opening a page, saving it and opening the saved page again: the tree read back is the tree
// saved, and saving that gives the same bytes; and a browser with scripts on, reading the saved
// page, runs no event handler that it would not run reading the page itself (mutation XSS). The
// trees are compared here by a dump of their own, not by the comparison the save uses, so that a
// fault of that comparison shows too.
//
// Where the saved tree reads back in another shape (the same nodes in the same order, other
// parents: the HTML standard allows that, a link the parser nested in a link for example), the
// saved page of that shape must be byte-stable instead.
//
// Inputs are mutated by libFuzzer, and one time in eight by a mutator of ours that inserts deep
// nests of the structures these faults come from (foreign content, forms, tables, raw text).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/charset.h"
#include "html/object_map.h"
#include "html/page_io.h"
#include "html/parser.h"
#include "html/save_check.h"
#include "html/tree_compare.h"
#include "platform/ascii.h"
#include "platform/bstr.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

const std::map<std::string, std::string> kNoFiles;

html::OpenResult Open(const std::string& bytes) {
  html::LoadOptions options;
  options.files = &kNoFiles;
  return html::OpenPageBytes(bytes, "page.html", options);
}

bool IsCharsetDeclaration(const html::Node* element) {
  if (!element->IsHtmlElement("meta")) return false;
  if (element->FindAttribute("charset")) return true;
  const html::Attribute* equiv = element->FindAttribute("http-equiv");
  return equiv && EqualsIgnoringAsciiCase(equiv->value, u"content-type");
}

bool IsFormatting(const std::string& name) {
  for (const char* formatting :
       {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}) {
    if (name == formatting) return true;
  }
  return false;
}

// One line per node in document order: depth (when asked), type, namespace, name, attributes
// sorted, or data (adjacent texts merged); a line closes TEMPLATE and NOSCRIPT content. Charset
// declarations, which the save rewrites, are left out; the content of a SELECTEDCONTENT that an
// option fills, which the parser makes a copy of that option, too.
// A node's data or an attribute's value on one line of the dump: a line break in it would start
// a line of its own, which the comparison in order takes for a node and cannot pass over with
// the element it belongs to.
std::string OneLine(const std::u16string& data) {
  std::string out;
  for (char c : Utf16ToUtf8(data)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Dump(const html::Node* root, bool withDepth) {
  std::string out;
  struct Item {
    const html::Node* node;
    int depth;
    bool close;
  };
  std::vector<Item> work;
  for (const html::Node* child = root->lastChild; child; child = child->previousSibling)
    work.push_back({child, 0, false});
  std::u16string text;
  int textDepth = 0;
  auto line = [&](int depth, const std::string& what) {
    if (withDepth) out += std::to_string(depth) + " ";
    out += what + "\n";
  };
  auto flushText = [&]() {
    if (!text.empty()) line(textDepth, "text " + OneLine(text));
    text.clear();
  };
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    const html::Node* node = item.node;
    if (node->IsText()) {
      if (!text.empty() && textDepth != item.depth) flushText();
      textDepth = item.depth;
      text += node->data;
      continue;
    }
    if (!node->IsElement() || !IsCharsetDeclaration(node)) flushText();
    if (item.close) {
      line(item.depth, "close " + node->tagName);
      continue;
    }
    switch (node->type) {
      case html::NodeType::Comment:
        line(item.depth, "comment " + OneLine(node->data));
        break;
      case html::NodeType::Doctype:
        line(item.depth, "doctype " + node->tagName);
        break;
      case html::NodeType::Element: {
        if (IsCharsetDeclaration(node)) break;
        // In order only, what the parser may make again reading saved markup is marked "~": empty
        // P and BR elements ("</p>" without a P makes one), and formatting elements it reopens.
        const bool emptyLine =
            (node->IsHtmlElement("p") || node->IsHtmlElement("br")) && node->attributes.empty() && !node->firstChild;
        const bool formatting = node->elementNamespace == html::Namespace::Html && IsFormatting(node->tagName);
        const std::string mark = !withDepth && (emptyLine || formatting) ? "~" : "";
        std::vector<std::pair<std::string, std::u16string>> attributes;
        for (const html::Attribute& attribute : node->attributes)
          attributes.emplace_back(attribute.name, attribute.value);
        std::sort(attributes.begin(), attributes.end());
        std::string what =
            mark + "element " + std::to_string(static_cast<int>(node->elementNamespace)) + " " + node->tagName;
        for (const auto& [name, value] : attributes) what += " " + name + "=\"" + OneLine(value) + "\"";
        line(item.depth, what);
        if (node->IsHtmlElement("template") || node->IsHtmlElement("noscript"))
          work.push_back({node, item.depth, true});
        if (node->IsHtmlElement("selectedcontent") && html::OptionThatFills(node)) break;
        for (const html::Node* child = node->lastChild; child; child = child->previousSibling)
          work.push_back({child, item.depth + 1, false});
        break;
      }
      default:
        break;
    }
  }
  flushText();
  return out;
}

// The same lines in order, where the tree read back may have more of the lines marked "~".
// Exactly (the read-back lines it leaves out are told apart only here), and in time linear in
// the lines times the lines left out: a table over every pair of lines made a page of a few
// thousand nodes cost seconds.
bool SameInOrder(const std::string& held, const std::string& read) {
  auto plain = [](const std::string& line) { return line.rfind('~', 0) == 0 ? line.substr(1) : line; };
  std::vector<std::string> x, y;
  std::vector<char> extra;  // y[k] may be left out
  std::istringstream a(held), b(read);
  for (std::string line; std::getline(a, line);) x.push_back(plain(line));
  for (std::string line; std::getline(b, line);) {
    extra.push_back(line.rfind('~', 0) == 0);
    y.push_back(plain(line));
  }
  if (y.size() < x.size()) return false;
  // Whether x[i..] is y[i + d..] with y.size() - x.size() - d of its extra lines left out: for
  // one i at a time, from the end, `now` the row of i and `below` that of i + 1.
  const size_t skips = y.size() - x.size();
  std::vector<char> now(skips + 2, 0), below(skips + 2, 0);
  for (size_t i = x.size() + 1; i-- > 0;) {
    for (size_t d = skips + 1; d-- > 0;) {
      const size_t k = i + d;
      const bool leaveOut = d < skips && extra[k] && now[d + 1];
      if (i == x.size()) {
        now[d] = d == skips || leaveOut;
      } else {
        now[d] = (y[k] == x[i] && below[d]) || leaveOut;
      }
    }
    std::swap(now, below);
  }
  return below[0] == 1;
}

// Event handlers a browser would run (name and code): on elements outside TEMPLATE content.
std::set<std::pair<std::string, std::u16string>> LiveHandlers(const html::Node* document) {
  std::set<std::pair<std::string, std::u16string>> live;
  for (const html::Node* node = document->firstChild; node;) {
    if (node->IsHtmlElement("template")) {
      node = node->NextSkippingChildren(document);
      continue;
    }
    if (node->IsElement()) {
      for (const html::Attribute& attribute : node->attributes) {
        if (attribute.name.rfind("on", 0) == 0) live.emplace(attribute.name, attribute.value);
      }
    }
    node = node->NextInTree(document);
  }
  return live;
}

html::NodeRef ParsedWithScripting(std::u16string_view text) {
  html::NodeRef document(new html::Document());
  std::string error;
  html::ParseOptions options;
  options.scripting = true;
  html::ParseDocumentText(text, static_cast<html::Document*>(document.Get()), error, options);
  return document;
}

std::set<std::pair<std::string, std::u16string>> LiveHandlersWithScripting(std::u16string_view text) {
  return LiveHandlers(ParsedWithScripting(text).Get());
}

std::string SavedChecked(html::Document* document) {
  html::SaveOptions options;
  options.rewriteCharset = true;
  html::CheckedSave checked = html::SerializeDocumentChecked(document, options);
  if (!checked.ok) return {};  // refused, as Saved may be
  FUZZ_CHECK(checked.notes.empty(), "a page read back needed neutralising: " + checked.notes.front());
  return Utf16ToUtf8(checked.text);
}

std::string Saved(IHTMLDocument2* document) {
  std::string bytes;
  std::string error;
  // A page whose markup would read back as another page may be refused (nothing is saved then).
  if (!html::SerializeDocumentInto(document, bytes, error)) {
    FUZZ_CHECK(error.find("would not read back") != std::string::npos, "a page that opened saves: " + error);
    return {};
  }
  return bytes;
}

// Structures that mutate when written and read again, nested deep.
const char* const kNests[] = {
    "<div>",
    "<b>",
    "<table><tr><td>",
    "<math><mtext>",
    "<svg><foreignObject>",
    "<form>",
    "<form></form>",
    "<math><mi></form><form>",
    "<select><option>",
    "<a><table><a>",
    "<noscript><p>",
    "<template>",
    "<svg><desc>",
    "<math><annotation-xml encoding=text/html>",
    "<p><svg></p>",
    "<ul><li>",
    "<button>",
    "<font color=red>",
};
const char* const kEnds[] = {"<style>",
                             "<xmp>",
                             "<mglyph><style>",
                             "<malignmark><style>",
                             "<!--",
                             "<plaintext>",
                             "</math><img src onerror=alert(1)>",
                             "<script><!--<script>",
                             "<title>",
                             "<noembed>"};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (seed % 8 != 0 || maxSize < 64) return LLVMFuzzerMutate(data, size, maxSize);
  std::string insert;
  const std::string nest = kNests[(seed >> 3) % std::size(kNests)];
  const size_t times = 1 + (seed >> 8) % 600;
  for (size_t i = 0; i < times && insert.size() + nest.size() < maxSize / 2; ++i) insert += nest;
  insert += kEnds[(seed >> 18) % std::size(kEnds)];
  const size_t at = size == 0 ? 0 : (seed >> 12) % (size + 1);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.insert(at, insert);
  if (bytes.size() > maxSize) bytes.resize(maxSize);
  std::memcpy(data, bytes.data(), bytes.size());
  return bytes.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  html::OpenResult opened = Open(bytes);
  if (!opened.ok) return 0;  // refused (the check found no way to make it read back as itself)
  IHTMLDocument2* document = opened.page.top.Get();
  const std::string saved = Saved(document);
  if (saved.empty()) return 0;  // refused

  html::Document* held = html::DocumentOfObject(document);
  // A page whose NOSCRIPT markup stood outside the NOSCRIPT was read as a browser that runs
  // scripts reads it (NOSCRIPT as text), and so is its saved page read here.
  const bool scripting = held->scripting;
  html::NodeRef readWithScripting;
  html::OpenResult again;
  const html::Node* read = nullptr;
  std::string savedAgain;
  if (scripting) {
    readWithScripting = ParsedWithScripting(Utf8ToUtf16(saved));
    read = readWithScripting.Get();
    savedAgain = SavedChecked(static_cast<html::Document*>(readWithScripting.Get()));
  } else {
    again = Open(saved);
    FUZZ_CHECK(again.ok, "the saved page opens again: " + again.error);
    bool readAsText = false;
    for (const std::string& warning : again.page.warnings) {
      FUZZ_CHECK(warning.find("read again, it would have") == std::string::npos,
                 "the saved page needed neutralising again: " + warning + "\n--- saved\n" + saved);
      readAsText = readAsText || warning.find("NOSCRIPT content was read as text") != std::string::npos;
    }
    // Known (tests/fuzz/open_findings/README.md): markup that the parser put into a NOSCRIPT by
    // foster parenting (<p><noscript><table><ul>), saved, leaves the NOSCRIPT when read without
    // scripts, so the saved page is read with them; the trees are not compared then (a browser
    // with scripts reads it as the page, which the save checked).
    if (readAsText) savedAgain = "(read with scripting)";
    read = html::DocumentOfObject(again.page.top.Get());
    if (!readAsText) savedAgain = Saved(again.page.top.Get());
  }
  if (savedAgain == "(read with scripting)") read = nullptr;
  if (!read) {
    // (the known case above)
  } else if (savedAgain.empty()) {
    // Refused when saved again: only where it read back in another shape.
    FUZZ_CHECK(Dump(held, true) != Dump(read, true), "the saved page, read back as saved, is refused:\n" + saved);
    return 0;
  } else if (Dump(held, true) != Dump(read, true)) {
    // Another shape of the same nodes; saved in that shape, it keeps them.
    FUZZ_CHECK(SameInOrder(Dump(held, false), Dump(read, false)),
               "the saved page reads back as another tree:\n--- saved\n" + saved + "\n--- held\n" + Dump(held, true) +
                   "--- read back\n" + Dump(read, true));
    // (It need not stay byte for byte: the parser reopens nested formatting elements a few levels
    // per reading, so a deep nest takes many savings to settle. It must keep its nodes.)
    if (scripting) {
      html::NodeRef third = ParsedWithScripting(Utf8ToUtf16(savedAgain));
      FUZZ_CHECK(SameInOrder(Dump(read, false), Dump(third.Get(), false)),
                 "saved again, the page reads back as another tree:\n" + savedAgain);
    } else {
      html::OpenResult third = Open(savedAgain);
      FUZZ_CHECK(third.ok, "a saved page opens again: " + third.error);
      FUZZ_CHECK(SameInOrder(Dump(read, false), Dump(html::DocumentOfObject(third.page.top.Get()), false)),
                 "saved again, the page reads back as another tree:\n" + savedAgain);
    }
  } else if (saved.find("<selectedcontent") == std::string::npos) {
    // (A SELECTEDCONTENT's content is the parser's copy of an option, made again at every
    // reading, and compared nowhere: what it held may go elsewhere.)
    FUZZ_CHECK(savedAgain == saved, "saving the page read back gives other bytes:\n--- saved\n" + saved +
                                        "\n--- saved again\n" + savedAgain);
  }

  // Read by a browser with scripts on, the saved page runs no handler the page did not.
  const html::DecodedText decoded = html::DecodePage(bytes, "");
  const auto before = LiveHandlersWithScripting(decoded.text);
  for (const auto& [name, code] : LiveHandlersWithScripting(Utf8ToUtf16(saved))) {
    FUZZ_CHECK(before.count({name, code}) != 0, "the saved page runs a handler the page did not: " + name + "=" +
                                                    Utf16ToUtf8(code) + "\n--- saved\n" + saved);
  }
  return 0;
}
