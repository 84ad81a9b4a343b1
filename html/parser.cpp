#include "html/parser.h"

#include "html/tree_builder.h"

namespace html {

bool ParseDocumentText(std::u16string_view text, Document* document, std::string& error, const ParseOptions& options,
                       ParseFacts* facts) {
  error.clear();
  document->scripting = options.scripting;
  const bool noscriptKept = BuildDocumentTree(text, document, options.scripting);
  if (facts) facts->noscriptContentLeft = !noscriptKept;
  return true;
}

bool ParseFragmentText(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                       std::string& error, const ParseOptions& options) {
  error.clear();
  nodes.clear();
  BuildFragmentNodes(text, context, document, nodes, options.scripting);
  return true;
}

}  // namespace html
