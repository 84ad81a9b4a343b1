// The HTML standard's tokenizer, scripting disabled: turns a page's UTF-16 text into tokens for the
// tree builder. It never fails: every parse error is recovered from as the standard says, and no
// error is recorded.
//
// Ownership: the tokenizer keeps a view of the input, which must outlive it. `Next` hands out a
// reference to a token the tokenizer owns; it stays valid until the next call of `Next`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace html {

enum class TokenKind : uint8_t { Doctype, StartTag, EndTag, Comment, Characters, EndOfFile };

struct TokenAttribute {
  std::string name;  // ASCII upper case folded to lower case; other characters as UTF-8
  std::u16string value;
};

struct Token {
  TokenKind kind = TokenKind::EndOfFile;

  // StartTag, EndTag: the tag name (ASCII lower case, other characters as UTF-8). Doctype: its
  // name, empty when missing (`hasName` tells an empty name from none).
  std::string name;
  // StartTag: attributes in source order, a repeated name already dropped (the first one wins).
  std::vector<TokenAttribute> attributes;
  bool selfClosing = false;

  // Comment: its data. Characters: a run of characters (several character tokens in a row come
  // as one run; a NUL in the data state stays U+0000, for the tree builder to handle).
  std::u16string data;

  // Doctype.
  bool hasName = false;
  bool forceQuirks = false;
  bool hasPublicId = false;
  bool hasSystemId = false;
  std::u16string publicId;
  std::u16string systemId;
};

// The states the tree builder switches the tokenizer to. CdataSection starts inside a CDATA
// section, as tests of the tokenizer alone do.
enum class TokenizerState : uint8_t { Data, Rcdata, Rawtext, ScriptData, Plaintext, CdataSection };

class Tokenizer {
 public:
  // `input` is the page's text as decoded; the tokenizer itself normalises CR and CR LF to LF.
  explicit Tokenizer(std::u16string_view input);
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // The next token; EndOfFile once the input is used up (and on every call after that).
  const Token& Next();

  // Switches the state, as the tree builder does after a start tag such as TITLE, TEXTAREA,
  // STYLE, SCRIPT or PLAINTEXT.
  void SetState(TokenizerState state);
  // The name that an end tag must match to leave RCDATA, RAWTEXT and script data (the last
  // start tag emitted; the tokenizer records it itself, this sets it for fragments and tests).
  void SetLastStartTagName(std::string_view name);
  // True while the adjusted current node is not an HTML element: `<![CDATA[` then opens a
  // CDATA section instead of a bogus comment.
  void SetCdataAllowed(bool allowed);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace html
