// Tokens in foreign content (SVG and MathML), and leaving it for HTML.
#include "html/tree_construction.h"

namespace html::tree_construction {

// Handles a token that meets SVG or MathML content and decides when the HTML rules take over
// again. A start tag becomes a foreign element unless it breaks out, in which case the stack is
// popped back to HTML content and the current insertion mode gets the tag. An end tag is matched
// by name down the stack.
bool TreeBuilder::ProcessForeign(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Comment:
      InsertComment(token);
      return false;
    case TokenKind::Doctype:
      return false;
    case TokenKind::StartTag: {
      // FONT breaks out only with one of these attributes: <font color=red> leaves the SVG, <font
      // id=x> becomes a foreign element in it.
      const bool breakout = kForeignBreakout.Has(tag) || (tag == Tag::Font && (FindTokenAttribute(token, "color") ||
                                                                               FindTokenAttribute(token, "face") ||
                                                                               FindTokenAttribute(token, "size")));
      if (breakout) {
        PopToHtmlContent();
        return ProcessInMode(mode_, token, tag);
      }
      InsertForeign(token, tag, AdjustedCurrent().ns);
      return false;
    }
    case TokenKind::EndTag: {
      if (tag == Tag::Br || tag == Tag::P) {
        PopToHtmlContent();
        return ProcessInMode(mode_, token, tag);
      }
      for (size_t i = stack_.size(); i-- > 0;) {
        const OpenElement& node = stack_[i];
        // The topmost entry is exempt, so the HTML rules apply only once the walk has moved below
        // it.
        if (i != stack_.size() - 1 && node.ns == Namespace::Html) return ProcessInMode(mode_, token, tag);
        if (i == 0) return false;
        if (EqualsIgnoringAsciiCase(node.node->tagName, token.name)) {
          // Holds the element itself, because `node` refers to a stack entry that the popping
          // removes.
          NodeRef element = node.node;
          PopUntilNode(element.Get());
          return false;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

void TreeBuilder::PopToHtmlContent() {
  while (!stack_.empty()) {
    const OpenElement& node = stack_.back();
    if (node.ns == Namespace::Html) return;
    if (node.ns == Namespace::MathMl && kMathMlTextIntegration.Has(node.tag)) return;
    if (IsHtmlIntegrationPoint(node)) return;
    Pop();
  }
}

}  // namespace html::tree_construction
