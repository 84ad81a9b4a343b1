/*
 * Builds a node tree from the tokenizer's tokens, for a whole document or for a fragment parsed as
 * if it stood inside a context element. Run pulls one token at a time, and a dispatcher picks
 * either the handler of the current insertion mode or the rules for foreign (SVG, MathML) content,
 * repeating until the token is used up. The handlers share the stack of open elements, the mode
 * and a few flags, and the insertion helpers work out from these where a new node goes. A fragment
 * needs its context, tokenizer state and mode set up before Run starts.
 */
#include "html/tree_builder.h"

#include "html/foreign_names.h"
#include "html/tree_construction.h"

namespace html {
namespace tree_construction {

bool TreeBuilder::BuildDocument() {
  Run();
  return !noscriptContentLeft_;
}

void TreeBuilder::BuildFragment(const Node* context, std::vector<NodeRef>& nodes) {
  fragment_ = true;
  quirks_ = document_->quirksMode;
  Tag contextTag = Tag::Other;
  Namespace contextNs = Namespace::Html;
  if (context && context->IsElement()) {
    contextTag = TagOf(context->tagName);
    contextNs = context->elementNamespace;
    context_ = OpenElement{NodeRef(const_cast<Node*>(context)), contextTag, contextNs};
  } else {
    // Without a context element the fragment is a body's content.
    contextHolder_ = NodeRef(document_->CreateElement("body"));
    context_ = OpenElement{contextHolder_, Tag::Body, Namespace::Html};
  }
  // No start tag for the context passes through the tokenizer, so its state has to be set by hand:
  // with a TEXTAREA context, `<b>` must come out as text. A foreign element such as an SVG `title`
  // keeps the Data state.
  if (context_.ns == Namespace::Html) {
    switch (context_.tag) {
      case Tag::Title:
      case Tag::Textarea:
        tokenizer_.SetState(TokenizerState::Rcdata);
        break;
      case Tag::Style:
      case Tag::Xmp:
      case Tag::Iframe:
      case Tag::Noembed:
      case Tag::Noframes:
        tokenizer_.SetState(TokenizerState::Rawtext);
        break;
      case Tag::Noscript:
        if (scripting_) tokenizer_.SetState(TokenizerState::Rawtext);
        break;
      case Tag::Script:
        tokenizer_.SetState(TokenizerState::ScriptData);
        break;
      case Tag::Plaintext:
        tokenizer_.SetState(TokenizerState::Plaintext);
        break;
      default:
        break;
    }
  }
  // A temporary root that is never inserted into the document. Its children are the result and are
  // moved out after the run.
  NodeRef root(document_->CreateElement("html"));
  Push(root.Get(), Tag::Html, Namespace::Html);
  // Must come before ResetInsertionMode, which reads the top of templateModes_ when it meets a
  // template.
  if (context_.Is(Tag::Template)) templateModes_.push_back(Mode::InTemplate);
  ResetInsertionMode();
  // The nearest FORM, starting with the context itself, counts as the open form.
  for (const Node* node = context_.node.Get(); node; node = node->parent) {
    if (node->IsHtmlElement("form")) {
      form_ = NodeRef(const_cast<Node*>(node));
      break;
    }
  }
  Run();
  nodes.clear();
  while (Node* child = root->firstChild) {
    // The reference is taken before the child is detached, so the node is held while it has no
    // parent.
    nodes.emplace_back(child);
    document_->RemoveChild(child);
  }
}

void TreeBuilder::Run() {
  for (;;) {
    const Token& token = tokenizer_.Next();
    const bool skipNewline = skipNewline_;
    // Cleared before the token is handled, so a request to skip a newline covers just the next
    // token, while the handler can still set it anew for the one after.
    skipNewline_ = false;
    if (token.kind == TokenKind::Characters) {
      std::u16string_view text = token.data;
      // One newline at most goes: "\n\nx" leaves "\nx". A lone "\n" leaves an empty run, for which
      // ProcessCharacters does nothing.
      if (skipNewline && !text.empty() && text[0] == u'\n') text.remove_prefix(1);
      closesNoscript_ = false;
      ProcessCharacters(text);
    } else {
      const Tag tag =
          token.kind == TokenKind::StartTag || token.kind == TokenKind::EndTag ? TagOf(token.name) : Tag::Other;
      closesNoscript_ = token.kind == TokenKind::EndOfFile || (token.kind == TokenKind::EndTag && tag == Tag::Noscript);
      ProcessToken(token, tag);
    }
    if (token.kind == TokenKind::EndOfFile) break;
    // The token may have opened or closed elements, so this is refreshed before the next one is
    // read: `<![CDATA[` opens a section directly inside `svg` but is a bogus comment inside `p`.
    tokenizer_.SetCdataAllowed(!stack_.empty() && AdjustedCurrent().ns != Namespace::Html);
  }
  closesNoscript_ = true;
  while (!stack_.empty()) Pop();
}

// A handler returns true to have the same token processed again. Mode and dispatcher are consulted
// anew each round, so a handler can change mode_ or pop elements and pass the token on. One that
// returns true without changing any state would loop for ever.
void TreeBuilder::ProcessToken(const Token& token, Tag tag) {
  while (UsesHtmlRules(token.kind, tag) ? ProcessInMode(mode_, token, tag) : ProcessForeign(token, tag)) {
  }
}

void TreeBuilder::ProcessCharacters(std::u16string_view text) {
  while (!text.empty()) {
    // Handlers return how many characters they took, and the rest is dispatched afresh. A return
    // of 0 must go with a change of mode or stack, or the loop never ends.
    const size_t used =
        UsesHtmlRules(TokenKind::Characters, Tag::Other) ? CharactersInMode(mode_, text) : ForeignCharacters(text);
    text.remove_prefix(used);
  }
}

// The tree construction dispatcher: HTML rules, or the rules for foreign content.
bool TreeBuilder::UsesHtmlRules(TokenKind kind, Tag tag) const {
  if (stack_.empty()) return true;
  const OpenElement& node = AdjustedCurrent();
  if (node.ns == Namespace::Html) return true;
  if (kind == TokenKind::EndOfFile) return true;
  const bool start = kind == TokenKind::StartTag;
  const bool characters = kind == TokenKind::Characters;
  // End tags and comments at a text integration point still follow the foreign rules; only
  // characters and start tags other than these two switch to HTML.
  if (node.ns == Namespace::MathMl && kMathMlTextIntegration.Has(node.tag)) {
    if ((start && tag != Tag::Mglyph && tag != Tag::Malignmark) || characters) return true;
  }
  if (node.ns == Namespace::MathMl && node.tag == Tag::AnnotationXml && start && tag == Tag::Svg) return true;
  if ((start || characters) && IsHtmlIntegrationPoint(node)) return true;
  return false;
}

bool TreeBuilder::IsHtmlIntegrationPoint(const OpenElement& element) {
  if (element.ns == Namespace::Svg) return kSvgHtmlIntegration.Has(element.tag);
  if (element.ns == Namespace::MathMl && element.tag == Tag::AnnotationXml) {
    const Attribute* encoding = element.node->FindAttribute("encoding");
    // The whole value is compared, so "TEXT/HTML" matches but "text/html; charset=utf-8" does not.
    return encoding && (EqualsIgnoringAsciiCase(encoding->value, "text/html") ||
                        EqualsIgnoringAsciiCase(encoding->value, "application/xhtml+xml"));
  }
  return false;
}

// Finds where a new node goes; a null `before` in the result means append. With foster parenting
// on, content aimed at a table part is moved out of the table.
Place TreeBuilder::AppropriatePlace(Node* overrideTarget) const {
  Node* target = overrideTarget ? overrideTarget : Current().node.Get();
  if (fosterParenting_ && target->IsElement() && target->elementNamespace == Namespace::Html &&
      kTableFosterTargets.Has(TagOf(target->tagName))) {
    // Indexes of the innermost template and table on the stack, -1 while not found. The larger
    // index is the more deeply nested element.
    long lastTemplate = -1, lastTable = -1;
    for (size_t i = stack_.size(); i-- > 0;) {
      if (lastTemplate < 0 && stack_[i].Is(Tag::Template)) lastTemplate = static_cast<long>(i);
      if (lastTable < 0 && stack_[i].Is(Tag::Table)) lastTable = static_cast<long>(i);
      if (lastTemplate >= 0 && lastTable >= 0) break;
    }
    // With html, body, table, template at 0 to 3, template 3 beats table 2, and the node goes
    // inside the template rather than out of the table.
    if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
      return Place{stack_[static_cast<size_t>(lastTemplate)].node.Get(), nullptr};
    }
    if (lastTable < 0) return Place{stack_[0].node.Get(), nullptr};
    Node* table = stack_[static_cast<size_t>(lastTable)].node.Get();
    // Normally the node lands just before the table. A table that has been detached has no parent,
    // so the element below it on the stack takes the node; this relies on the table never being at
    // index 0.
    if (table->parent) return Place{table->parent, table};
    return Place{stack_[static_cast<size_t>(lastTable) - 1].node.Get(), nullptr};
  }
  return Place{target, nullptr};
}

void TreeBuilder::InsertCharacters(std::u16string_view text) {
  if (text.empty()) return;
  Place place = AppropriatePlace();
  // A document node cannot hold text, so the characters are dropped.
  if (place.parent->type == NodeType::Document) return;
  // Text joins the text node directly before the insertion point, so runs arriving in pieces, or
  // fostered one after another in front of a table, form one node.
  Node* previous = place.before ? place.before->previousSibling : place.parent->lastChild;
  if (previous && previous->IsText()) {
    // Only the parser has seen this node yet: no range can stand in it.
    previous->data.append(text);
    return;
  }
  document_->InsertBefore(place.parent, document_->CreateText(text), place.before);
}

void TreeBuilder::InsertComment(const Token& token, Node* parent) {
  Place place = parent ? Place{parent, nullptr} : AppropriatePlace();
  document_->InsertBefore(place.parent, document_->CreateComment(token.data), place.before);
}

Node* TreeBuilder::CreateElementFor(std::string_view name, Namespace ns,
                                    const std::vector<TokenAttribute>& attributes) {
  Node* element = document_->CreateElement(name, ns);
  element->attributes.reserve(attributes.size());
  for (const TokenAttribute& attribute : attributes) {
    std::string_view attributeName = attribute.name;
    if (ns == Namespace::Svg)
      attributeName = SvgAttributeName(attributeName);
    else if (ns == Namespace::MathMl)
      attributeName = MathMlAttributeName(attributeName);
    // No check for duplicates is needed, since the tokenizer has already dropped repeated names.
    element->attributes.push_back(Attribute{std::string(attributeName), attribute.value});
  }
  if (ns == Namespace::Html && name == "selectedcontent") selectedContentSeen_ = true;
  return element;
}

Node* TreeBuilder::InsertElement(std::string_view name, Tag tag, Namespace ns,
                                 const std::vector<TokenAttribute>& attributes) {
  Node* element = CreateElementFor(name, ns, attributes);
  // The place is found before Push; afterwards the new element would be the current node and so
  // its own parent.
  Place place = AppropriatePlace();
  document_->InsertBefore(place.parent, element, place.before);
  Push(element, tag, ns);
  return element;
}

Node* TreeBuilder::InsertHtml(const Token& token, Tag tag) {
  return InsertElement(token.name, tag, Namespace::Html, token.attributes);
}

Node* TreeBuilder::InsertHtml(Tag tag) {
  static const std::vector<TokenAttribute> none;
  return InsertElement(TagName(tag), tag, Namespace::Html, none);
}

// A new element with the name and attributes of `element` (formatting elements made again).
Node* TreeBuilder::CloneElement(const Node* element) {
  // Children are not copied, and the clone is neither inserted nor pushed here.
  Node* clone = document_->CreateElement(element->tagName, element->elementNamespace);
  clone->attributes = element->attributes;
  return clone;
}

void TreeBuilder::InsertForeign(const Token& token, Tag tag, Namespace ns) {
  std::string_view name = token.name;
  if (ns == Namespace::Svg) {
    name = SvgElementName(name);
    // The tokenizer lower-cases names and the SVG spelling may differ, so the tag is looked up
    // again from the adjusted name.
    tag = TagOf(name);
  }
  InsertElement(name, tag, ns, token.attributes);
  if (token.selfClosing) Pop();
}

// Existing values win: an element with class="a" given class="b" id="c" keeps class="a" and gains
// the id.
void TreeBuilder::AddMissingAttributes(Node* element, const Token& token) {
  for (const TokenAttribute& attribute : token.attributes) {
    if (!element->FindAttribute(attribute.name))
      element->attributes.push_back(Attribute{attribute.name, attribute.value});
  }
}

void TreeBuilder::InsertGenericText(const Token& token, Tag tag, TokenizerState state) {
  InsertHtml(token, tag);
  tokenizer_.SetState(state);
  // Saved before mode_ is overwritten, so that the mode in force before the text can be restored.
  originalMode_ = mode_;
  mode_ = Mode::Text;
}

// A SELECT that holds a SELECTEDCONTENT shows there a copy of its selected option's content:
// the first option, or the last one marked `selected`.
void TreeBuilder::MaybeCloneOption(Node* option) {
  Node* select = option->parent;
  while (select && !select->IsHtmlElement("select")) select = select->parent;
  if (!select) return;
  Node* selectedContent = nullptr;
  Node* firstOption = nullptr;
  bool anyMarked = false;
  // The walk covers the whole select without stopping early, because a marked option may come
  // after both the first option and the SELECTEDCONTENT.
  for (Node* node = select->firstChild; node; node = node->NextInTree(select)) {
    if (!selectedContent && node->IsHtmlElement("selectedcontent")) selectedContent = node;
    if (node->IsHtmlElement("option")) {
      if (!firstOption) firstOption = node;
      if (node != option && node->FindAttribute("selected")) anyMarked = true;
    }
  }
  // One inside the option itself would take in its own copies as the walk went on, for ever.
  if (!selectedContent || option->Contains(selectedContent)) return;
  // A marked option always qualifies, an unmarked one only if it is first and no other is marked.
  // For A, B selected, C handled in turn, A is copied, B replaces it, and C changes nothing.
  const bool selected = option->FindAttribute("selected") || (!anyMarked && firstOption == option);
  if (!selected) return;
  while (Node* child = selectedContent->firstChild) document_->RemoveChild(child);
  document_->AppendCopiesOfChildren(option, selectedContent);
}

void TreeBuilder::ResetInsertionMode() {
  for (size_t i = stack_.size(); i-- > 0;) {
    const bool last = i == 0;
    // The bottom of a fragment's stack is the temporary root, so the context element is judged in
    // its place.
    const OpenElement& node = last && fragment_ ? context_ : stack_[i];
    if (node.ns == Namespace::Html) {
      switch (node.tag) {
        case Tag::Td:
        case Tag::Th:
          // A cell or HEAD that is merely the fragment's context is not really open, so it falls
          // through to InBody below.
          if (!last) {
            mode_ = Mode::InCell;
            return;
          }
          break;
        case Tag::Tr:
          mode_ = Mode::InRow;
          return;
        case Tag::Tbody:
        case Tag::Thead:
        case Tag::Tfoot:
          mode_ = Mode::InTableBody;
          return;
        case Tag::Caption:
          mode_ = Mode::InCaption;
          return;
        case Tag::Colgroup:
          mode_ = Mode::InColumnGroup;
          return;
        case Tag::Table:
          mode_ = Mode::InTable;
          return;
        case Tag::Template:
          mode_ = templateModes_.empty() ? Mode::InBody : templateModes_.back();
          return;
        case Tag::Head:
          if (!last) {
            mode_ = Mode::InHead;
            return;
          }
          break;
        case Tag::Body:
          mode_ = Mode::InBody;
          return;
        case Tag::Frameset:
          mode_ = Mode::InFrameset;
          return;
        case Tag::Html:
          mode_ = head_ ? Mode::AfterHead : Mode::BeforeHead;
          return;
        default:
          break;
      }
    }
    if (last) {
      mode_ = Mode::InBody;
      return;
    }
  }
  // Reached only with an empty stack, as the loop returns at index 0 at the latest.
  mode_ = Mode::InBody;
}

}  // namespace tree_construction

using tree_construction::TreeBuilder;

bool BuildDocumentTree(std::u16string_view text, Document* document, bool scripting) {
  TreeBuilder builder(text, document, scripting);
  return builder.BuildDocument();
}

// A null or non-element `context` is treated as a body. Whatever `nodes` held before is discarded,
// and the new top-level nodes come in source tree order without a parent.
void BuildFragmentNodes(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                        bool scripting) {
  TreeBuilder builder(text, document, scripting);
  builder.BuildFragment(context, nodes);
}

}  // namespace html
