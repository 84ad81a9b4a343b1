// HTML serialization of the tree, as the HTML standard's fragment serialization does it, with
// '<' and '>' escaped in attribute values too, so that no '>' stands inside a tag of our output,
// and raw text and comments written so that they read back as they are (below). A saved
// document ends with the text of a PLAINTEXT element (what follows would read back as its text).
// Every walk is iterative: depth costs no stack.
#pragma once

#include <string>
#include <string_view>

#include "html/node.h"

namespace html {

// The node itself with its content (outer HTML).
void SerializeNodeTo(const Node* node, std::u16string& out);
// The node's children (inner HTML).
void SerializeChildrenTo(const Node* node, std::u16string& out);
std::u16string SerializeNode(const Node* node);
std::u16string SerializeChildren(const Node* node);

// Pieces for serializing part of a tree (text ranges): a start tag with its attributes, an end
// tag (nothing for void elements), and character data as it stands inside `parent` (raw inside
// SCRIPT, STYLE and the other raw text elements, escaped elsewhere).
void AppendStartTag(const Node* element, std::u16string& out);
void AppendEndTag(const Node* element, std::u16string& out);
void AppendCharacterData(std::u16string_view data, const Node* parent, std::u16string& out);
bool IsVoidElement(const Node* element);

// The text of a raw text element (SCRIPT, STYLE, XMP, IFRAME, NOEMBED, NOFRAMES, PLAINTEXT, and
// NOSCRIPT in a document parsed with scripting) as it is written. Text that the tokenizer would read back otherwise is
// changed as little as it takes: CR and NUL as the tokenizer reads them (LF, U+FFFD); then every "</" that starts the
// element's own end tag, in any case, gets a breaker after its '<' ("<\/" in SCRIPT and STYLE, which their strings read
// as "</"; a zero-width space in the others, whose text is shown or ignored, so that it still looks as written); in
// SCRIPT also every "<!--", and as a last resort every '<'. So a text, whatever an engine or an edit put in it, never
// ends its element early, and never lets what follows be read as markup.
std::u16string RawTextAsWritten(std::u16string_view text, const Node* element);
// Comment data as it is written: data that would not read back as the one comment it is ("-->",
// "--!>", a leading ">" or "->", ...) has its '>' written as "&gt;" (and then its '<' as "&lt;";
// as a last resort it is left empty). The parser never makes such data; edits can.
std::u16string CommentDataAsWritten(std::u16string_view data);

struct SaveOptions {
  bool rewriteCharset = false;  // charset declarations say UTF-8; one is added when none exists
};
// The whole document: doctype and tree.
std::u16string SerializeDocumentText(const Document* document, const SaveOptions& options);

}  // namespace html
