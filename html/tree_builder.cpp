#include "html/tree_builder.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "html/doctype_quirks.h"
#include "html/foreign_names.h"
#include "html/tag_names.h"
#include "html/tokenizer.h"
#include "platform/ascii.h"

namespace html {

namespace {

enum class Mode : uint8_t {
  Initial,
  BeforeHtml,
  BeforeHead,
  InHead,
  InHeadNoscript,
  AfterHead,
  InBody,
  Text,
  InTable,
  InTableText,
  InCaption,
  InColumnGroup,
  InTableBody,
  InRow,
  InCell,
  InTemplate,
  AfterBody,
  InFrameset,
  AfterFrameset,
  AfterAfterBody,
  AfterAfterFrameset,
};

class TagSet {
 public:
  constexpr TagSet(std::initializer_list<Tag> tags) {
    for (Tag tag : tags) bits_[Index(tag) / 64] |= uint64_t{1} << (Index(tag) % 64);
  }
  constexpr bool Has(Tag tag) const { return (bits_[Index(tag) / 64] >> (Index(tag) % 64)) & 1; }

 private:
  static constexpr unsigned Index(Tag tag) { return static_cast<unsigned>(tag); }
  uint64_t bits_[4] = {};
};
static_assert(static_cast<unsigned>(Tag::Count) <= 256);

constexpr TagSet kSpecialHtml = {
    Tag::Address, Tag::Applet,     Tag::Area,     Tag::Article,    Tag::Aside,     Tag::Base,     Tag::Basefont,
    Tag::Bgsound, Tag::Blockquote, Tag::Body,     Tag::Br,         Tag::Button,    Tag::Caption,  Tag::Center,
    Tag::Col,     Tag::Colgroup,   Tag::Dd,       Tag::Details,    Tag::Dir,       Tag::Div,      Tag::Dl,
    Tag::Dt,      Tag::Embed,      Tag::Fieldset, Tag::Figcaption, Tag::Figure,    Tag::Footer,   Tag::Form,
    Tag::Frame,   Tag::Frameset,   Tag::H1,       Tag::H2,         Tag::H3,        Tag::H4,       Tag::H5,
    Tag::H6,      Tag::Head,       Tag::Header,   Tag::Hgroup,     Tag::Hr,        Tag::Html,     Tag::Iframe,
    Tag::Img,     Tag::Input,      Tag::Keygen,   Tag::Li,         Tag::Link,      Tag::Listing,  Tag::Main,
    Tag::Marquee, Tag::Menu,       Tag::Meta,     Tag::Nav,        Tag::Noembed,   Tag::Noframes, Tag::Noscript,
    Tag::Object,  Tag::Ol,         Tag::P,        Tag::Param,      Tag::Plaintext, Tag::Pre,      Tag::Script,
    Tag::Search,  Tag::Section,    Tag::Source,   Tag::Style,      Tag::Summary,   Tag::Table,    Tag::Tbody,
    Tag::Td,      Tag::Template,   Tag::Textarea, Tag::Tfoot,      Tag::Th,        Tag::Thead,    Tag::Title,
    Tag::Tr,      Tag::Track,      Tag::Ul,       Tag::Wbr,        Tag::Xmp};
constexpr TagSet kMathMlTextIntegration = {Tag::Mi, Tag::Mo, Tag::Mn, Tag::Ms, Tag::Mtext};
constexpr TagSet kSvgHtmlIntegration = {Tag::ForeignObject, Tag::Desc, Tag::Title};
constexpr TagSet kDefaultScopeHtml = {Tag::Applet, Tag::Caption, Tag::Html,   Tag::Table,   Tag::Td,
                                      Tag::Th,     Tag::Marquee, Tag::Object, Tag::Template};
constexpr TagSet kImpliedEnd = {Tag::Dd, Tag::Dt, Tag::Li, Tag::Optgroup, Tag::Option,
                                Tag::P,  Tag::Rb, Tag::Rp, Tag::Rt,       Tag::Rtc};
constexpr TagSet kImpliedEndThorough = {Tag::Dd,    Tag::Dt, Tag::Li,    Tag::Optgroup, Tag::Option,  Tag::P,
                                        Tag::Rb,    Tag::Rp, Tag::Rt,    Tag::Rtc,      Tag::Caption, Tag::Colgroup,
                                        Tag::Tbody, Tag::Td, Tag::Tfoot, Tag::Th,       Tag::Thead,   Tag::Tr};
constexpr TagSet kFormatting = {Tag::A,    Tag::B, Tag::Big,   Tag::Code,   Tag::Em,     Tag::Font, Tag::I,
                                Tag::Nobr, Tag::S, Tag::Small, Tag::Strike, Tag::Strong, Tag::Tt,   Tag::U};
constexpr TagSet kHeadings = {Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6};
constexpr TagSet kTableFosterTargets = {Tag::Table, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr};
// Start tags that leave SVG and MathML for HTML.
constexpr TagSet kForeignBreakout = {
    Tag::B,      Tag::Big,  Tag::Blockquote, Tag::Body,  Tag::Br,   Tag::Center, Tag::Code,    Tag::Dd,   Tag::Div,
    Tag::Dl,     Tag::Dt,   Tag::Em,         Tag::Embed, Tag::H1,   Tag::H2,     Tag::H3,      Tag::H4,   Tag::H5,
    Tag::H6,     Tag::Head, Tag::Hr,         Tag::I,     Tag::Img,  Tag::Li,     Tag::Listing, Tag::Menu, Tag::Meta,
    Tag::Nobr,   Tag::Ol,   Tag::P,          Tag::Pre,   Tag::Ruby, Tag::S,      Tag::Small,   Tag::Span, Tag::Strike,
    Tag::Strong, Tag::Sub,  Tag::Sup,        Tag::Table, Tag::Tt,   Tag::U,      Tag::Ul,      Tag::Var};
constexpr TagSet kBlockStarts = {Tag::Address,  Tag::Article,    Tag::Aside,   Tag::Blockquote, Tag::Center,
                                 Tag::Details,  Tag::Dialog,     Tag::Dir,     Tag::Div,        Tag::Dl,
                                 Tag::Fieldset, Tag::Figcaption, Tag::Figure,  Tag::Footer,     Tag::Header,
                                 Tag::Hgroup,   Tag::Main,       Tag::Menu,    Tag::Nav,        Tag::Ol,
                                 Tag::P,        Tag::Search,     Tag::Section, Tag::Summary,    Tag::Ul};
constexpr TagSet kBlockEnds = {Tag::Address,    Tag::Article, Tag::Aside,  Tag::Blockquote, Tag::Button, Tag::Center,
                               Tag::Details,    Tag::Dialog,  Tag::Dir,    Tag::Div,        Tag::Dl,     Tag::Fieldset,
                               Tag::Figcaption, Tag::Figure,  Tag::Footer, Tag::Header,     Tag::Hgroup, Tag::Listing,
                               Tag::Main,       Tag::Menu,    Tag::Nav,    Tag::Ol,         Tag::Pre,    Tag::Search,
                               Tag::Section,    Tag::Summary, Tag::Ul};
constexpr TagSet kHeadStartTags = {Tag::Base,     Tag::Basefont, Tag::Bgsound, Tag::Link,     Tag::Meta,
                                   Tag::Noframes, Tag::Script,   Tag::Style,   Tag::Template, Tag::Title};
constexpr TagSet kTableSectionOrCell = {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td,
                                        Tag::Tfoot,   Tag::Th,  Tag::Thead,    Tag::Tr};

size_t LeadingWhitespace(std::u16string_view text) {
  size_t count = 0;
  while (count < text.size() && IsAsciiWhitespace(text[count])) ++count;
  return count;
}

bool AllWhitespace(std::u16string_view text) { return LeadingWhitespace(text) == text.size(); }

const TokenAttribute* FindTokenAttribute(const Token& token, std::string_view name) {
  for (const TokenAttribute& attribute : token.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// An element on the stack of open elements, with its name as a number.
struct OpenElement {
  NodeRef node;
  Tag tag = Tag::Other;
  Namespace ns = Namespace::Html;

  bool Is(Tag t) const { return ns == Namespace::Html && tag == t; }
  bool IsOneOf(const TagSet& set) const { return ns == Namespace::Html && set.Has(tag); }
};

// An entry of the list of active formatting elements; a null node is a marker.
struct FormattingEntry {
  NodeRef node;
  Tag tag = Tag::Other;
};

struct Place {
  Node* parent = nullptr;
  Node* before = nullptr;  // null appends
};

enum class Scope : uint8_t { Default, ListItem, Button, Table };

class TreeBuilder {
 public:
  TreeBuilder(std::u16string_view text, Document* document, bool scripting)
      : tokenizer_(text), document_(document), scripting_(scripting) {}

  bool BuildDocument() {
    Run();
    return !noscriptContentLeft_;
  }

  void BuildFragment(const Node* context, std::vector<NodeRef>& nodes) {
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
    NodeRef root(document_->CreateElement("html"));
    Push(root.Get(), Tag::Html, Namespace::Html);
    if (context_.Is(Tag::Template)) templateModes_.push_back(Mode::InTemplate);
    ResetInsertionMode();
    for (const Node* node = context_.node.Get(); node; node = node->parent) {
      if (node->IsHtmlElement("form")) {
        form_ = NodeRef(const_cast<Node*>(node));
        break;
      }
    }
    Run();
    nodes.clear();
    while (Node* child = root->firstChild) {
      nodes.emplace_back(child);
      document_->RemoveChild(child);
    }
  }

 private:
  // ---- The main loop -------------------------------------------------------------------------

  void Run() {
    for (;;) {
      const Token& token = tokenizer_.Next();
      const bool skipNewline = skipNewline_;
      skipNewline_ = false;
      if (token.kind == TokenKind::Characters) {
        std::u16string_view text = token.data;
        if (skipNewline && !text.empty() && text[0] == u'\n') text.remove_prefix(1);
        closesNoscript_ = false;
        ProcessCharacters(text);
      } else {
        const Tag tag =
            token.kind == TokenKind::StartTag || token.kind == TokenKind::EndTag ? TagOf(token.name) : Tag::Other;
        closesNoscript_ =
            token.kind == TokenKind::EndOfFile || (token.kind == TokenKind::EndTag && tag == Tag::Noscript);
        ProcessToken(token, tag);
      }
      if (token.kind == TokenKind::EndOfFile) break;
      tokenizer_.SetCdataAllowed(!stack_.empty() && AdjustedCurrent().ns != Namespace::Html);
    }
    closesNoscript_ = true;
    while (!stack_.empty()) Pop();
  }

  void ProcessToken(const Token& token, Tag tag) {
    while (UsesHtmlRules(token.kind, tag) ? ProcessInMode(mode_, token, tag) : ProcessForeign(token, tag)) {
    }
  }

  void ProcessCharacters(std::u16string_view text) {
    while (!text.empty()) {
      const size_t used =
          UsesHtmlRules(TokenKind::Characters, Tag::Other) ? CharactersInMode(mode_, text) : ForeignCharacters(text);
      text.remove_prefix(used);
    }
  }

  // The tree construction dispatcher: HTML rules, or the rules for foreign content.
  bool UsesHtmlRules(TokenKind kind, Tag tag) const {
    if (stack_.empty()) return true;
    const OpenElement& node = AdjustedCurrent();
    if (node.ns == Namespace::Html) return true;
    if (kind == TokenKind::EndOfFile) return true;
    const bool start = kind == TokenKind::StartTag;
    const bool characters = kind == TokenKind::Characters;
    if (node.ns == Namespace::MathMl && kMathMlTextIntegration.Has(node.tag)) {
      if ((start && tag != Tag::Mglyph && tag != Tag::Malignmark) || characters) return true;
    }
    if (node.ns == Namespace::MathMl && node.tag == Tag::AnnotationXml && start && tag == Tag::Svg) return true;
    if ((start || characters) && IsHtmlIntegrationPoint(node)) return true;
    return false;
  }

  static bool IsHtmlIntegrationPoint(const OpenElement& element) {
    if (element.ns == Namespace::Svg) return kSvgHtmlIntegration.Has(element.tag);
    if (element.ns == Namespace::MathMl && element.tag == Tag::AnnotationXml) {
      const Attribute* encoding = element.node->FindAttribute("encoding");
      return encoding && (EqualsIgnoringAsciiCase(encoding->value, "text/html") ||
                          EqualsIgnoringAsciiCase(encoding->value, "application/xhtml+xml"));
    }
    return false;
  }

  // ---- Stack of open elements ----------------------------------------------------------------

  const OpenElement& Current() const { return stack_.back(); }
  const OpenElement& AdjustedCurrent() const { return fragment_ && stack_.size() == 1 ? context_ : stack_.back(); }
  bool CurrentIs(Tag tag) const { return !stack_.empty() && stack_.back().Is(tag); }

  void Push(Node* node, Tag tag, Namespace ns) {
    stack_.push_back(OpenElement{NodeRef(node), tag, ns});
    if (ns == Namespace::Html) ++openCount_[static_cast<size_t>(tag)];
  }

  // A NOSCRIPT that leaves the stack before its end tag (a P that closes the paragraph around
  // it, a tag its head does not allow): what follows its start tag up to that end tag is text to
  // a browser that runs scripts, and stands outside it here.
  void NoteNoscriptLeaving(const OpenElement& element) {
    if (element.ns == Namespace::Html && element.tag == Tag::Noscript && !closesNoscript_) noscriptContentLeft_ = true;
  }

  void Pop() {
    OpenElement& top = stack_.back();
    NoteNoscriptLeaving(top);
    if (top.ns == Namespace::Html) {
      --openCount_[static_cast<size_t>(top.tag)];
      if (top.tag == Tag::Option && selectedContentSeen_) MaybeCloneOption(top.node.Get());
    }
    stack_.pop_back();
  }

  void RemoveFromStack(size_t index) {
    NoteNoscriptLeaving(stack_[index]);
    if (stack_[index].ns == Namespace::Html) --openCount_[static_cast<size_t>(stack_[index].tag)];
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void InsertIntoStack(size_t index, Node* node, Tag tag) {
    stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(index),
                  OpenElement{NodeRef(node), tag, Namespace::Html});
    ++openCount_[static_cast<size_t>(tag)];
  }

  bool AnyOpen(Tag tag) const { return openCount_[static_cast<size_t>(tag)] > 0; }

  // Index in the stack, or -1.
  long StackIndex(const Node* node) const {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].node.Get() == node) return static_cast<long>(i);
    }
    return -1;
  }

  void PopUntil(Tag tag) {
    while (!stack_.empty()) {
      const bool found = stack_.back().Is(tag);
      Pop();
      if (found) return;
    }
  }

  void PopUntilAny(const TagSet& set) {
    while (!stack_.empty()) {
      const bool found = stack_.back().IsOneOf(set);
      Pop();
      if (found) return;
    }
  }

  void PopUntilNode(const Node* node) {
    while (!stack_.empty()) {
      const bool found = stack_.back().node.Get() == node;
      Pop();
      if (found) return;
    }
  }

  static bool IsBoundary(const OpenElement& element, Scope scope) {
    switch (element.ns) {
      case Namespace::Html:
        if (scope == Scope::Table)
          return element.tag == Tag::Html || element.tag == Tag::Table || element.tag == Tag::Template;
        if (kDefaultScopeHtml.Has(element.tag)) return true;
        if (scope == Scope::ListItem) return element.tag == Tag::Ol || element.tag == Tag::Ul;
        if (scope == Scope::Button) return element.tag == Tag::Button;
        return false;
      case Namespace::MathMl:
        return scope != Scope::Table && (kMathMlTextIntegration.Has(element.tag) || element.tag == Tag::AnnotationXml);
      case Namespace::Svg:
        return scope != Scope::Table && kSvgHtmlIntegration.Has(element.tag);
    }
    return false;
  }

  bool InScope(Tag tag, Scope scope = Scope::Default) const {
    if (!AnyOpen(tag)) return false;
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].Is(tag)) return true;
      if (IsBoundary(stack_[i], scope)) return false;
    }
    return false;
  }

  bool AnyInScope(const TagSet& set, Scope scope = Scope::Default) const {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].IsOneOf(set)) return true;
      if (IsBoundary(stack_[i], scope)) return false;
    }
    return false;
  }

  bool NodeInScope(const Node* node) const {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].node.Get() == node) return true;
      if (IsBoundary(stack_[i], Scope::Default)) return false;
    }
    return false;
  }

  static bool IsSpecial(const OpenElement& element) {
    switch (element.ns) {
      case Namespace::Html:
        return kSpecialHtml.Has(element.tag);
      case Namespace::MathMl:
        return kMathMlTextIntegration.Has(element.tag) || element.tag == Tag::AnnotationXml;
      case Namespace::Svg:
        return kSvgHtmlIntegration.Has(element.tag);
    }
    return false;
  }

  void GenerateImpliedEndTags(Tag except = Tag::Count) {
    while (!stack_.empty() && stack_.back().IsOneOf(kImpliedEnd) && !stack_.back().Is(except)) Pop();
  }

  // The same for an end tag of a name the tree builder has no number for.
  void GenerateImpliedEndTagsExceptName(std::string_view name) {
    while (!stack_.empty() && stack_.back().IsOneOf(kImpliedEnd) && stack_.back().node->tagName != name) Pop();
  }

  void GenerateImpliedEndTagsThoroughly() {
    while (!stack_.empty() && stack_.back().IsOneOf(kImpliedEndThorough)) Pop();
  }

  void ClosePElement() {
    GenerateImpliedEndTags(Tag::P);
    PopUntil(Tag::P);
  }

  void ClosePInButtonScope() {
    if (InScope(Tag::P, Scope::Button)) ClosePElement();
  }

  void ClearStackBackTo(const TagSet& set) {
    while (!stack_.empty() && !stack_.back().IsOneOf(set)) Pop();
  }
  void ClearBackToTableContext() { ClearStackBackTo({Tag::Table, Tag::Template, Tag::Html}); }
  void ClearBackToTableBodyContext() {
    ClearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
  }
  void ClearBackToTableRowContext() { ClearStackBackTo({Tag::Tr, Tag::Template, Tag::Html}); }

  // ---- Inserting nodes -----------------------------------------------------------------------

  Place AppropriatePlace(Node* overrideTarget = nullptr) const {
    Node* target = overrideTarget ? overrideTarget : Current().node.Get();
    if (fosterParenting_ && target->IsElement() && target->elementNamespace == Namespace::Html &&
        kTableFosterTargets.Has(TagOf(target->tagName))) {
      long lastTemplate = -1, lastTable = -1;
      for (size_t i = stack_.size(); i-- > 0;) {
        if (lastTemplate < 0 && stack_[i].Is(Tag::Template)) lastTemplate = static_cast<long>(i);
        if (lastTable < 0 && stack_[i].Is(Tag::Table)) lastTable = static_cast<long>(i);
        if (lastTemplate >= 0 && lastTable >= 0) break;
      }
      if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
        return Place{stack_[static_cast<size_t>(lastTemplate)].node.Get(), nullptr};
      }
      if (lastTable < 0) return Place{stack_[0].node.Get(), nullptr};
      Node* table = stack_[static_cast<size_t>(lastTable)].node.Get();
      if (table->parent) return Place{table->parent, table};
      return Place{stack_[static_cast<size_t>(lastTable) - 1].node.Get(), nullptr};
    }
    return Place{target, nullptr};
  }

  void InsertCharacters(std::u16string_view text) {
    if (text.empty()) return;
    Place place = AppropriatePlace();
    if (place.parent->type == NodeType::Document) return;
    Node* previous = place.before ? place.before->previousSibling : place.parent->lastChild;
    if (previous && previous->IsText()) {
      // Only the parser has seen this node yet: no range can stand in it.
      previous->data.append(text);
      return;
    }
    document_->InsertBefore(place.parent, document_->CreateText(text), place.before);
  }

  void InsertComment(const Token& token, Node* parent = nullptr) {
    Place place = parent ? Place{parent, nullptr} : AppropriatePlace();
    document_->InsertBefore(place.parent, document_->CreateComment(token.data), place.before);
  }

  Node* CreateElementFor(std::string_view name, Namespace ns, const std::vector<TokenAttribute>& attributes) {
    Node* element = document_->CreateElement(name, ns);
    element->attributes.reserve(attributes.size());
    for (const TokenAttribute& attribute : attributes) {
      std::string_view attributeName = attribute.name;
      if (ns == Namespace::Svg)
        attributeName = SvgAttributeName(attributeName);
      else if (ns == Namespace::MathMl)
        attributeName = MathMlAttributeName(attributeName);
      element->attributes.push_back(Attribute{std::string(attributeName), attribute.value});
    }
    if (ns == Namespace::Html && name == "selectedcontent") selectedContentSeen_ = true;
    return element;
  }

  Node* InsertElement(std::string_view name, Tag tag, Namespace ns, const std::vector<TokenAttribute>& attributes) {
    Node* element = CreateElementFor(name, ns, attributes);
    Place place = AppropriatePlace();
    document_->InsertBefore(place.parent, element, place.before);
    Push(element, tag, ns);
    return element;
  }

  Node* InsertHtml(const Token& token, Tag tag) {
    return InsertElement(token.name, tag, Namespace::Html, token.attributes);
  }

  Node* InsertHtml(Tag tag) {
    static const std::vector<TokenAttribute> none;
    return InsertElement(TagName(tag), tag, Namespace::Html, none);
  }

  // A new element with the name and attributes of `element` (formatting elements made again).
  Node* CloneElement(const Node* element) {
    Node* clone = document_->CreateElement(element->tagName, element->elementNamespace);
    clone->attributes = element->attributes;
    return clone;
  }

  void InsertForeign(const Token& token, Tag tag, Namespace ns) {
    std::string_view name = token.name;
    if (ns == Namespace::Svg) {
      name = SvgElementName(name);
      tag = TagOf(name);
    }
    InsertElement(name, tag, ns, token.attributes);
    if (token.selfClosing) Pop();
  }

  void AddMissingAttributes(Node* element, const Token& token) {
    for (const TokenAttribute& attribute : token.attributes) {
      if (!element->FindAttribute(attribute.name))
        element->attributes.push_back(Attribute{attribute.name, attribute.value});
    }
  }

  void InsertGenericText(const Token& token, Tag tag, TokenizerState state) {
    InsertHtml(token, tag);
    tokenizer_.SetState(state);
    originalMode_ = mode_;
    mode_ = Mode::Text;
  }

  // ---- Active formatting elements ------------------------------------------------------------

  long FormattingIndex(const Node* node) const {
    for (size_t i = formatting_.size(); i-- > 0;) {
      if (formatting_[i].node.Get() == node) return static_cast<long>(i);
    }
    return -1;
  }

  static bool SameAttributes(const Node* a, const Node* b) {
    if (a->attributes.size() != b->attributes.size()) return false;
    for (const Attribute& attribute : a->attributes) {
      const Attribute* other = b->FindAttribute(attribute.name);
      if (!other || other->value != attribute.value) return false;
    }
    return true;
  }

  void PushFormatting(Node* element, Tag tag) {
    // At most three equal elements after the last marker: the earliest goes.
    size_t equal = 0;
    size_t earliest = 0;
    for (size_t i = formatting_.size(); i-- > 0;) {
      const FormattingEntry& entry = formatting_[i];
      if (!entry.node) break;
      if (entry.tag == tag && entry.node->tagName == element->tagName && SameAttributes(entry.node.Get(), element)) {
        ++equal;
        earliest = i;
      }
    }
    if (equal >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
    formatting_.push_back(FormattingEntry{NodeRef(element), tag});
  }

  void InsertMarker() { formatting_.push_back(FormattingEntry{}); }

  void ClearFormattingToMarker() {
    while (!formatting_.empty()) {
      const bool marker = !formatting_.back().node;
      formatting_.pop_back();
      if (marker) return;
    }
  }

  bool OnStack(const Node* node) const { return StackIndex(node) >= 0; }

  void ReconstructFormatting() {
    if (formatting_.empty()) return;
    size_t index = formatting_.size() - 1;
    if (!formatting_[index].node || OnStack(formatting_[index].node.Get())) return;
    while (index > 0) {
      const FormattingEntry& previous = formatting_[index - 1];
      if (!previous.node || OnStack(previous.node.Get())) break;
      --index;
    }
    for (; index < formatting_.size(); ++index) {
      Node* clone = CloneElement(formatting_[index].node.Get());
      Place place = AppropriatePlace();
      document_->InsertBefore(place.parent, clone, place.before);
      Push(clone, formatting_[index].tag, Namespace::Html);
      formatting_[index].node = NodeRef(clone);
    }
  }

  // The adoption agency algorithm; true when the end tag is to be handled as any other end tag.
  bool AdoptionAgency(const Token& token) {
    const std::string_view subject = token.name;
    {
      const OpenElement& current = Current();
      if (current.ns == Namespace::Html && current.node->tagName == subject &&
          FormattingIndex(current.node.Get()) < 0) {
        Pop();
        return false;
      }
    }
    for (int outer = 0; outer < 8; ++outer) {
      long formattingIndex = -1;
      for (size_t i = formatting_.size(); i-- > 0;) {
        if (!formatting_[i].node) break;
        if (formatting_[i].node->tagName == subject) {
          formattingIndex = static_cast<long>(i);
          break;
        }
      }
      if (formattingIndex < 0) return true;
      NodeRef formatting = formatting_[static_cast<size_t>(formattingIndex)].node;
      const Tag formattingTag = formatting_[static_cast<size_t>(formattingIndex)].tag;
      const long stackIndex = StackIndex(formatting.Get());
      if (stackIndex < 0) {
        formatting_.erase(formatting_.begin() + formattingIndex);
        return false;
      }
      if (!NodeInScope(formatting.Get())) return false;
      long furthestIndex = -1;
      for (size_t i = static_cast<size_t>(stackIndex) + 1; i < stack_.size(); ++i) {
        if (IsSpecial(stack_[i])) {
          furthestIndex = static_cast<long>(i);
          break;
        }
      }
      if (furthestIndex < 0) {
        while (stack_.size() > static_cast<size_t>(stackIndex)) Pop();
        formatting_.erase(formatting_.begin() + FormattingIndex(formatting.Get()));
        return false;
      }
      Node* commonAncestor = stack_[static_cast<size_t>(stackIndex) - 1].node.Get();
      NodeRef furthestBlock = stack_[static_cast<size_t>(furthestIndex)].node;
      long bookmark = formattingIndex;
      long nodeIndex = furthestIndex;
      NodeRef lastNode = furthestBlock;
      for (int inner = 1;; ++inner) {
        --nodeIndex;
        Node* node = stack_[static_cast<size_t>(nodeIndex)].node.Get();
        if (node == formatting.Get()) break;
        long entryIndex = FormattingIndex(node);
        if (inner > 3 && entryIndex >= 0) {
          formatting_.erase(formatting_.begin() + entryIndex);
          if (entryIndex < bookmark) --bookmark;
          entryIndex = -1;
        }
        if (entryIndex < 0) {
          RemoveFromStack(static_cast<size_t>(nodeIndex));
          continue;
        }
        NodeRef clone(CloneElement(node));
        formatting_[static_cast<size_t>(entryIndex)].node = clone;
        stack_[static_cast<size_t>(nodeIndex)].node = clone;
        if (lastNode.Get() == furthestBlock.Get()) bookmark = entryIndex + 1;
        document_->AppendChild(clone.Get(), lastNode.Get());
        lastNode = clone;
      }
      Place place = AppropriatePlace(commonAncestor);
      document_->InsertBefore(place.parent, lastNode.Get(), place.before);
      NodeRef newElement(CloneElement(formatting.Get()));
      while (Node* child = furthestBlock->firstChild) document_->AppendChild(newElement.Get(), child);
      document_->AppendChild(furthestBlock.Get(), newElement.Get());

      const long oldIndex = FormattingIndex(formatting.Get());
      formatting_.erase(formatting_.begin() + oldIndex);
      if (oldIndex < bookmark) --bookmark;
      formatting_.insert(formatting_.begin() + bookmark, FormattingEntry{newElement, formattingTag});

      RemoveFromStack(static_cast<size_t>(StackIndex(formatting.Get())));
      InsertIntoStack(static_cast<size_t>(StackIndex(furthestBlock.Get())) + 1, newElement.Get(), formattingTag);
    }
    return false;
  }

  // ---- selectedcontent -----------------------------------------------------------------------

  // A SELECT that holds a SELECTEDCONTENT shows there a copy of its selected option's content:
  // the first option, or the last one marked `selected`.
  void MaybeCloneOption(Node* option) {
    Node* select = option->parent;
    while (select && !select->IsHtmlElement("select")) select = select->parent;
    if (!select) return;
    Node* selectedContent = nullptr;
    Node* firstOption = nullptr;
    bool anyMarked = false;
    for (Node* node = select->firstChild; node; node = node->NextInTree(select)) {
      if (!selectedContent && node->IsHtmlElement("selectedcontent")) selectedContent = node;
      if (node->IsHtmlElement("option")) {
        if (!firstOption) firstOption = node;
        if (node != option && node->FindAttribute("selected")) anyMarked = true;
      }
    }
    // One inside the option itself would take in its own copies as the walk went on, for ever.
    if (!selectedContent || option->Contains(selectedContent)) return;
    const bool selected = option->FindAttribute("selected") || (!anyMarked && firstOption == option);
    if (!selected) return;
    while (Node* child = selectedContent->firstChild) document_->RemoveChild(child);
    // A copy of the option's subtree, walked without recursion.
    Node* target = selectedContent;
    for (Node* node = option->firstChild; node;) {
      Node* copy = nullptr;
      switch (node->type) {
        case NodeType::Element:
          copy = CloneElement(node);
          break;
        case NodeType::Text:
          copy = document_->CreateText(node->data);
          break;
        case NodeType::Comment:
          copy = document_->CreateComment(node->data);
          break;
        default:
          break;
      }
      if (copy) document_->AppendChild(target, copy);
      if (copy && node->firstChild) {
        target = copy;
        node = node->firstChild;
        continue;
      }
      while (node != option && !node->nextSibling) {
        node = node->parent;
        if (node != option) target = target->parent;
      }
      if (node == option) break;
      node = node->nextSibling;
    }
  }

  // ---- Reset the insertion mode --------------------------------------------------------------

  void ResetInsertionMode() {
    for (size_t i = stack_.size(); i-- > 0;) {
      const bool last = i == 0;
      const OpenElement& node = last && fragment_ ? context_ : stack_[i];
      if (node.ns == Namespace::Html) {
        switch (node.tag) {
          case Tag::Td:
          case Tag::Th:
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
    mode_ = Mode::InBody;
  }

  // ---- Characters ----------------------------------------------------------------------------

  // Characters by the rules of the body: NUL dropped, formatting reconstructed.
  void BodyCharacters(std::u16string_view text) {
    std::u16string filtered;
    if (text.find(u'\0') != std::u16string_view::npos) {
      for (char16_t c : text) {
        if (c != u'\0') filtered.push_back(c);
      }
      text = filtered;
    }
    if (text.empty()) return;
    ReconstructFormatting();
    InsertCharacters(text);
    if (!AllWhitespace(text)) framesetOk_ = false;
  }

  void WhitespaceOnly(std::u16string_view text, bool bodyRules) {
    std::u16string whitespace;
    for (char16_t c : text) {
      if (IsAsciiWhitespace(c)) whitespace.push_back(c);
    }
    if (bodyRules)
      BodyCharacters(whitespace);
    else
      InsertCharacters(whitespace);
  }

  size_t ForeignCharacters(std::u16string_view text) {
    std::u16string replaced;
    if (text.find(u'\0') != std::u16string_view::npos) {
      replaced.assign(text);
      for (char16_t& c : replaced) {
        if (c == u'\0') c = u'\xFFFD';
      }
    }
    for (char16_t c : text) {
      if (c != u'\0' && !IsAsciiWhitespace(c)) {
        framesetOk_ = false;
        break;
      }
    }
    InsertCharacters(replaced.empty() ? text : std::u16string_view(replaced));
    return text.size();
  }

  bool CurrentIsTableLike() const {
    return Current().IsOneOf({Tag::Table, Tag::Tbody, Tag::Template, Tag::Tfoot, Tag::Thead, Tag::Tr});
  }

  // Characters in `mode`: returns how many it used; 0 only after it changed the mode.
  size_t CharactersInMode(Mode mode, std::u16string_view text) {
    const size_t whitespace = LeadingWhitespace(text);
    switch (mode) {
      case Mode::Initial:
        if (whitespace) return whitespace;
        if (!fragment_ && !document_->iframeSrcdoc) document_->quirksMode = quirks_ = QuirksMode::Quirks;
        mode_ = Mode::BeforeHtml;
        return 0;
      case Mode::BeforeHtml:
        if (whitespace) return whitespace;
        InsertRootElement(nullptr);
        return 0;
      case Mode::BeforeHead:
        if (whitespace) return whitespace;
        head_ = NodeRef(InsertHtml(Tag::Head));
        mode_ = Mode::InHead;
        return 0;
      case Mode::InHead:
        if (whitespace) {
          InsertCharacters(text.substr(0, whitespace));
          return whitespace;
        }
        Pop();
        mode_ = Mode::AfterHead;
        return 0;
      case Mode::InHeadNoscript:
        if (whitespace) {
          InsertCharacters(text.substr(0, whitespace));
          return whitespace;
        }
        Pop();
        mode_ = Mode::InHead;
        return 0;
      case Mode::AfterHead:
        if (whitespace) {
          InsertCharacters(text.substr(0, whitespace));
          return whitespace;
        }
        InsertHtml(Tag::Body);
        mode_ = Mode::InBody;
        return 0;
      case Mode::InBody:
      case Mode::InCaption:
      case Mode::InCell:
      case Mode::InTemplate:
        BodyCharacters(text);
        return text.size();
      case Mode::Text:
        InsertCharacters(text);
        return text.size();
      case Mode::InTable:
      case Mode::InTableBody:
      case Mode::InRow:
        if (CurrentIsTableLike()) {
          pendingTableText_.clear();
          originalMode_ = mode_;
          mode_ = Mode::InTableText;
          return 0;
        }
        fosterParenting_ = true;
        BodyCharacters(text);
        fosterParenting_ = false;
        return text.size();
      case Mode::InTableText:
        for (char16_t c : text) {
          if (c != u'\0') pendingTableText_.push_back(c);
        }
        return text.size();
      case Mode::InColumnGroup:
        if (whitespace) {
          InsertCharacters(text.substr(0, whitespace));
          return whitespace;
        }
        if (!CurrentIs(Tag::Colgroup)) return 1;
        Pop();
        mode_ = Mode::InTable;
        return 0;
      case Mode::AfterBody:
      case Mode::AfterAfterBody:
        if (whitespace) {
          BodyCharacters(text.substr(0, whitespace));
          return whitespace;
        }
        mode_ = Mode::InBody;
        return 0;
      case Mode::InFrameset:
      case Mode::AfterFrameset:
        WhitespaceOnly(text, false);
        return text.size();
      case Mode::AfterAfterFrameset:
        WhitespaceOnly(text, true);
        return text.size();
    }
    return text.size();
  }

  void InsertRootElement(const Token* token) {
    static const std::vector<TokenAttribute> none;
    Node* root = CreateElementFor("html", Namespace::Html, token ? token->attributes : none);
    document_->AppendChild(document_, root);
    Push(root, Tag::Html, Namespace::Html);
    mode_ = Mode::BeforeHead;
  }

  void FlushTableText() {
    if (!AllWhitespace(pendingTableText_)) {
      fosterParenting_ = true;
      BodyCharacters(pendingTableText_);
      fosterParenting_ = false;
    } else {
      InsertCharacters(pendingTableText_);
    }
    pendingTableText_.clear();
  }

  // ---- Tokens other than characters ----------------------------------------------------------

  // Handles `token` in `mode`; true when it is to be reprocessed (in the mode now current).
  bool ProcessInMode(Mode mode, const Token& token, Tag tag) {
    switch (mode) {
      case Mode::Initial:
        return Initial(token);
      case Mode::BeforeHtml:
        return BeforeHtml(token, tag);
      case Mode::BeforeHead:
        return BeforeHead(token, tag);
      case Mode::InHead:
        return InHead(token, tag);
      case Mode::InHeadNoscript:
        return InHeadNoscript(token, tag);
      case Mode::AfterHead:
        return AfterHead(token, tag);
      case Mode::InBody:
        return InBody(token, tag);
      case Mode::Text:
        return InText(token, tag);
      case Mode::InTable:
        return InTable(token, tag);
      case Mode::InTableText:
        FlushTableText();
        mode_ = originalMode_;
        return true;
      case Mode::InCaption:
        return InCaption(token, tag);
      case Mode::InColumnGroup:
        return InColumnGroup(token, tag);
      case Mode::InTableBody:
        return InTableBody(token, tag);
      case Mode::InRow:
        return InRow(token, tag);
      case Mode::InCell:
        return InCell(token, tag);
      case Mode::InTemplate:
        return InTemplate(token, tag);
      case Mode::AfterBody:
        return AfterBody(token, tag);
      case Mode::InFrameset:
        return InFrameset(token, tag);
      case Mode::AfterFrameset:
        return AfterFrameset(token, tag);
      case Mode::AfterAfterBody:
        return AfterAfterBody(token, tag);
      case Mode::AfterAfterFrameset:
        return AfterAfterFrameset(token, tag);
    }
    return false;
  }

  static bool Start(const Token& token) { return token.kind == TokenKind::StartTag; }
  static bool End(const Token& token) { return token.kind == TokenKind::EndTag; }

  bool Initial(const Token& token) {
    if (token.kind == TokenKind::Comment) {
      InsertComment(token, document_);
      return false;
    }
    if (token.kind == TokenKind::Doctype) {
      Node* doctype = document_->CreateDoctype(token.hasName ? token.name : std::string());
      if (token.hasPublicId && !token.publicId.empty())
        doctype->attributes.push_back(Attribute{"public", token.publicId});
      if (token.hasSystemId && !token.systemId.empty())
        doctype->attributes.push_back(Attribute{"system", token.systemId});
      document_->AppendChild(document_, doctype);
      if (!document_->iframeSrcdoc) document_->quirksMode = quirks_ = QuirksModeOfDoctype(token);
      mode_ = Mode::BeforeHtml;
      return false;
    }
    if (!document_->iframeSrcdoc) document_->quirksMode = quirks_ = QuirksMode::Quirks;
    mode_ = Mode::BeforeHtml;
    return true;
  }

  bool BeforeHtml(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Doctype:
        return false;
      case TokenKind::Comment:
        InsertComment(token, document_);
        return false;
      case TokenKind::StartTag:
        if (tag == Tag::Html) {
          InsertRootElement(&token);
          return false;
        }
        break;
      case TokenKind::EndTag:
        if (tag != Tag::Head && tag != Tag::Body && tag != Tag::Html && tag != Tag::Br) return false;
        break;
      default:
        break;
    }
    InsertRootElement(nullptr);
    return true;
  }

  bool BeforeHead(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Doctype:
        return false;
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        if (tag == Tag::Head) {
          head_ = NodeRef(InsertHtml(token, tag));
          mode_ = Mode::InHead;
          return false;
        }
        break;
      case TokenKind::EndTag:
        if (tag != Tag::Head && tag != Tag::Body && tag != Tag::Html && tag != Tag::Br) return false;
        break;
      default:
        break;
    }
    head_ = NodeRef(InsertHtml(Tag::Head));
    mode_ = Mode::InHead;
    return true;
  }

  bool InHead(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Doctype:
        return false;
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::StartTag:
        switch (tag) {
          case Tag::Html:
            return InBody(token, tag);
          case Tag::Base:
          case Tag::Basefont:
          case Tag::Bgsound:
          case Tag::Link:
          case Tag::Meta:
            InsertHtml(token, tag);
            Pop();
            return false;
          case Tag::Title:
            InsertGenericText(token, tag, TokenizerState::Rcdata);
            return false;
          case Tag::Noframes:
          case Tag::Style:
            InsertGenericText(token, tag, TokenizerState::Rawtext);
            return false;
          case Tag::Noscript:
            if (scripting_) {
              InsertGenericText(token, tag, TokenizerState::Rawtext);
              return false;
            }
            InsertHtml(token, tag);
            mode_ = Mode::InHeadNoscript;
            return false;
          case Tag::Script:
            InsertGenericText(token, tag, TokenizerState::ScriptData);
            return false;
          case Tag::Template:
            InsertHtml(token, tag);
            InsertMarker();
            framesetOk_ = false;
            mode_ = Mode::InTemplate;
            templateModes_.push_back(Mode::InTemplate);
            return false;
          case Tag::Head:
            return false;
          default:
            break;
        }
        break;
      case TokenKind::EndTag:
        switch (tag) {
          case Tag::Head:
            Pop();
            mode_ = Mode::AfterHead;
            return false;
          case Tag::Body:
          case Tag::Html:
          case Tag::Br:
            break;
          case Tag::Template:
            if (!AnyOpen(Tag::Template)) return false;
            GenerateImpliedEndTagsThoroughly();
            PopUntil(Tag::Template);
            ClearFormattingToMarker();
            if (!templateModes_.empty()) templateModes_.pop_back();
            ResetInsertionMode();
            return false;
          default:
            return false;
        }
        break;
      default:
        break;
    }
    Pop();
    mode_ = Mode::AfterHead;
    return true;
  }

  bool InHeadNoscript(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Doctype:
        return false;
      case TokenKind::Comment:
        return InHead(token, tag);
      case TokenKind::StartTag:
        switch (tag) {
          case Tag::Html:
            return InBody(token, tag);
          case Tag::Basefont:
          case Tag::Bgsound:
          case Tag::Link:
          case Tag::Meta:
          case Tag::Noframes:
          case Tag::Style:
            return InHead(token, tag);
          case Tag::Head:
          case Tag::Noscript:
            return false;
          default:
            break;
        }
        break;
      case TokenKind::EndTag:
        if (tag == Tag::Noscript) {
          Pop();
          mode_ = Mode::InHead;
          return false;
        }
        if (tag != Tag::Br) return false;
        break;
      default:
        break;
    }
    Pop();
    mode_ = Mode::InHead;
    return true;
  }

  bool AfterHead(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Doctype:
        return false;
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        if (tag == Tag::Body) {
          InsertHtml(token, tag);
          framesetOk_ = false;
          mode_ = Mode::InBody;
          return false;
        }
        if (tag == Tag::Frameset) {
          InsertHtml(token, tag);
          mode_ = Mode::InFrameset;
          return false;
        }
        if (kHeadStartTags.Has(tag)) {
          if (!head_) break;
          Push(head_.Get(), Tag::Head, Namespace::Html);
          const bool reprocess = InHead(token, tag);
          const long index = StackIndex(head_.Get());
          if (index >= 0) RemoveFromStack(static_cast<size_t>(index));
          return reprocess;
        }
        if (tag == Tag::Head) return false;
        break;
      case TokenKind::EndTag:
        if (tag == Tag::Template) return InHead(token, tag);
        if (tag != Tag::Body && tag != Tag::Html && tag != Tag::Br) return false;
        break;
      default:
        break;
    }
    InsertHtml(Tag::Body);
    mode_ = Mode::InBody;
    return true;
  }

  bool InText(const Token& token, Tag) {
    if (token.kind == TokenKind::EndOfFile) {
      Pop();
      mode_ = originalMode_;
      return true;
    }
    if (token.kind == TokenKind::EndTag) {
      Pop();
      mode_ = originalMode_;
    }
    return false;
  }

  bool InBody(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Doctype:
        return false;
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::Characters:
        return false;
      case TokenKind::EndOfFile:
        if (!templateModes_.empty()) return InTemplate(token, tag);
        return false;
      case TokenKind::StartTag:
        return InBodyStart(token, tag);
      case TokenKind::EndTag:
        return InBodyEnd(token, tag);
    }
    return false;
  }

  // The "in body" insertion mode's start tags, one case for each group of tags as the HTML standard
  // lists them, so that the two read side by side.
  // NOLINTNEXTLINE(readability-function-size)
  bool InBodyStart(const Token& token, Tag tag) {
    switch (tag) {
      case Tag::Html:
        if (AnyOpen(Tag::Template)) return false;
        AddMissingAttributes(stack_[0].node.Get(), token);
        return false;
      case Tag::Base:
      case Tag::Basefont:
      case Tag::Bgsound:
      case Tag::Link:
      case Tag::Meta:
      case Tag::Noframes:
      case Tag::Script:
      case Tag::Style:
      case Tag::Template:
      case Tag::Title:
        return InHead(token, tag);
      case Tag::Body:
        if (stack_.size() < 2 || !stack_[1].Is(Tag::Body) || AnyOpen(Tag::Template)) return false;
        framesetOk_ = false;
        AddMissingAttributes(stack_[1].node.Get(), token);
        return false;
      case Tag::Frameset:
        if (stack_.size() < 2 || !stack_[1].Is(Tag::Body) || !framesetOk_) return false;
        document_->RemoveChild(stack_[1].node.Get());
        while (stack_.size() > 1) Pop();
        InsertHtml(token, tag);
        mode_ = Mode::InFrameset;
        return false;
      case Tag::H1:
      case Tag::H2:
      case Tag::H3:
      case Tag::H4:
      case Tag::H5:
      case Tag::H6:
        ClosePInButtonScope();
        if (Current().IsOneOf(kHeadings)) Pop();
        InsertHtml(token, tag);
        return false;
      case Tag::Pre:
      case Tag::Listing:
        ClosePInButtonScope();
        InsertHtml(token, tag);
        skipNewline_ = true;
        framesetOk_ = false;
        return false;
      case Tag::Form:
        if (form_ && !AnyOpen(Tag::Template)) return false;
        ClosePInButtonScope();
        {
          Node* form = InsertHtml(token, tag);
          if (!AnyOpen(Tag::Template)) form_ = NodeRef(form);
        }
        return false;
      case Tag::Li:
      case Tag::Dd:
      case Tag::Dt:
        framesetOk_ = false;
        for (size_t i = stack_.size(); i-- > 0;) {
          const OpenElement& node = stack_[i];
          const bool matches = tag == Tag::Li ? node.Is(Tag::Li) : (node.Is(Tag::Dd) || node.Is(Tag::Dt));
          if (matches) {
            const Tag closing = node.tag;
            GenerateImpliedEndTags(closing);
            PopUntil(closing);
            break;
          }
          if (IsSpecial(node) && !node.Is(Tag::Address) && !node.Is(Tag::Div) && !node.Is(Tag::P)) break;
        }
        ClosePInButtonScope();
        InsertHtml(token, tag);
        return false;
      case Tag::Plaintext:
        ClosePInButtonScope();
        InsertHtml(token, tag);
        tokenizer_.SetState(TokenizerState::Plaintext);
        return false;
      case Tag::Button:
        if (InScope(Tag::Button)) {
          GenerateImpliedEndTags();
          PopUntil(Tag::Button);
        }
        ReconstructFormatting();
        InsertHtml(token, tag);
        framesetOk_ = false;
        return false;
      case Tag::A:
        for (size_t i = formatting_.size(); i-- > 0;) {
          if (!formatting_[i].node) break;
          if (formatting_[i].tag == Tag::A) {
            NodeRef element = formatting_[i].node;
            AdoptionAgency(token);
            const long entry = FormattingIndex(element.Get());
            if (entry >= 0) formatting_.erase(formatting_.begin() + entry);
            const long index = StackIndex(element.Get());
            if (index >= 0) RemoveFromStack(static_cast<size_t>(index));
            break;
          }
        }
        ReconstructFormatting();
        PushFormatting(InsertHtml(token, tag), tag);
        return false;
      case Tag::B:
      case Tag::Big:
      case Tag::Code:
      case Tag::Em:
      case Tag::Font:
      case Tag::I:
      case Tag::S:
      case Tag::Small:
      case Tag::Strike:
      case Tag::Strong:
      case Tag::Tt:
      case Tag::U:
        ReconstructFormatting();
        PushFormatting(InsertHtml(token, tag), tag);
        return false;
      case Tag::Nobr:
        ReconstructFormatting();
        if (InScope(Tag::Nobr)) {
          if (AdoptionAgency(token)) AnyOtherEndTag(token);
          ReconstructFormatting();
        }
        PushFormatting(InsertHtml(token, tag), tag);
        return false;
      case Tag::Applet:
      case Tag::Marquee:
      case Tag::Object:
        ReconstructFormatting();
        InsertHtml(token, tag);
        InsertMarker();
        framesetOk_ = false;
        return false;
      case Tag::Table:
        if (quirks_ != QuirksMode::Quirks) ClosePInButtonScope();
        InsertHtml(token, tag);
        framesetOk_ = false;
        mode_ = Mode::InTable;
        return false;
      case Tag::Area:
      case Tag::Br:
      case Tag::Embed:
      case Tag::Img:
      case Tag::Keygen:
      case Tag::Wbr:
        ReconstructFormatting();
        InsertHtml(token, tag);
        Pop();
        framesetOk_ = false;
        return false;
      case Tag::Input: {
        if (fragment_ && context_.Is(Tag::Select)) return false;
        if (InScope(Tag::Select)) PopUntil(Tag::Select);
        ReconstructFormatting();
        InsertHtml(token, tag);
        Pop();
        const TokenAttribute* type = FindTokenAttribute(token, "type");
        if (!type || !EqualsIgnoringAsciiCase(type->value, "hidden")) framesetOk_ = false;
        return false;
      }
      case Tag::Param:
      case Tag::Source:
      case Tag::Track:
        InsertHtml(token, tag);
        Pop();
        return false;
      case Tag::Hr:
        ClosePInButtonScope();
        if (InScope(Tag::Select)) GenerateImpliedEndTags();
        InsertHtml(token, tag);
        Pop();
        framesetOk_ = false;
        return false;
      case Tag::Image: {
        Token renamed = token;
        renamed.name = "img";
        return InBodyStart(renamed, Tag::Img);
      }
      case Tag::Textarea:
        InsertHtml(token, tag);
        skipNewline_ = true;
        tokenizer_.SetState(TokenizerState::Rcdata);
        originalMode_ = mode_;
        framesetOk_ = false;
        mode_ = Mode::Text;
        return false;
      case Tag::Xmp:
        ClosePInButtonScope();
        ReconstructFormatting();
        framesetOk_ = false;
        InsertGenericText(token, tag, TokenizerState::Rawtext);
        return false;
      case Tag::Iframe:
        framesetOk_ = false;
        InsertGenericText(token, tag, TokenizerState::Rawtext);
        return false;
      case Tag::Noembed:
        InsertGenericText(token, tag, TokenizerState::Rawtext);
        return false;
      case Tag::Noscript:
        if (!scripting_) break;
        InsertGenericText(token, tag, TokenizerState::Rawtext);
        return false;
      case Tag::Select:
        if (fragment_ && context_.Is(Tag::Select)) return false;
        if (InScope(Tag::Select)) {
          PopUntil(Tag::Select);
          return false;
        }
        ReconstructFormatting();
        InsertHtml(token, tag);
        framesetOk_ = false;
        return false;
      case Tag::Option:
        if (InScope(Tag::Select))
          GenerateImpliedEndTags(Tag::Optgroup);
        else if (CurrentIs(Tag::Option))
          Pop();
        ReconstructFormatting();
        InsertHtml(token, tag);
        return false;
      case Tag::Optgroup:
        if (InScope(Tag::Select))
          GenerateImpliedEndTags();
        else if (CurrentIs(Tag::Option))
          Pop();
        ReconstructFormatting();
        InsertHtml(token, tag);
        return false;
      case Tag::Rb:
      case Tag::Rtc:
        if (InScope(Tag::Ruby)) GenerateImpliedEndTags();
        InsertHtml(token, tag);
        return false;
      case Tag::Rp:
      case Tag::Rt:
        if (InScope(Tag::Ruby)) GenerateImpliedEndTags(Tag::Rtc);
        InsertHtml(token, tag);
        return false;
      case Tag::Math:
        ReconstructFormatting();
        InsertForeign(token, tag, Namespace::MathMl);
        return false;
      case Tag::Svg:
        ReconstructFormatting();
        InsertForeign(token, tag, Namespace::Svg);
        return false;
      case Tag::Caption:
      case Tag::Col:
      case Tag::Colgroup:
      case Tag::Frame:
      case Tag::Head:
      case Tag::Tbody:
      case Tag::Td:
      case Tag::Tfoot:
      case Tag::Th:
      case Tag::Thead:
      case Tag::Tr:
        return false;
      default:
        break;
    }
    if (kBlockStarts.Has(tag)) {
      ClosePInButtonScope();
      InsertHtml(token, tag);
      return false;
    }
    ReconstructFormatting();
    InsertHtml(token, tag);
    return false;
  }

  bool InBodyEnd(const Token& token, Tag tag) {
    switch (tag) {
      case Tag::Template:
        return InHead(token, tag);
      case Tag::Body:
        if (!InScope(Tag::Body)) return false;
        mode_ = Mode::AfterBody;
        return false;
      case Tag::Html:
        if (!InScope(Tag::Body)) return false;
        mode_ = Mode::AfterBody;
        return true;
      case Tag::Form:
        if (!AnyOpen(Tag::Template)) {
          NodeRef node = form_;
          form_ = NodeRef();
          if (!node || !NodeInScope(node.Get())) return false;
          GenerateImpliedEndTags();
          const long index = StackIndex(node.Get());
          if (index >= 0) RemoveFromStack(static_cast<size_t>(index));
          return false;
        }
        if (!InScope(Tag::Form)) return false;
        GenerateImpliedEndTags();
        PopUntil(Tag::Form);
        return false;
      case Tag::P:
        if (!InScope(Tag::P, Scope::Button)) InsertHtml(Tag::P);
        ClosePElement();
        return false;
      case Tag::Li:
        if (!InScope(Tag::Li, Scope::ListItem)) return false;
        GenerateImpliedEndTags(Tag::Li);
        PopUntil(Tag::Li);
        return false;
      case Tag::Dd:
      case Tag::Dt:
        if (!InScope(tag)) return false;
        GenerateImpliedEndTags(tag);
        PopUntil(tag);
        return false;
      case Tag::H1:
      case Tag::H2:
      case Tag::H3:
      case Tag::H4:
      case Tag::H5:
      case Tag::H6:
        if (!AnyInScope(kHeadings)) return false;
        GenerateImpliedEndTags();
        PopUntilAny(kHeadings);
        return false;
      case Tag::Applet:
      case Tag::Marquee:
      case Tag::Object:
        if (!InScope(tag)) return false;
        GenerateImpliedEndTags();
        PopUntil(tag);
        ClearFormattingToMarker();
        return false;
      case Tag::Br: {
        Token start = token;
        start.kind = TokenKind::StartTag;
        start.attributes.clear();
        return InBodyStart(start, Tag::Br);
      }
      case Tag::Select:
        if (!InScope(Tag::Select)) return false;
        PopUntil(Tag::Select);
        return false;
      default:
        break;
    }
    if (kBlockEnds.Has(tag)) {
      if (!InScope(tag)) return false;
      GenerateImpliedEndTags();
      PopUntil(tag);
      return false;
    }
    if (kFormatting.Has(tag)) {
      if (!AdoptionAgency(token)) return false;
    }
    AnyOtherEndTag(token);
    return false;
  }

  void AnyOtherEndTag(const Token& token) {
    for (size_t i = stack_.size(); i-- > 0;) {
      const OpenElement& node = stack_[i];
      if (node.ns == Namespace::Html && node.node->tagName == token.name) {
        NodeRef element = node.node;
        GenerateImpliedEndTagsExceptName(token.name);
        PopUntilNode(element.Get());
        return;
      }
      if (IsSpecial(node)) return;
    }
  }

  bool InTable(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::Doctype:
        return false;
      case TokenKind::StartTag:
        switch (tag) {
          case Tag::Caption:
            ClearBackToTableContext();
            InsertMarker();
            InsertHtml(token, tag);
            mode_ = Mode::InCaption;
            return false;
          case Tag::Colgroup:
            ClearBackToTableContext();
            InsertHtml(token, tag);
            mode_ = Mode::InColumnGroup;
            return false;
          case Tag::Col:
            ClearBackToTableContext();
            InsertHtml(Tag::Colgroup);
            mode_ = Mode::InColumnGroup;
            return true;
          case Tag::Tbody:
          case Tag::Tfoot:
          case Tag::Thead:
            ClearBackToTableContext();
            InsertHtml(token, tag);
            mode_ = Mode::InTableBody;
            return false;
          case Tag::Td:
          case Tag::Th:
          case Tag::Tr:
            ClearBackToTableContext();
            InsertHtml(Tag::Tbody);
            mode_ = Mode::InTableBody;
            return true;
          case Tag::Table:
            if (!InScope(Tag::Table, Scope::Table)) return false;
            PopUntil(Tag::Table);
            ResetInsertionMode();
            return true;
          case Tag::Style:
          case Tag::Script:
          case Tag::Template:
            return InHead(token, tag);
          case Tag::Input: {
            const TokenAttribute* type = FindTokenAttribute(token, "type");
            if (!type || !EqualsIgnoringAsciiCase(type->value, "hidden")) break;
            InsertHtml(token, tag);
            Pop();
            return false;
          }
          case Tag::Form:
            if (AnyOpen(Tag::Template) || form_) return false;
            form_ = NodeRef(InsertHtml(token, tag));
            Pop();
            return false;
          default:
            break;
        }
        break;
      case TokenKind::EndTag:
        switch (tag) {
          case Tag::Table:
            if (!InScope(Tag::Table, Scope::Table)) return false;
            PopUntil(Tag::Table);
            ResetInsertionMode();
            return false;
          case Tag::Body:
          case Tag::Caption:
          case Tag::Col:
          case Tag::Colgroup:
          case Tag::Html:
          case Tag::Tbody:
          case Tag::Td:
          case Tag::Tfoot:
          case Tag::Th:
          case Tag::Thead:
          case Tag::Tr:
            return false;
          case Tag::Template:
            return InHead(token, tag);
          default:
            break;
        }
        break;
      case TokenKind::EndOfFile:
        return InBody(token, tag);
      default:
        break;
    }
    fosterParenting_ = true;
    const bool reprocess = InBody(token, tag);
    fosterParenting_ = false;
    return reprocess;
  }

  bool InCaption(const Token& token, Tag tag) {
    const bool start = Start(token);
    const bool end = End(token);
    if (end && tag == Tag::Caption) {
      if (!InScope(Tag::Caption, Scope::Table)) return false;
      GenerateImpliedEndTags();
      PopUntil(Tag::Caption);
      ClearFormattingToMarker();
      mode_ = Mode::InTable;
      return false;
    }
    if ((start && kTableSectionOrCell.Has(tag)) || (end && tag == Tag::Table)) {
      if (!InScope(Tag::Caption, Scope::Table)) return false;
      GenerateImpliedEndTags();
      PopUntil(Tag::Caption);
      ClearFormattingToMarker();
      mode_ = Mode::InTable;
      return true;
    }
    if (end && (tag == Tag::Body || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Html || tag == Tag::Tbody ||
                tag == Tag::Td || tag == Tag::Tfoot || tag == Tag::Th || tag == Tag::Thead || tag == Tag::Tr)) {
      return false;
    }
    return InBody(token, tag);
  }

  bool InColumnGroup(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::Doctype:
        return false;
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        if (tag == Tag::Col) {
          InsertHtml(token, tag);
          Pop();
          return false;
        }
        if (tag == Tag::Template) return InHead(token, tag);
        break;
      case TokenKind::EndTag:
        if (tag == Tag::Colgroup) {
          if (!CurrentIs(Tag::Colgroup)) return false;
          Pop();
          mode_ = Mode::InTable;
          return false;
        }
        if (tag == Tag::Col) return false;
        if (tag == Tag::Template) return InHead(token, tag);
        break;
      case TokenKind::EndOfFile:
        return InBody(token, tag);
      default:
        break;
    }
    if (!CurrentIs(Tag::Colgroup)) return false;
    Pop();
    mode_ = Mode::InTable;
    return true;
  }

  bool InTableBody(const Token& token, Tag tag) {
    const bool start = Start(token);
    const bool end = End(token);
    if (start && tag == Tag::Tr) {
      ClearBackToTableBodyContext();
      InsertHtml(token, tag);
      mode_ = Mode::InRow;
      return false;
    }
    if (start && (tag == Tag::Th || tag == Tag::Td)) {
      ClearBackToTableBodyContext();
      InsertHtml(Tag::Tr);
      mode_ = Mode::InRow;
      return true;
    }
    if (end && (tag == Tag::Tbody || tag == Tag::Tfoot || tag == Tag::Thead)) {
      if (!InScope(tag, Scope::Table)) return false;
      ClearBackToTableBodyContext();
      Pop();
      mode_ = Mode::InTable;
      return false;
    }
    if ((start && (tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Tbody ||
                   tag == Tag::Tfoot || tag == Tag::Thead)) ||
        (end && tag == Tag::Table)) {
      if (!InScope(Tag::Tbody, Scope::Table) && !InScope(Tag::Thead, Scope::Table) &&
          !InScope(Tag::Tfoot, Scope::Table)) {
        return false;
      }
      ClearBackToTableBodyContext();
      Pop();
      mode_ = Mode::InTable;
      return true;
    }
    if (end && (tag == Tag::Body || tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup ||
                tag == Tag::Html || tag == Tag::Td || tag == Tag::Th || tag == Tag::Tr)) {
      return false;
    }
    return InTable(token, tag);
  }

  bool InRow(const Token& token, Tag tag) {
    const bool start = Start(token);
    const bool end = End(token);
    if (start && (tag == Tag::Th || tag == Tag::Td)) {
      ClearBackToTableRowContext();
      InsertHtml(token, tag);
      mode_ = Mode::InCell;
      InsertMarker();
      return false;
    }
    if (end && tag == Tag::Tr) {
      if (!InScope(Tag::Tr, Scope::Table)) return false;
      ClearBackToTableRowContext();
      Pop();
      mode_ = Mode::InTableBody;
      return false;
    }
    if ((start && (tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Tbody ||
                   tag == Tag::Tfoot || tag == Tag::Thead || tag == Tag::Tr)) ||
        (end && tag == Tag::Table)) {
      if (!InScope(Tag::Tr, Scope::Table)) return false;
      ClearBackToTableRowContext();
      Pop();
      mode_ = Mode::InTableBody;
      return true;
    }
    if (end && (tag == Tag::Tbody || tag == Tag::Tfoot || tag == Tag::Thead)) {
      if (!InScope(tag, Scope::Table)) return false;
      if (!InScope(Tag::Tr, Scope::Table)) return false;
      ClearBackToTableRowContext();
      Pop();
      mode_ = Mode::InTableBody;
      return true;
    }
    if (end && (tag == Tag::Body || tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup ||
                tag == Tag::Html || tag == Tag::Td || tag == Tag::Th)) {
      return false;
    }
    return InTable(token, tag);
  }

  void CloseCell() {
    GenerateImpliedEndTags();
    PopUntilAny({Tag::Td, Tag::Th});
    ClearFormattingToMarker();
    mode_ = Mode::InRow;
  }

  bool InCell(const Token& token, Tag tag) {
    const bool start = Start(token);
    const bool end = End(token);
    if (end && (tag == Tag::Td || tag == Tag::Th)) {
      if (!InScope(tag, Scope::Table)) return false;
      GenerateImpliedEndTags();
      PopUntil(tag);
      ClearFormattingToMarker();
      mode_ = Mode::InRow;
      return false;
    }
    if (start && kTableSectionOrCell.Has(tag)) {
      if (!InScope(Tag::Td, Scope::Table) && !InScope(Tag::Th, Scope::Table)) return false;
      CloseCell();
      return true;
    }
    if (end &&
        (tag == Tag::Body || tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Html)) {
      return false;
    }
    if (end && (tag == Tag::Table || tag == Tag::Tbody || tag == Tag::Tfoot || tag == Tag::Thead || tag == Tag::Tr)) {
      if (!InScope(tag, Scope::Table)) return false;
      CloseCell();
      return true;
    }
    return InBody(token, tag);
  }

  void SwitchTemplateMode(Mode mode) {
    if (!templateModes_.empty()) templateModes_.pop_back();
    templateModes_.push_back(mode);
    mode_ = mode;
  }

  bool InTemplate(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
      case TokenKind::Doctype:
        return InBody(token, tag);
      case TokenKind::StartTag:
        if (kHeadStartTags.Has(tag)) return InHead(token, tag);
        switch (tag) {
          case Tag::Caption:
          case Tag::Colgroup:
          case Tag::Tbody:
          case Tag::Tfoot:
          case Tag::Thead:
            SwitchTemplateMode(Mode::InTable);
            return true;
          case Tag::Col:
            SwitchTemplateMode(Mode::InColumnGroup);
            return true;
          case Tag::Tr:
            SwitchTemplateMode(Mode::InTableBody);
            return true;
          case Tag::Td:
          case Tag::Th:
            SwitchTemplateMode(Mode::InRow);
            return true;
          default:
            SwitchTemplateMode(Mode::InBody);
            return true;
        }
      case TokenKind::EndTag:
        if (tag == Tag::Template) return InHead(token, tag);
        return false;
      case TokenKind::EndOfFile:
        if (!AnyOpen(Tag::Template)) return false;
        PopUntil(Tag::Template);
        ClearFormattingToMarker();
        if (!templateModes_.empty()) templateModes_.pop_back();
        ResetInsertionMode();
        return true;
      default:
        return false;
    }
  }

  bool AfterBody(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token, stack_[0].node.Get());
        return false;
      case TokenKind::Doctype:
        return false;
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        break;
      case TokenKind::EndTag:
        if (tag == Tag::Html) {
          if (!fragment_) mode_ = Mode::AfterAfterBody;
          return false;
        }
        break;
      case TokenKind::EndOfFile:
        return false;
      default:
        break;
    }
    mode_ = Mode::InBody;
    return true;
  }

  bool InFrameset(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::StartTag:
        switch (tag) {
          case Tag::Html:
            return InBody(token, tag);
          case Tag::Frameset:
            InsertHtml(token, tag);
            return false;
          case Tag::Frame:
            InsertHtml(token, tag);
            Pop();
            return false;
          case Tag::Noframes:
            return InHead(token, tag);
          default:
            return false;
        }
      case TokenKind::EndTag:
        if (tag == Tag::Frameset) {
          if (stack_.size() == 1) return false;
          Pop();
          if (!fragment_ && !CurrentIs(Tag::Frameset)) mode_ = Mode::AfterFrameset;
        }
        return false;
      default:
        return false;
    }
  }

  bool AfterFrameset(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        if (tag == Tag::Noframes) return InHead(token, tag);
        return false;
      case TokenKind::EndTag:
        if (tag == Tag::Html) mode_ = Mode::AfterAfterFrameset;
        return false;
      default:
        return false;
    }
  }

  bool AfterAfterBody(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token, document_);
        return false;
      case TokenKind::Doctype:
        return InBody(token, tag);
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        break;
      case TokenKind::EndOfFile:
        return false;
      default:
        break;
    }
    mode_ = Mode::InBody;
    return true;
  }

  bool AfterAfterFrameset(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token, document_);
        return false;
      case TokenKind::Doctype:
        return InBody(token, tag);
      case TokenKind::StartTag:
        if (tag == Tag::Html) return InBody(token, tag);
        if (tag == Tag::Noframes) return InHead(token, tag);
        return false;
      default:
        return false;
    }
  }

  // ---- Foreign content -----------------------------------------------------------------------

  bool ProcessForeign(const Token& token, Tag tag) {
    switch (token.kind) {
      case TokenKind::Comment:
        InsertComment(token);
        return false;
      case TokenKind::Doctype:
        return false;
      case TokenKind::StartTag: {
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
          if (i != stack_.size() - 1 && node.ns == Namespace::Html) return ProcessInMode(mode_, token, tag);
          if (i == 0) return false;
          if (EqualsIgnoringAsciiCase(node.node->tagName, token.name)) {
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

  void PopToHtmlContent() {
    while (!stack_.empty()) {
      const OpenElement& node = stack_.back();
      if (node.ns == Namespace::Html) return;
      if (node.ns == Namespace::MathMl && kMathMlTextIntegration.Has(node.tag)) return;
      if (IsHtmlIntegrationPoint(node)) return;
      Pop();
    }
  }

  Tokenizer tokenizer_;
  Document* document_;
  const bool scripting_;
  bool closesNoscript_ = false;  // the token being processed may close a NOSCRIPT
  bool noscriptContentLeft_ = false;
  Mode mode_ = Mode::Initial;
  Mode originalMode_ = Mode::Initial;
  std::vector<OpenElement> stack_;
  std::vector<FormattingEntry> formatting_;
  std::vector<Mode> templateModes_;
  std::array<uint32_t, static_cast<size_t>(Tag::Count)> openCount_{};
  NodeRef head_;
  NodeRef form_;
  bool framesetOk_ = true;
  bool fosterParenting_ = false;
  bool skipNewline_ = false;
  bool fragment_ = false;
  bool selectedContentSeen_ = false;
  QuirksMode quirks_ = QuirksMode::NoQuirks;
  OpenElement context_;
  NodeRef contextHolder_;
  std::u16string pendingTableText_;
};

}  // namespace

bool BuildDocumentTree(std::u16string_view text, Document* document, bool scripting) {
  TreeBuilder builder(text, document, scripting);
  return builder.BuildDocument();
}

void BuildFragmentNodes(std::u16string_view text, const Node* context, Document* document, std::vector<NodeRef>& nodes,
                        bool scripting) {
  TreeBuilder builder(text, document, scripting);
  builder.BuildFragment(context, nodes);
}

}  // namespace html
