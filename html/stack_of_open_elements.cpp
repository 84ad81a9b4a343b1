// The stack of open elements: pushing and popping, the element scopes, implied end tags.
#include "html/tree_construction.h"

namespace html::tree_construction {

// openCount_ holds, for each tag, how many HTML elements of that tag stand on stack_; SVG and
// MathML entries are left out, so an SVG title does not count as an HTML one. Push and
// InsertIntoStack add to it, Pop and RemoveFromStack take away. A change of stack_ that goes round
// these four would leave the counts wrong.
void TreeBuilder::Push(Node* node, Tag tag, Namespace ns) {
  stack_.push_back(OpenElement{NodeRef(node), tag, ns});
  if (ns == Namespace::Html) ++openCount_[static_cast<size_t>(tag)];
}

// A NOSCRIPT that leaves the stack before its end tag (a P that closes the paragraph around
// it, a tag its head does not allow): what follows its start tag up to that end tag is text to
// a browser that runs scripts, and stands outside it here.
void TreeBuilder::NoteNoscriptLeaving(const OpenElement& element) {
  if (element.ns == Namespace::Html && element.tag == Tag::Noscript && !closesNoscript_) noscriptContentLeft_ = true;
}

// The stack must not be empty.
void TreeBuilder::Pop() {
  OpenElement& top = stack_.back();
  NoteNoscriptLeaving(top);
  if (top.ns == Namespace::Html) {
    --openCount_[static_cast<size_t>(top.tag)];
    if (top.tag == Tag::Option && selectedContentSeen_) MaybeCloneOption(top.node.Get());
  }
  // Goes last, because `top` refers to this entry and the steps above still read it.
  stack_.pop_back();
}

// Entries above `index` move down by one, so indexes to them taken earlier no longer fit.
void TreeBuilder::RemoveFromStack(size_t index) {
  NoteNoscriptLeaving(stack_[index]);
  if (stack_[index].ns == Namespace::Html) --openCount_[static_cast<size_t>(stack_[index].tag)];
  stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The new entry goes below the one now at `index`; an index equal to the size puts it on top. It
// is recorded and counted as HTML, so only HTML elements may be passed.
void TreeBuilder::InsertIntoStack(size_t index, Node* node, Tag tag) {
  stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(index), OpenElement{NodeRef(node), tag, Namespace::Html});
  ++openCount_[static_cast<size_t>(tag)];
}

// Index in the stack, or -1.
long TreeBuilder::StackIndex(const Node* node) const {
  for (size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i].node.Get() == node) return static_cast<long>(i);
  }
  return -1;
}

// The match is popped too. Without a match the whole stack is emptied, so callers must know that
// the tag is open.
void TreeBuilder::PopUntil(Tag tag) {
  while (!stack_.empty()) {
    // Read before Pop, which destroys the entry.
    const bool found = stack_.back().Is(tag);
    Pop();
    if (found) return;
  }
}

void TreeBuilder::PopUntilAny(const TagSet& set) {
  while (!stack_.empty()) {
    const bool found = stack_.back().IsOneOf(set);
    Pop();
    if (found) return;
  }
}

void TreeBuilder::PopUntilNode(const Node* node) {
  while (!stack_.empty()) {
    const bool found = stack_.back().node.Get() == node;
    Pop();
    if (found) return;
  }
}

// In table scope only three HTML elements stop the search, and foreign elements never do. The
// other scopes share the default set, and list item and button scope add their own tags to it.
bool TreeBuilder::IsBoundary(const OpenElement& element, Scope scope) {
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

bool TreeBuilder::InScope(Tag tag, Scope scope) const {
  if (!AnyOpen(tag)) return false;
  for (size_t i = stack_.size(); i-- > 0;) {
    // The match is tested before the boundary, so an element that is itself a boundary can be
    // found: a TABLE in table scope, for example.
    if (stack_[i].Is(tag)) return true;
    if (IsBoundary(stack_[i], scope)) return false;
  }
  return false;
}

bool TreeBuilder::AnyInScope(const TagSet& set, Scope scope) const {
  for (size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i].IsOneOf(set)) return true;
    if (IsBoundary(stack_[i], scope)) return false;
  }
  return false;
}

bool TreeBuilder::NodeInScope(const Node* node) const {
  for (size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i].node.Get() == node) return true;
    if (IsBoundary(stack_[i], Scope::Default)) return false;
  }
  return false;
}

bool TreeBuilder::IsSpecial(const OpenElement& element) {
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

void TreeBuilder::GenerateImpliedEndTags(Tag except) {
  while (!stack_.empty() && stack_.back().IsOneOf(kImpliedEnd) && !stack_.back().Is(except)) Pop();
}

// The same for an end tag of a name the tree builder has no number for.
void TreeBuilder::GenerateImpliedEndTagsExceptName(std::string_view name) {
  while (!stack_.empty() && stack_.back().IsOneOf(kImpliedEnd) && stack_.back().node->tagName != name) Pop();
}

void TreeBuilder::GenerateImpliedEndTagsThoroughly() {
  while (!stack_.empty() && stack_.back().IsOneOf(kImpliedEndThorough)) Pop();
}

// A P must be open, or PopUntil empties the stack. Whatever the implied end tags leave above the P
// is popped with it.
void TreeBuilder::ClosePElement() {
  GenerateImpliedEndTags(Tag::P);
  PopUntil(Tag::P);
}

// With HTML, BODY, P, BUTTON open, the search stops at the BUTTON and the P outside it stays open.
void TreeBuilder::ClosePInButtonScope() {
  if (InScope(Tag::P, Scope::Button)) ClosePElement();
}

// Unlike PopUntilAny, this leaves the matching element on the stack.
void TreeBuilder::ClearStackBackTo(const TagSet& set) {
  while (!stack_.empty() && !stack_.back().IsOneOf(set)) Pop();
}

// With TABLE, TBODY, TR, TD open, this pops TD and TR and leaves TBODY on top.
void TreeBuilder::ClearBackToTableBodyContext() {
  ClearStackBackTo({Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html});
}

}  // namespace html::tree_construction
