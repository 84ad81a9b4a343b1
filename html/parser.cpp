/*
 * Passes HTML text to the tree builder, either as a whole document or as a fragment's nodes. For a
 * whole document the caller may also ask for facts: the builder's own result is then combined with
 * a walk over the finished tree that looks for NOSCRIPT end tags held as plain data. Both entry
 * points clear `error` and return true.
 */
#include "html/parser.h"

#include "html/tree_builder.h"
#include "platform/ascii.h"

namespace html {

namespace {

// Whether `text` holds a NOSCRIPT end tag as a browser that runs scripts ends its text at.
bool HoldsNoscriptEndTag(std::u16string_view text) {
  constexpr std::u16string_view kName = u"noscript";
  for (size_t at = text.find(u"</"); at != std::u16string_view::npos; at = text.find(u"</", at + 1)) {
    const size_t name = at + 2;
    // A later "</" would have even less room, so the search can stop: "</noscript" at 0 needs 11
    // units (name at 2, 8 letters, one after) and has 10.
    if (text.size() < name + kName.size() + 1) return false;
    bool same = true;
    for (size_t i = 0; i < kName.size() && same; ++i) same = AsciiLower(text[name + i]) == kName[i];
    const char16_t after = text[name + kName.size()];
    // The name must end here: "</noscripts>" has "s" after it and does not count.
    if (same &&
        (after == u' ' || after == u'\t' || after == u'\n' || after == u'\f' || after == u'/' || after == u'>')) {
      return true;
    }
  }
  return false;
}

bool NoscriptHoldsItsEndTag(const Document* document) {
  // Each node is looked at once: a NOSCRIPT's subtree, nested ones too, in one walk.
  for (const Node* node = document->firstChild; node;) {
    if (!node->IsHtmlElement("noscript")) {
      node = node->NextInTree(document);
      continue;
    }
    for (const Node* inside = node->firstChild; inside; inside = inside->NextInTree(node)) {
      if (inside->IsText() || inside->type == NodeType::Comment) {
        if (HoldsNoscriptEndTag(inside->data)) return true;
      } else if (inside->IsElement()) {
        for (const Attribute& attribute : inside->attributes) {
          if (HoldsNoscriptEndTag(attribute.value)) return true;
        }
      }
    }
    node = node->NextSkippingChildren(document);
  }
  return false;
}

}  // namespace

bool ParseDocumentText(std::u16string_view text, Document* document, std::string& error, const ParseOptions& options,
                       ParseFacts* facts) {
  error.clear();
  document->scripting = options.scripting;
  const bool noscriptKept = BuildDocumentTree(text, document, options.scripting);
  // The tree is walked only if facts are wanted, the builder reported the content kept, and
  // scripting is off.
  if (facts) facts->noscriptContentLeft = !noscriptKept || (!options.scripting && NoscriptHoldsItsEndTag(document));
  return true;
}

bool ParseFragmentText(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                       std::string& error, const ParseOptions& options) {
  error.clear();
  nodes.clear();
  // The scripting option goes to the builder only; unlike ParseDocumentText, nothing is stored on
  // `document` here.
  BuildFragmentNodes(text, context, document, nodes, options.scripting);
  return true;
}

}  // namespace html
