// Every case of the HTML standard's tree-construction conformance suite
// (tests/html5lib-tests/tree-construction/*.dat): documents and fragments, parsed with scripting
// disabled, and the cases marked #script-on with scripting enabled. Our tree is written in the
// suite's format and compared; parse errors are not compared.
//
// tree_construction_known_failures.txt beside this file lists the cases that do not pass, each
// with its reason. Each file's test fails when an unlisted case fails, and also when a listed
// case passes or no longer exists, so that the list stays exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/foreign_names.h"
#include "html/parser.h"
#include "html/utf.h"

namespace {

// SuiteFiles lists this directory while gtest expands the parameters, before any test body runs.
// The path macros come from the build, so the tests do not depend on the working directory.
const std::filesystem::path kSuiteDir = std::filesystem::path(ORV_HTML5LIB_TESTS_DIR) / "tree-construction";
const std::filesystem::path kKnownFailures =
    std::filesystem::path(ORV_HTML_TESTS_DIR) / "tree_construction_known_failures.txt";

struct Case {
  int number = 0;  // 1-based, in its file
  std::string data;
  std::string context;  // empty for a whole document
  bool fragment = false;
  bool scriptOn = false;
  std::string expected;
};

// Cuts one .dat file into cases: a "#data" line opens a case, and the marker lines after it decide
// which field the following lines go to.
std::vector<Case> ReadCases(const std::filesystem::path& path) {
  // Binary mode keeps carriage returns in the test data from being translated away, since they are
  // part of what the parser is tested on.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream text(buffer.str());
  while (std::getline(text, line)) lines.push_back(line);

  std::vector<Case> cases;
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i] != "#data") {
      ++i;
      continue;
    }
    Case c;
    c.number = static_cast<int>(cases.size()) + 1;
    std::string section = "#data";
    // Stops on the next "#data" without consuming it, so the outer loop starts the next case
    // there.
    for (++i; i < lines.size() && lines[i] != "#data"; ++i) {
      const std::string& l = lines[i];
      // Lines under the two error markers match no branch below and are dropped. "#script-off"
      // changes nothing, as scripting is off by default.
      if (l == "#errors" || l == "#new-errors" || l == "#document-fragment" || l == "#document" || l == "#script-off" ||
          l == "#script-on") {
        if (l == "#script-on") c.scriptOn = true;
        if (l == "#document-fragment") c.fragment = true;
        section = l;
        continue;
      }
      if (section == "#data") {
        c.data += l + "\n";
      } else if (section == "#document-fragment") {
        c.context = l;
      } else if (section == "#document") {
        // A text node may span lines; a blank line ends the case otherwise.
        c.expected += l + "\n";
      }
    }
    // Every data line was stored with a line feed, but the last one belongs to the file format:
    // lines "a" and "b" give "a\nb\n", which becomes "a\nb". The check covers a case with no data
    // lines, where pop_back would be undefined.
    if (!c.data.empty()) c.data.pop_back();
    // The case ends with one blank line before the next one.
    while (c.expected.size() >= 2 && c.expected.ends_with("\n\n")) c.expected.pop_back();
    // The expected text now ends in a single line feed, just as each line written by Dump does, so
    // the two can be compared as whole strings. Blank lines inside a text node are untouched.
    cases.push_back(std::move(c));
  }
  return cases;
}

// On SVG and MathML elements a namespaced attribute is written with a space between prefix and
// local name: prefix "xlink" with local name "href" gives "xlink href". On HTML elements the name
// stays as parsed.
std::string AttributeLine(const html::Node* element, const html::Attribute& attribute) {
  std::string name = attribute.name;
  if (element->elementNamespace != html::Namespace::Html) {
    html::ForeignAttributeName namespaced = html::NamespacedAttribute(name);
    if (!namespaced.prefix.empty()) name = std::string(namespaced.prefix) + " " + std::string(namespaced.localName);
  }
  return name + "=\"" + html::Utf16To8(attribute.value) + "\"";
}

// Nothing inside is escaped: line feeds and quotes go out raw, matching the raw lines ReadCases
// gathers.
std::string Quoted(const std::string& text) { return std::string("\"").append(text).append("\""); }

// The suite's format: "| " and two spaces per level; a template's children under "content".
std::string Dump(const std::vector<const html::Node*>& roots) {
  std::string out;
  struct Item {
    const html::Node* node;
    int depth;
  };
  // An explicit stack, so deeply nested test trees cannot exhaust the call stack. Roots and
  // children are pushed in reverse, which makes them pop in document order, each node directly
  // followed by its subtree.
  std::vector<Item> work;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) work.push_back({*it, 0});
  auto emit = [&out](int depth, const std::string& text) {
    out += "| " + std::string(static_cast<size_t>(depth) * 2, ' ') + text + "\n";
  };
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    const html::Node* node = item.node;
    int childDepth = item.depth + 1;
    switch (node->type) {
      case html::NodeType::Element: {
        std::string prefix = node->elementNamespace == html::Namespace::Svg      ? "svg "
                             : node->elementNamespace == html::Namespace::MathMl ? "math "
                                                                                 : "";
        emit(item.depth, "<" + prefix + node->tagName + ">");
        std::vector<std::string> attributes;
        for (const html::Attribute& attribute : node->attributes) attributes.push_back(AttributeLine(node, attribute));
        // The order in the markup must not matter, so the finished lines are sorted, after any
        // prefix has been rewritten.
        std::sort(attributes.begin(), attributes.end());
        for (const std::string& attribute : attributes) emit(item.depth + 1, attribute);
        // Template children hang directly off the element in this tree, so the "content" line is
        // made up here. For a template at depth 2, "content" is at depth 3 and the children at
        // depth 4.
        if (node->IsHtmlElement("template")) {
          emit(item.depth + 1, "content");
          childDepth = item.depth + 2;
        }
        break;
      }
      case html::NodeType::Text:
        emit(item.depth, Quoted(html::Utf16To8(node->data)));
        break;
      case html::NodeType::Comment:
        emit(item.depth, std::string("<!-- ").append(html::Utf16To8(node->data)).append(" -->"));
        break;
      case html::NodeType::Doctype: {
        // The identifiers are kept as attributes of the doctype node. If either exists both are
        // written, the absent one as an empty string: a system identifier "s" alone gives
        // <!DOCTYPE html "" "s">.
        const html::Attribute* publicId = node->FindAttribute("public");
        const html::Attribute* systemId = node->FindAttribute("system");
        std::string text = "<!DOCTYPE " + node->tagName;
        if (publicId || systemId) {
          text += " \"" + (publicId ? html::Utf16To8(publicId->value) : "") + "\" \"" +
                  (systemId ? html::Utf16To8(systemId->value) : "") + "\"";
        }
        emit(item.depth, text + ">");
        break;
      }
      default:
        break;
    }
    std::vector<const html::Node*> children;
    for (const html::Node* child = node->firstChild; child; child = child->nextSibling) children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) work.push_back({*it, childDepth});
  }
  return out;
}

std::string ParseAndDump(const Case& c) {
  html::NodeRef holder(new html::Document());
  auto* document = static_cast<html::Document*>(holder.Get());
  std::string error;
  const std::u16string text = html::Utf8To16(c.data);
  html::ParseOptions options;
  options.scripting = c.scriptOn;
  if (!c.fragment) {
    html::ParseDocumentText(text, document, error, options);
    std::vector<const html::Node*> roots;
    for (const html::Node* child = document->firstChild; child; child = child->nextSibling) roots.push_back(child);
    return Dump(roots);
  }
  // The context's prefix picks the namespace: "svg path" becomes element "path" in SVG, "math mi"
  // becomes "mi" in MathML, and "td" stays HTML.
  html::Namespace ns = html::Namespace::Html;
  std::string name = c.context;
  if (name.starts_with("svg ")) {
    ns = html::Namespace::Svg;
    name = name.substr(4);
  } else if (name.starts_with("math ")) {
    ns = html::Namespace::MathMl;
    name = name.substr(5);
  }
  html::NodeRef context(document->CreateElement(name, ns));
  std::vector<html::NodeRef> nodes;
  html::ParseFragmentText(text, context.Get(), document, nodes, error, options);
  // Only the resulting nodes are dumped, at depth 0, not the context element. The references in
  // nodes stay in scope while Dump uses these plain pointers.
  std::vector<const html::Node*> roots;
  for (const html::NodeRef& node : nodes) roots.push_back(node.Get());
  return Dump(roots);
}

// Identifies a case in the known failures list, for example "a.dat | #3 | <p>\n". Control
// characters are escaped because that list holds one case per line. Any change to this format
// makes the existing entries stop matching.
std::string Key(const std::string& file, const Case& c) {
  std::string shown;
  for (char ch : c.data) {
    if (ch == '\n')
      shown += "\\n";
    else if (ch == '\t')
      shown += "\\t";
    else if (static_cast<unsigned char>(ch) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(ch)));
      shown += escaped;
    } else
      shown += ch;
  }
  // The cut is made after escaping. Cases that share their first 60 bytes still differ by number.
  if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
  return file + " | #" + std::to_string(c.number) + " | " + shown;
}

// Maps each Key to its reason. If the file cannot be opened the map is empty, and every failing
// case then counts as unlisted.
std::map<std::string, std::string> ReadKnownFailures() {
  std::map<std::string, std::string> known;
  std::ifstream in(kKnownFailures);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Searched from the end because the shown data may itself contain " | "; the reason therefore
    // must not. In "a.dat | #3 | x | y | why" the key is everything before " | why".
    const size_t reason = line.rfind(" | ");
    const size_t number = line.find(" | #");
    if (reason == std::string::npos || number == std::string::npos || reason <= number) {
      ADD_FAILURE() << "malformed line in " << kKnownFailures << ": " << line;
      continue;
    }
    known[line.substr(0, reason)] = line.substr(reason + 3);
  }
  return known;
}

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting keeps the order of the tests stable.
  std::sort(files.begin(), files.end());
  return files;
}

struct Outcome {
  int passed = 0;
  int failed = 0;
};

// Runs one file's cases; with `check`, every outcome is held against the list of known failures.
Outcome RunFile(const std::string& file, const std::map<std::string, std::string>& known, bool check) {
  Outcome outcome;
  std::set<std::string> seen;
  for (const Case& c : ReadCases(kSuiteDir / file)) {
    const std::string key = Key(file, c);
    seen.insert(key);
    const std::string actual = ParseAndDump(c);
    const bool listed = known.count(key) != 0;
    if (actual == c.expected) {
      ++outcome.passed;
      if (check) {
        EXPECT_FALSE(listed) << key << "\n  passes now: take it off " << kKnownFailures.filename();
      }
    } else {
      ++outcome.failed;
      if (check) {
        EXPECT_TRUE(listed) << key << "\n  data: " << c.data << "\n  context: " << c.context << "\n  expected:\n"
                            << c.expected << "  actual:\n"
                            << actual;
      }
    }
  }
  if (check) {
    for (const auto& [key, reason] : known) {
      // The list covers all files, so only entries starting with this file's name are checked
      // against the keys just seen.
      if (key.rfind(file + " | ", 0) == 0) {
        EXPECT_TRUE(seen.count(key)) << key << "\n  is listed but not in the suite";
      }
    }
  }
  return outcome;
}

class TreeConstructionConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(TreeConstructionConformance, TreesMatchTheSuite) {
  const Outcome outcome = RunFile(GetParam(), ReadKnownFailures(), true);
  std::printf("%s: %d of %d cases pass\n", GetParam().c_str(), outcome.passed, outcome.passed + outcome.failed);
}

INSTANTIATE_TEST_SUITE_P(Suite, TreeConstructionConformance, ::testing::ValuesIn(SuiteFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // Gtest allows only letters, digits and underscores in parameter names,
                           // so "a-b.dat" becomes "a_b".
                           std::string name = std::filesystem::path(info.param).stem().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Gtest registers the parameterized tests under "Suite/TreeConstructionConformance", so this plain
// test does not clash with their fixture.
TEST(TreeConstructionConformance, AtLeastNinetyNineAndAHalfPercentPass) {
  const std::map<std::string, std::string> known = ReadKnownFailures();
  Outcome total;
  for (const std::string& file : SuiteFiles()) {
    // Without the check, listed failures raise no error here but still count against the share.
    const Outcome outcome = RunFile(file, known, false);
    total.passed += outcome.passed;
    total.failed += outcome.failed;
  }
  const int cases = total.passed + total.failed;
  std::printf("tree construction: %d of %d cases pass\n", total.passed, cases);
  // Guards the share below against a suite that is mostly absent or misread, where few or no cases
  // would satisfy it.
  ASSERT_GT(cases, 1700);
  // Integer form of 99.5 percent, without rounding: of 2000 cases, 1990 passing is enough and 1989
  // is not.
  EXPECT_GE(total.passed * 1000, cases * 995);
}

}  // namespace
