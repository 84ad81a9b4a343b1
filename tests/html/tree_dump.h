// A text form of a whole tree, for comparing a page with its saved and reparsed form.
#pragma once

#include <string>

#include "html/node.h"
#include "platform/bstr.h"

namespace html_test {

inline bool IsCharsetDeclaration(const html::Node* node) {
  if (!node->IsHtmlElement("meta")) return false;
  if (node->FindAttribute("charset")) return true;
  const html::Attribute* equiv = node->FindAttribute("http-equiv");
  if (!equiv) return false;
  std::string value = Utf16ToUtf8(equiv->value);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "content-type";
}

// One line per node: depth, kind, name, attributes in order, data. Charset declarations are
// left out when `skipCharset`, since saving rewrites or adds them.
inline std::string DumpTree(const html::Node* root, bool skipCharset) {
  std::string out;
  for (const html::Node* node = root->firstChild; node;) {
    if (skipCharset && IsCharsetDeclaration(node)) {
      node = node->NextSkippingChildren(root);
      continue;
    }
    int depth = 0;
    for (const html::Node* up = node->parent; up && up != root; up = up->parent) ++depth;
    out += std::to_string(depth) + ' ';
    switch (node->type) {
      case html::NodeType::Element:
        out += '<' + node->tagName;
        for (const html::Attribute& attribute : node->attributes)
          out += ' ' + attribute.name + "=\"" + Utf16ToUtf8(attribute.value) + '"';
        out += '>';
        break;
      case html::NodeType::Text:
        out += "#text " + Utf16ToUtf8(node->data);
        break;
      case html::NodeType::Comment:
        out += "#comment " + Utf16ToUtf8(node->data);
        break;
      case html::NodeType::Doctype:
        out += "#doctype " + node->tagName;
        break;
      default:
        break;
    }
    out += '\n';
    node = node->NextInTree(root);
  }
  return out;
}

}  // namespace html_test
