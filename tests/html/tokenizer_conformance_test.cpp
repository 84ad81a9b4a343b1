// Every case of the HTML standard's tokenizer conformance suite (tests/html5lib-tests/tokenizer),
// once per initial state it names. Parse errors are not compared, only the tokens.
//
// tokenizer_known_failures.txt beside this file lists the cases that do not pass, each with its
// reason. Each file's test fails when an unlisted case fails, and also when a listed case passes
// or no longer exists, so that the list stays exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/tokenizer.h"
#include "html/utf.h"

namespace {

using nlohmann::json;

const std::filesystem::path kSuiteDir = std::filesystem::path(ORV_HTML5LIB_TESTS_DIR) / "tokenizer";
const std::filesystem::path kKnownFailures = std::filesystem::path(ORV_HTML_TESTS_DIR) / "tokenizer_known_failures.txt";

// The suite's "doubleEscaped" strings spell lone surrogates and other code units as \uHHHH.
std::u16string Unescape(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape takes six code units, so the last digit sits at i + 5 and must still be inside the
    // text. A shorter tail is copied as it stands.
    if (text[i] == u'\\' && i + 5 < text.size() && text[i + 1] == u'u') {
      std::string hex(text.begin() + static_cast<long>(i) + 2, text.begin() + static_cast<long>(i) + 6);
      // Four hex digits never exceed FFFF, so the value fits one code unit, lone surrogates
      // included. stoul throws if the first character is not a digit it can read.
      out.push_back(static_cast<char16_t>(std::stoul(hex, nullptr, 16)));
      i += 5;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Renders a code unit string readably: ASCII as itself, everything else as \uHHHH.
std::string Show(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t c : text) {
    // The backslash and the double quote are escaped too, so that text holding them cannot be
    // mistaken for an escape or for the closing quote.
    if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"') {
      out.push_back(static_cast<char>(c));
    } else {
      // Six characters and the terminating zero need seven bytes, since a char16_t never takes
      // more than four hex digits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out + "\"";
}

// One token in a form both sides are turned into; character tokens coalesced, attributes sorted.
struct Rendered {
  std::vector<std::string> lines;
  std::u16string pendingText;
  // Kept apart from pendingText so that an empty character token still gives a line of its own.
  bool hasText = false;

  void Text(const std::u16string& text) {
    pendingText += text;
    hasText = true;
  }
  // Waiting text goes out first, which keeps it ahead of the token that ended it. Text a, text b
  // and then an end tag p give the lines Character "ab" and EndTag "p".
  void Other(std::string line) {
    Flush();
    lines.push_back(std::move(line));
  }
  void Flush() {
    if (hasText) lines.push_back("Character " + Show(pendingText));
    pendingText.clear();
    hasText = false;
  }
  // Text at the very end has no later token to push it out, so it is flushed here.
  std::string Joined() {
    Flush();
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }
};

std::string StartTagLine(const std::u16string& name, std::vector<std::pair<std::u16string, std::u16string>> attributes,
                         bool selfClosing) {
  // The expected attributes come from a JSON object, which does not keep source order, while the
  // tokenizer reports them as read. Sorting makes both sides equal, and it works on this
  // function's own copy.
  std::sort(attributes.begin(), attributes.end());
  std::string line = "StartTag " + Show(name);
  for (const auto& [attribute, value] : attributes) {
    line += ' ';
    line += Show(attribute);
    line += '=';
    line += Show(value);
  }
  if (selfClosing) line += " /";
  return line;
}

// A null pointer means that the part is absent and prints as a bare null, while an empty
// identifier prints as "". A plain html doctype gives DOCTYPE "html" null null correct.
std::string DoctypeLine(const std::u16string* name, const std::u16string* publicId, const std::u16string* systemId,
                        bool correct) {
  auto part = [](const std::u16string* text) { return text ? Show(*text) : std::string("null"); };
  return "DOCTYPE " + part(name) + " " + part(publicId) + " " + part(systemId) + (correct ? " correct" : " quirks");
}

std::string RenderExpected(const json& output, bool doubleEscaped) {
  // The conversion to UTF-16 comes first because unescaping can produce lone surrogates, which
  // valid UTF-8 cannot hold.
  auto text = [doubleEscaped](const json& value) {
    std::u16string converted = html::Utf8To16(value.get<std::string>());
    return doubleEscaped ? Unescape(converted) : converted;
  };
  Rendered rendered;
  for (const json& token : output) {
    const std::string kind = token[0].get<std::string>();
    if (kind == "Character") {
      rendered.Text(text(token[1]));
    } else if (kind == "StartTag") {
      std::vector<std::pair<std::u16string, std::u16string>> attributes;
      // Attribute names are wrapped as JSON values so that they go through the same conversion as
      // the values.
      for (const auto& [name, value] : token[2].items()) attributes.emplace_back(text(json(name)), text(value));
      // The self-closing flag is an optional fourth element, so the size is tested before it is
      // read.
      rendered.Other(StartTagLine(text(token[1]), attributes, token.size() > 3 && token[3].get<bool>()));
    } else if (kind == "EndTag") {
      rendered.Other("EndTag " + Show(text(token[1])));
    } else if (kind == "Comment") {
      rendered.Other("Comment " + Show(text(token[1])));
    } else if (kind == "DOCTYPE") {
      // The strings live outside the loop because present points into them until the line is
      // built.
      std::u16string parts[3];
      const std::u16string* present[3] = {};
      for (int i = 0; i < 3; ++i) {
        if (token[1 + i].is_null()) continue;
        parts[i] = text(token[1 + i]);
        present[i] = &parts[i];
      }
      rendered.Other(DoctypeLine(present[0], present[1], present[2], token[4].get<bool>()));
    } else {
      // An unfamiliar kind becomes a line that RenderTokens does not write, so the case fails
      // visibly instead of losing a token.
      rendered.Other("unknown token kind " + kind);
    }
  }
  return rendered.Joined();
}

bool StateNamed(const std::string& name, html::TokenizerState& state) {
  static const std::map<std::string, html::TokenizerState> kStates = {
      {"Data state", html::TokenizerState::Data},
      {"PLAINTEXT state", html::TokenizerState::Plaintext},
      {"RCDATA state", html::TokenizerState::Rcdata},
      {"RAWTEXT state", html::TokenizerState::Rawtext},
      {"Script data state", html::TokenizerState::ScriptData},
      {"CDATA section state", html::TokenizerState::CdataSection},
  };
  auto found = kStates.find(name);
  // An unknown name leaves state untouched, so the caller may use it only after true.
  if (found == kStates.end()) return false;
  state = found->second;
  return true;
}

std::string RenderTokens(const std::u16string& input, html::TokenizerState state, const json& lastStartTag) {
  html::Tokenizer tokenizer(input);
  tokenizer.SetState(state);
  // In states such as RCDATA an end tag counts only if it matches the last start tag. A case that
  // begins in such a state has seen no start tag, so the name is supplied from outside.
  if (lastStartTag.is_string()) tokenizer.SetLastStartTagName(lastStartTag.get<std::string>());
  Rendered rendered;
  // A tokenizer that stops making progress shows as a wrong result instead of a hang.
  for (size_t count = 0; count <= input.size() * 2 + 8; ++count) {
    const html::Token& token = tokenizer.Next();
    switch (token.kind) {
      case html::TokenKind::Characters:
        rendered.Text(token.data);
        break;
      case html::TokenKind::StartTag: {
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
        for (const html::TokenAttribute& attribute : token.attributes)
          attributes.emplace_back(html::Utf8To16(attribute.name), attribute.value);
        rendered.Other(StartTagLine(html::Utf8To16(token.name), attributes, token.selfClosing));
        break;
      }
      case html::TokenKind::EndTag:
        rendered.Other("EndTag " + Show(html::Utf8To16(token.name)));
        break;
      case html::TokenKind::Comment:
        rendered.Other("Comment " + Show(token.data));
        break;
      case html::TokenKind::Doctype: {
        const std::u16string name = html::Utf8To16(token.name);
        // The suite's flag says whether the doctype is correct, the tokenizer's whether it forces
        // quirks, so one is negated to match the other.
        rendered.Other(DoctypeLine(token.hasName ? &name : nullptr, token.hasPublicId ? &token.publicId : nullptr,
                                   token.hasSystemId ? &token.systemId : nullptr, !token.forceQuirks));
        break;
      }
      case html::TokenKind::EndOfFile:
        return rendered.Joined();
    }
  }
  // The extra line keeps a run that hit the limit from equalling an expected result, even if its
  // tokens were right.
  return rendered.Joined() + "(no end of file)\n";
}

// "file | initial state | description" -> reason.
std::map<std::string, std::string> ReadKnownFailures() {
  std::map<std::string, std::string> known;
  std::ifstream in(kKnownFailures);
  EXPECT_TRUE(in) << "cannot read " << kKnownFailures;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The search runs from the end because a description may itself contain the separator. The
    // reason therefore must not. "a.test | Data state | x | y | why" splits into the key up to y
    // and the reason why.
    const size_t reason = line.rfind(" | ");
    if (reason == std::string::npos) {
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
    if (entry.path().extension() == ".test") files.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, and sorting gives the tests a stable order.
  std::sort(files.begin(), files.end());
  return files;
}

class TokenizerConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(TokenizerConformance, TokensMatchTheSuite) {
  const std::string file = GetParam();
  std::ifstream in(kSuiteDir / file);
  ASSERT_TRUE(in) << file;
  const json suite = json::parse(in);
  // The suite is const, so [] cannot add a missing key, and contains has to choose the right one
  // first.
  const json& cases = suite.contains("tests") ? suite["tests"] : suite["xmlViolationTests"];

  const std::map<std::string, std::string> known = ReadKnownFailures();
  std::set<std::string> seen;
  int passed = 0, failed = 0;
  for (const json& test : cases) {
    const bool doubleEscaped = test.value("doubleEscaped", false);
    std::u16string input = html::Utf8To16(test["input"].get<std::string>());
    if (doubleEscaped) input = Unescape(input);
    const std::string expected = RenderExpected(test["output"], doubleEscaped);
    // A case that names no states runs once, in the data state.
    const json states = test.contains("initialStates") ? test["initialStates"] : json::array({"Data state"});
    for (const json& stateName : states) {
      // Built exactly as the keys in the list of known failures are. Cases in one file with the
      // same state and description share a key, and so one entry.
      const std::string key =
          file + " | " + stateName.get<std::string>() + " | " + test["description"].get<std::string>();
      seen.insert(key);
      html::TokenizerState state;
      // state is still unset here and is read only after StateNamed has returned true. An unknown
      // state gives a text that no expected rendering equals.
      std::string actual = StateNamed(stateName, state) ? RenderTokens(input, state, test.value("lastStartTag", json()))
                                                        : "(unknown initial state)\n";
      const bool listed = known.count(key) != 0;
      if (actual == expected) {
        ++passed;
        EXPECT_FALSE(listed) << key << "\n  passes now: take it off " << kKnownFailures.filename();
      } else {
        ++failed;
        EXPECT_TRUE(listed) << key << "\n  input: " << Show(input) << "\n  expected:\n"
                            << expected << "  actual:\n"
                            << actual;
      }
    }
  }
  for (const auto& [key, reason] : known) {
    // The list covers the whole suite, so entries of other files are passed over here and checked
    // by those files' own tests.
    if (key.rfind(file + " | ", 0) == 0) {
      EXPECT_TRUE(seen.count(key)) << key << "\n  is listed but not in the suite";
    }
  }
  std::printf("%s: %d of %d cases pass\n", file.c_str(), passed, passed + failed);
}

INSTANTIATE_TEST_SUITE_P(Suite, TokenizerConformance, ::testing::ValuesIn(SuiteFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The extension is dropped because gtest allows no dot in a test's
                           // name.
                           return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
