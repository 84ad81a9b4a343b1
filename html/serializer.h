// HTML serialization of the tree, as the HTML standard's fragment serialization does it, with
// '<' and '>' escaped in attribute values too, so that no '>' stands inside a tag of our output.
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

struct SaveOptions {
  bool rewriteCharset = false;  // charset declarations say UTF-8; one is added when none exists
};
// The whole document: doctype and tree.
std::u16string SerializeDocumentText(const Document* document, const SaveOptions& options);

}  // namespace html
