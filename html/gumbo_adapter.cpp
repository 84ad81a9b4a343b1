// The only file that sees gumbo: it parses UTF-8 and copies gumbo's tree into ours.
#include <gumbo.h>

#include <string>
#include <vector>

#include "html/form_end_marker.h"
#include "html/nesting_guard.h"
#include "html/parser.h"
#include "html/utf.h"

namespace html {

namespace {

// A null string becomes empty text, since gumbo's optional strings may be null.
std::u16string Text(const char* utf8) { return utf8 ? Utf8To16(utf8) : std::u16string(); }

// How a parse was prepared: with form end markers in the markup, the copy takes them out.
struct Copying {
  // While this is false nothing is stripped, so a page that happens to contain the marker's text
  // itself keeps it.
  bool formEndMarkers = false;
};

// Character data as UTF-8, without any marker that the preparation left in it.
std::string CharacterData(const char* utf8, const Copying& copying) {
  std::string text = utf8 ? utf8 : "";
  if (copying.formEndMarkers) RemoveFormEndMarkers(text);
  return text;
}

// Without markers the text is converted directly, which saves the intermediate copy that cleaning
// needs.
std::u16string CharacterText(const char* utf8, const Copying& copying) {
  if (!copying.formEndMarkers) return Text(utf8);
  return Utf8To16(CharacterData(utf8, copying));
}

// The whole comment data must equal the marker's; a comment that merely contains a marker is kept,
// and MakeNode cleans its text.
bool IsFormEndMarker(const GumboNode* node, const Copying& copying) {
  return copying.formEndMarkers && node->type == GUMBO_NODE_COMMENT && node->v.text.text &&
         std::string_view(node->v.text.text) == kFormEndMarkerData;
}

// Changes only A to Z, byte by byte, so multi-byte UTF-8 sequences pass through intact.
std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Known tags take their name from gumbo's enum. Unknown ones have no name there, so it is cut from
// the source text, which must therefore still be alive during the copy.
std::string ElementName(const GumboElement& element) {
  std::string name;
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(element.tag);
  } else {
    GumboStringPiece piece = element.original_tag;
    if (piece.data && piece.length > 0) {
      // Trims the local piece from the whole tag to its name, "<my-tag a=1>" to "my-tag"; the
      // element's own record is untouched.
      gumbo_tag_from_original_text(&piece);
      // The name as the source spells it, with what the tokenizer does to a tag name: a NUL
      // becomes U+FFFD (a NUL left in a name would cut every string made from the markup).
      for (char c : LowerAscii(std::string_view(piece.data, piece.length))) {
        if (c == '\0') name += "\xEF\xBF\xBD";
        else name += c;
      }
    }
    // Covers elements with no usable source text, so that no element is created with an empty
    // name.
    if (name.empty()) name = "unknown";
  }
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
    GumboStringPiece piece{name.data(), name.size()};
    // Null means that SVG has no special spelling for the name, which then stays in lower case.
    if (const char* adjusted = gumbo_normalize_svg_tagname(&piece)) name = adjusted;
  }
  return name;
}

Namespace NamespaceOf(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG: return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return Namespace::MathMl;
    default: return Namespace::Html;
  }
}

// Rebuilds the qualified name that our tree stores: "href" in the XLink namespace becomes
// "xlink:href", and a name that already has a colon is left alone. A plain "xmlns" stays as it is,
// while "xlink" in the XMLNS namespace becomes "xmlns:xlink".
std::string AttributeName(const GumboAttribute& attribute) {
  std::string name = attribute.name ? attribute.name : "";
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return name.find(':') == std::string::npos ? "xlink:" + name : name;
    case GUMBO_ATTR_NAMESPACE_XML: return name.find(':') == std::string::npos ? "xml:" + name : name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return name == "xmlns" || name.find(':') != std::string::npos ? name : "xmlns:" + name;
    default: return name;
  }
}

// Copies one node without its children, which CopyChildren adds later. Null means there is nothing
// to add, and the caller skips that node.
Node* MakeNode(const GumboNode* source, Document* document, const Copying& copying) {
  switch (source->type) {
    case GUMBO_NODE_ELEMENT:
    // A template is copied like any element; its content becomes ordinary children.
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = source->v.element;
      Node* node = document->CreateElement(ElementName(element), NamespaceOf(element.tag_namespace));
      node->attributes.reserve(element.attributes.length);
      for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        node->attributes.push_back(Attribute{AttributeName(*attribute), CharacterText(attribute->value, copying)});
      }
      return node;
    }
    case GUMBO_NODE_COMMENT: return document->CreateComment(CharacterText(source->v.text.text, copying));
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE: {
      std::u16string text = CharacterText(source->v.text.text, copying);
      return text.empty() ? nullptr : document->CreateText(text);  // it held only markers
    }
    default: return nullptr;
  }
}

// Null for nodes that cannot have children, which is how text and comment entries drop out of the
// work loop.
const GumboVector* ChildrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  return nullptr;
}

// Copies the children of `source` under `target`, without recursion. With `collect`, the
// top-level copies are handed out there instead of being attached to `target`.
void CopyChildren(const GumboNode* source, Node* target, Document* document, std::vector<NodeRef>* collect,
                  const Copying& copying) {
  // A gumbo node whose children are still to be copied, and the copy that receives them; the
  // target is null for the root of a fragment.
  struct Pending {
    const GumboNode* source;
    Node* target;
  };
  std::vector<Pending> work{{source, target}};
  // True only for the first entry, the children of the source itself. Otherwise deeper nodes would
  // also be handed out through collect instead of being attached to their parents.
  bool topLevel = true;
  while (!work.empty()) {
    Pending item = work.back();
    work.pop_back();
    const GumboVector* children = ChildrenOf(item.source);
    if (!children) continue;
    std::vector<Pending> created;
    // The last copy made under this parent. It starts afresh for each parent, so text never merges
    // across element borders.
    Node* previous = nullptr;
    for (unsigned int i = 0; i < children->length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      // The text on either side of a dropped marker meets, and merges below.
      if (IsFormEndMarker(child, copying)) continue;
      // Adjacent character data becomes one text node, as it would on a second parse.
      const bool isText = child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
                          child->type == GUMBO_NODE_WHITESPACE;
      // A skipped marker leaves previous as it was, so "a", marker, "b" ends up as the one text
      // node "ab".
      if (isText && previous && previous->IsText()) {
        if (copying.formEndMarkers) AppendUtf8To16(CharacterData(child->v.text.text, copying), previous->data);
        else AppendUtf8To16(child->v.text.text ? child->v.text.text : "", previous->data);
        continue;
      }
      Node* copy = MakeNode(child, document, copying);
      if (!copy) continue;
      previous = copy;
      if (topLevel && collect) {
        collect->emplace_back(copy);
      } else {
        document->AppendChild(item.target, copy);
      }
      // Queued only after the copy has its place; merged text never gets here, as it has no node
      // of its own.
      created.push_back({child, copy});
    }
    topLevel = false;
    // Pushed in reverse because the stack pops from the back: for A, B, C the subtree of A is
    // finished before B is begun.
    for (auto it = created.rbegin(); it != created.rend(); ++it) work.push_back(*it);
  }
}

// Owns gumbo's output for one parse. The output points into the markup it was made from, so that
// buffer must outlive the copying.
class GumboParse {
 public:
  GumboParse(std::string_view utf8, const GumboOptions& options) : options_(options) {
    output_ = gumbo_parse_with_options(&options_, utf8.data(), utf8.size());
  }
  ~GumboParse() {
    if (output_) gumbo_destroy_output(&options_, output_);
  }
  // A copy would destroy the same output twice.
  GumboParse(const GumboParse&) = delete;
  GumboParse& operator=(const GumboParse&) = delete;
  GumboOutput* output() const { return output_; }

 private:
  // Kept because gumbo must free the output with the same options, and thus the same allocator,
  // that made it.
  GumboOptions options_;
  GumboOutput* output_ = nullptr;
};

// Runs before gumbo sees the markup. A depth equal to the limit still passes, and error is written
// only on failure.
bool CheckDepth(std::string_view utf8, std::string& error) {
  if (EstimateNestingDepth(utf8, kMaxNestingDepth) > kMaxNestingDepth) {
    error = "the markup nests deeper than " + std::to_string(kMaxNestingDepth) + " levels";
    return false;
  }
  return true;
}

}  // namespace

bool ParseDocumentText(std::u16string_view text, Document* document, std::string& error) {
  return ParseDocumentUtf8(Utf16To8(text), document, error);
}

bool ParseDocumentUtf8(std::string_view utf8, Document* document, std::string& error) {
  if (!CheckDepth(utf8, error)) return false;
  GumboOptions options = kGumboDefaultOptions;
  // Gumbo records no parse errors, since nothing here reads them.
  options.max_errors = 0;
  // Declared before the parse so that it is destroyed after it; the parse may point into this
  // buffer.
  std::string marked;
  Copying copying;
  copying.formEndMarkers = MarkFormEnds(utf8, "", marked);
  GumboParse parse(copying.formEndMarkers ? std::string_view(marked) : utf8, options);
  if (!parse.output() || !parse.output()->document) {
    error = "the parser gave no document";
    return false;
  }
  const GumboDocument& source = parse.output()->document->v.document;
  // Gumbo keeps the doctype in the document's record, not among its children, so it is built here
  // and appended before the children to come first.
  if (source.has_doctype) {
    Node* doctype = document->CreateDoctype(source.name ? source.name : "");
    // A missing and an empty identifier are treated alike: neither leaves an attribute.
    if (source.public_identifier && *source.public_identifier) {
      doctype->attributes.push_back(Attribute{"public", Text(source.public_identifier)});
    }
    if (source.system_identifier && *source.system_identifier) {
      doctype->attributes.push_back(Attribute{"system", Text(source.system_identifier)});
    }
    document->AppendChild(document, doctype);
  }
  CopyChildren(parse.output()->document, document, document, nullptr, copying);
  return true;
}

bool ParseFragmentText(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                       std::string& error) {
  // Cleared first, so a failed parse leaves no nodes from an earlier call; empty text succeeds
  // with none.
  nodes.clear();
  if (text.empty()) return true;
  std::string utf8 = Utf16To8(text);
  if (!CheckDepth(utf8, error)) return false;
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  // Without a context element the fragment is parsed as if inside BODY.
  GumboTag tag = GUMBO_TAG_BODY;
  GumboNamespaceEnum ns = GUMBO_NAMESPACE_HTML;
  std::string_view contextTag;
  if (context && context->type == NodeType::Element) {
    if (context->elementNamespace == Namespace::Html) contextTag = context->tagName;
    tag = gumbo_tagn_enum(context->tagName.data(), static_cast<unsigned int>(context->tagName.size()));
    // A context that gumbo has no tag for, such as a custom element, is parsed as a DIV.
    if (tag == GUMBO_TAG_UNKNOWN) tag = GUMBO_TAG_DIV;
    if (context->elementNamespace == Namespace::Svg) ns = GUMBO_NAMESPACE_SVG;
    if (context->elementNamespace == Namespace::MathMl) ns = GUMBO_NAMESPACE_MATHML;
  }
  options.fragment_context = tag;
  options.fragment_namespace = ns;
  std::string marked;
  Copying copying;
  copying.formEndMarkers = MarkFormEnds(utf8, contextTag, marked);
  // Both choices are named strings, so no temporary is made and the view stays valid until the
  // copy is done.
  GumboParse parse(copying.formEndMarkers ? marked : utf8, options);
  if (!parse.output() || !parse.output()->root) {
    error = "the parser gave no fragment";
    return false;
  }
  // The fragment's nodes are the children of the root that gumbo makes for it.
  CopyChildren(parse.output()->root, nullptr, document, &nodes, copying);
  return true;
}

}  // namespace html
