// The tree builder's state and its parts' shared vocabulary, for the files that hold those parts
// (named as the HTML standard names them): tree_builder.cpp (the main loop, inserting nodes,
// selectedcontent, resetting the insertion mode), stack_of_open_elements.cpp (and its scopes),
// active_formatting_elements.cpp (with the adoption agency), insertion_modes.cpp,
// in_body_insertion_mode.cpp, in_table_insertion_modes.cpp and foreign_content.cpp. Only those
// files include it; the parser's interface is html/tree_builder.h.
//
// Ownership: a TreeBuilder holds references to the nodes on its stacks while it runs.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "html/node.h"
#include "html/tag_names.h"
#include "html/tokenizer.h"
#include "platform/ascii.h"

namespace html::tree_construction {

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

inline constexpr TagSet kSpecialHtml = {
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
inline constexpr TagSet kMathMlTextIntegration = {Tag::Mi, Tag::Mo, Tag::Mn, Tag::Ms, Tag::Mtext};
inline constexpr TagSet kSvgHtmlIntegration = {Tag::ForeignObject, Tag::Desc, Tag::Title};
inline constexpr TagSet kDefaultScopeHtml = {Tag::Applet, Tag::Caption, Tag::Html,   Tag::Table,   Tag::Td,
                                             Tag::Th,     Tag::Marquee, Tag::Object, Tag::Template};
inline constexpr TagSet kImpliedEnd = {Tag::Dd, Tag::Dt, Tag::Li, Tag::Optgroup, Tag::Option,
                                       Tag::P,  Tag::Rb, Tag::Rp, Tag::Rt,       Tag::Rtc};
inline constexpr TagSet kImpliedEndThorough = {
    Tag::Dd,  Tag::Dt,      Tag::Li,       Tag::Optgroup, Tag::Option, Tag::P,     Tag::Rb, Tag::Rp,    Tag::Rt,
    Tag::Rtc, Tag::Caption, Tag::Colgroup, Tag::Tbody,    Tag::Td,     Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr};
inline constexpr TagSet kFormatting = {Tag::A,    Tag::B, Tag::Big,   Tag::Code,   Tag::Em,     Tag::Font, Tag::I,
                                       Tag::Nobr, Tag::S, Tag::Small, Tag::Strike, Tag::Strong, Tag::Tt,   Tag::U};
inline constexpr TagSet kHeadings = {Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6};
inline constexpr TagSet kTableFosterTargets = {Tag::Table, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr};
// Start tags that leave SVG and MathML for HTML.
inline constexpr TagSet kForeignBreakout = {
    Tag::B,      Tag::Big,  Tag::Blockquote, Tag::Body,  Tag::Br,   Tag::Center, Tag::Code,    Tag::Dd,   Tag::Div,
    Tag::Dl,     Tag::Dt,   Tag::Em,         Tag::Embed, Tag::H1,   Tag::H2,     Tag::H3,      Tag::H4,   Tag::H5,
    Tag::H6,     Tag::Head, Tag::Hr,         Tag::I,     Tag::Img,  Tag::Li,     Tag::Listing, Tag::Menu, Tag::Meta,
    Tag::Nobr,   Tag::Ol,   Tag::P,          Tag::Pre,   Tag::Ruby, Tag::S,      Tag::Small,   Tag::Span, Tag::Strike,
    Tag::Strong, Tag::Sub,  Tag::Sup,        Tag::Table, Tag::Tt,   Tag::U,      Tag::Ul,      Tag::Var};
inline constexpr TagSet kBlockStarts = {Tag::Address,  Tag::Article,    Tag::Aside,   Tag::Blockquote, Tag::Center,
                                        Tag::Details,  Tag::Dialog,     Tag::Dir,     Tag::Div,        Tag::Dl,
                                        Tag::Fieldset, Tag::Figcaption, Tag::Figure,  Tag::Footer,     Tag::Header,
                                        Tag::Hgroup,   Tag::Main,       Tag::Menu,    Tag::Nav,        Tag::Ol,
                                        Tag::P,        Tag::Search,     Tag::Section, Tag::Summary,    Tag::Ul};
inline constexpr TagSet kBlockEnds = {
    Tag::Address, Tag::Article, Tag::Aside,  Tag::Blockquote, Tag::Button,   Tag::Center,     Tag::Details,
    Tag::Dialog,  Tag::Dir,     Tag::Div,    Tag::Dl,         Tag::Fieldset, Tag::Figcaption, Tag::Figure,
    Tag::Footer,  Tag::Header,  Tag::Hgroup, Tag::Listing,    Tag::Main,     Tag::Menu,       Tag::Nav,
    Tag::Ol,      Tag::Pre,     Tag::Search, Tag::Section,    Tag::Summary,  Tag::Ul};
inline constexpr TagSet kHeadStartTags = {Tag::Base,     Tag::Basefont, Tag::Bgsound, Tag::Link,     Tag::Meta,
                                          Tag::Noframes, Tag::Script,   Tag::Style,   Tag::Template, Tag::Title};
inline constexpr TagSet kTableSectionOrCell = {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td,
                                               Tag::Tfoot,   Tag::Th,  Tag::Thead,    Tag::Tr};

inline size_t LeadingWhitespace(std::u16string_view text) {
  size_t count = 0;
  while (count < text.size() && IsAsciiWhitespace(text[count])) ++count;
  return count;
}

inline bool AllWhitespace(std::u16string_view text) { return LeadingWhitespace(text) == text.size(); }

inline const TokenAttribute* FindTokenAttribute(const Token& token, std::string_view name) {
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

// Hidden: the builder is the engine's own, so its calls bind inside the library and can be inlined.
class __attribute__((visibility("hidden"))) TreeBuilder {
 public:
  TreeBuilder(std::u16string_view text, Document* document, bool scripting)
      : tokenizer_(text), document_(document), scripting_(scripting) {}

  bool BuildDocument();

  void BuildFragment(const Node* context, std::vector<NodeRef>& nodes);

 private:
  // ---- The main loop -------------------------------------------------------------------------

  void Run();

  void ProcessToken(const Token& token, Tag tag);

  void ProcessCharacters(std::u16string_view text);

  // The tree construction dispatcher: HTML rules, or the rules for foreign content.
  bool UsesHtmlRules(TokenKind kind, Tag tag) const;

  static bool IsHtmlIntegrationPoint(const OpenElement& element);

  // ---- Stack of open elements ----------------------------------------------------------------

  const OpenElement& Current() const { return stack_.back(); }
  const OpenElement& AdjustedCurrent() const { return fragment_ && stack_.size() == 1 ? context_ : stack_.back(); }
  bool CurrentIs(Tag tag) const { return !stack_.empty() && stack_.back().Is(tag); }

  void Push(Node* node, Tag tag, Namespace ns);

  // A NOSCRIPT that leaves the stack before its end tag (a P that closes the paragraph around
  // it, a tag its head does not allow): what follows its start tag up to that end tag is text to
  // a browser that runs scripts, and stands outside it here.
  void NoteNoscriptLeaving(const OpenElement& element);

  void Pop();

  void RemoveFromStack(size_t index);

  void InsertIntoStack(size_t index, Node* node, Tag tag);

  bool AnyOpen(Tag tag) const { return openCount_[static_cast<size_t>(tag)] > 0; }

  // Index in the stack, or -1.
  long StackIndex(const Node* node) const;

  void PopUntil(Tag tag);

  void PopUntilAny(const TagSet& set);

  void PopUntilNode(const Node* node);

  static bool IsBoundary(const OpenElement& element, Scope scope);

  bool InScope(Tag tag, Scope scope = Scope::Default) const;

  bool AnyInScope(const TagSet& set, Scope scope = Scope::Default) const;

  bool NodeInScope(const Node* node) const;

  static bool IsSpecial(const OpenElement& element);

  void GenerateImpliedEndTags(Tag except = Tag::Count);

  // The same for an end tag of a name the tree builder has no number for.
  void GenerateImpliedEndTagsExceptName(std::string_view name);

  void GenerateImpliedEndTagsThoroughly();

  void ClosePElement();

  void ClosePInButtonScope();

  void ClearStackBackTo(const TagSet& set);
  void ClearBackToTableContext() { ClearStackBackTo({Tag::Table, Tag::Template, Tag::Html}); }
  void ClearBackToTableBodyContext();
  void ClearBackToTableRowContext() { ClearStackBackTo({Tag::Tr, Tag::Template, Tag::Html}); }

  // ---- Inserting nodes -----------------------------------------------------------------------

  Place AppropriatePlace(Node* overrideTarget = nullptr) const;

  void InsertCharacters(std::u16string_view text);

  void InsertComment(const Token& token, Node* parent = nullptr);

  Node* CreateElementFor(std::string_view name, Namespace ns, const std::vector<TokenAttribute>& attributes);

  Node* InsertElement(std::string_view name, Tag tag, Namespace ns, const std::vector<TokenAttribute>& attributes);

  Node* InsertHtml(const Token& token, Tag tag);

  Node* InsertHtml(Tag tag);

  // A new element with the name and attributes of `element` (formatting elements made again).
  Node* CloneElement(const Node* element);

  void InsertForeign(const Token& token, Tag tag, Namespace ns);

  void AddMissingAttributes(Node* element, const Token& token);

  void InsertGenericText(const Token& token, Tag tag, TokenizerState state);

  // ---- Active formatting elements ------------------------------------------------------------

  long FormattingIndex(const Node* node) const;

  static bool SameAttributes(const Node* a, const Node* b);

  void PushFormatting(Node* element, Tag tag);

  void InsertMarker() { formatting_.push_back(FormattingEntry{}); }

  void ClearFormattingToMarker();

  bool OnStack(const Node* node) const { return StackIndex(node) >= 0; }

  void ReconstructFormatting();

  // The adoption agency algorithm; true when the end tag is to be handled as any other end tag.
  bool AdoptionAgency(const Token& token);

  // ---- selectedcontent -----------------------------------------------------------------------

  // A SELECT that holds a SELECTEDCONTENT shows there a copy of its selected option's content:
  // the first option, or the last one marked `selected`.
  void MaybeCloneOption(Node* option);

  // ---- Reset the insertion mode --------------------------------------------------------------

  void ResetInsertionMode();

  // ---- Characters ----------------------------------------------------------------------------

  // Characters by the rules of the body: NUL dropped, formatting reconstructed.
  void BodyCharacters(std::u16string_view text);

  void WhitespaceOnly(std::u16string_view text, bool bodyRules);

  size_t ForeignCharacters(std::u16string_view text);

  bool CurrentIsTableLike() const;

  // Characters in `mode`: returns how many it used; 0 only after it changed the mode.
  size_t CharactersInMode(Mode mode, std::u16string_view text);

  void InsertRootElement(const Token* token);

  void FlushTableText();

  // ---- Tokens other than characters ----------------------------------------------------------

  // Handles `token` in `mode`; true when it is to be reprocessed (in the mode now current).
  bool ProcessInMode(Mode mode, const Token& token, Tag tag);

  static bool Start(const Token& token) { return token.kind == TokenKind::StartTag; }
  static bool End(const Token& token) { return token.kind == TokenKind::EndTag; }

  bool Initial(const Token& token);

  bool BeforeHtml(const Token& token, Tag tag);

  bool BeforeHead(const Token& token, Tag tag);

  bool InHead(const Token& token, Tag tag);

  bool InHeadNoscript(const Token& token, Tag tag);

  bool AfterHead(const Token& token, Tag tag);

  bool InText(const Token& token, Tag);

  bool InBody(const Token& token, Tag tag);

  // The "in body" insertion mode's start tags, one case for each group of tags as the HTML standard
  // lists them, so that the two read side by side.
  bool InBodyStart(const Token& token, Tag tag);

  bool InBodyEnd(const Token& token, Tag tag);

  void AnyOtherEndTag(const Token& token);

  bool InTable(const Token& token, Tag tag);

  bool InCaption(const Token& token, Tag tag);

  bool InColumnGroup(const Token& token, Tag tag);

  bool InTableBody(const Token& token, Tag tag);

  bool InRow(const Token& token, Tag tag);

  void CloseCell();

  bool InCell(const Token& token, Tag tag);

  void SwitchTemplateMode(Mode mode);

  bool InTemplate(const Token& token, Tag tag);

  bool AfterBody(const Token& token, Tag tag);

  bool InFrameset(const Token& token, Tag tag);

  bool AfterFrameset(const Token& token, Tag tag);

  bool AfterAfterBody(const Token& token, Tag tag);

  bool AfterAfterFrameset(const Token& token, Tag tag);

  // ---- Foreign content -----------------------------------------------------------------------

  bool ProcessForeign(const Token& token, Tag tag);

  void PopToHtmlContent();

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

}  // namespace html::tree_construction
