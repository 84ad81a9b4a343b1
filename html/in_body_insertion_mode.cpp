// The "in body" insertion mode: its start tags and end tags.
#include "html/tree_construction.h"

namespace html::tree_construction {

// Builds the tree for tokens in body content, with InBodyStart and InBodyEnd doing the work for
// tags. They share the stack of open elements, the list of formatting elements, the form pointer
// and framesetOk_, which tells whether a FRAMESET may still replace the body. Returning true asks
// for the same token to be processed again in the mode now set. The table modes hand tokens to
// these methods too, so nothing here may assume that mode_ is the body mode.
bool TreeBuilder::InBody(const Token& token, Tag tag) {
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
bool TreeBuilder::InBodyStart(const Token& token, Tag tag) {
  // A case that returns has dealt with its tag. One that breaks, such as NOSCRIPT without
  // scripting, goes on to the general insertion after the switch.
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
      // BODY, when open, is the second entry, right above HTML. The size test has to come first
      // because it guards the index.
      if (stack_.size() < 2 || !stack_[1].Is(Tag::Body) || AnyOpen(Tag::Template)) return false;
      framesetOk_ = false;
      AddMissingAttributes(stack_[1].node.Get(), token);
      return false;
    case Tag::Frameset:
      if (stack_.size() < 2 || !stack_[1].Is(Tag::Body) || !framesetOk_) return false;
      // The body leaves the document while stack_[1] still leads to it; after that everything
      // above HTML is popped, so the FRAMESET becomes a child of HTML.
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
      // Only the current element is looked at: in <h1>a<h2> the H1 is closed and the H2 becomes
      // its sibling, but in <h1><b><h2> the H1 stays open.
      if (Current().IsOneOf(kHeadings)) Pop();
      InsertHtml(token, tag);
      return false;
    case Tag::Pre:
    case Tag::Listing:
      ClosePInButtonScope();
      InsertHtml(token, tag);
      // HTML does not count a newline right after this tag as content.
      skipNewline_ = true;
      framesetOk_ = false;
      return false;
    case Tag::Form:
      // form_ stands for the form open outside templates, and a second FORM is dropped while it is
      // set. Inside a template forms may be inserted regardless, and they leave form_ alone.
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
      // Looks for an open item to close, so <li>a<li>b gives siblings. A special element such as
      // UL ends the search, which keeps the items of an inner list from closing the outer item;
      // ADDRESS, DIV and P do not, so <li><div><li> still closes the first LI.
      for (size_t i = stack_.size(); i-- > 0;) {
        const OpenElement& node = stack_[i];
        const bool matches = tag == Tag::Li ? node.Is(Tag::Li) : (node.Is(Tag::Dd) || node.Is(Tag::Dt));
        if (matches) {
          // Copied first, since `node` refers into the stack that the next two calls shorten.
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
      // The tokenizer never leaves this state: the rest of the input is text, with no end tag.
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
      // Links do not nest, so an A opened since the last marker (an entry without a node) is
      // closed first. AdoptionAgency may already have taken it off the list or the stack, which is
      // why both are searched afresh afterwards and a negative index is skipped.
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
        // True from AdoptionAgency means that the ordinary end tag rule must finish the job.
        // AnyOtherEndTag reads nothing but the token's name, so a start tag serves as well.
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
      // The marker keeps formatting opened inside this element from being reopened after it; the
      // end tag in InBodyEnd clears the list back to it.
      InsertMarker();
      framesetOk_ = false;
      return false;
    case Tag::Table:
      // In quirks mode a TABLE stays inside an open P instead of closing it.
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
      // These elements have no content, so they leave the stack at once and what follows becomes a
      // sibling.
      Pop();
      framesetOk_ = false;
      return false;
    case Tag::Input: {
      if (fragment_ && context_.Is(Tag::Select)) return false;
      // An INPUT closes an open SELECT and lands after it, not inside.
      if (InScope(Tag::Select)) PopUntil(Tag::Select);
      ReconstructFormatting();
      InsertHtml(token, tag);
      Pop();
      const TokenAttribute* type = FindTokenAttribute(token, "type");
      // A hidden input shows nothing, so it does not stop a later FRAMESET from replacing the
      // body.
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
      // Has to be saved before mode_ becomes Text, or the mode to return to after the end tag
      // would be lost.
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
      // A second <select> acts as the end tag of the open one and inserts nothing.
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
      // RTC is left open so that RP and RT can sit inside it, whereas RB and RTC above close it.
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
    // These tags mean something only in other modes. Here they vanish but their content stays:
    // <div><td>x leaves the text x in the DIV.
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

bool TreeBuilder::InBodyEnd(const Token& token, Tag tag) {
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
      // Unlike </body>, this token goes on to the after-body mode, which has its own handling of
      // </html>.
      return true;
    case Tag::Form:
      if (!AnyOpen(Tag::Template)) {
        NodeRef node = form_;
        // The pointer is cleared even when the form turns out not to be in scope, so that a later
        // <form> is accepted again.
        form_ = NodeRef();
        if (!node || !NodeInScope(node.Get())) return false;
        GenerateImpliedEndTags();
        const long index = StackIndex(node.Get());
        // Takes out just the FORM, wherever it stands: after <form><div></form> the DIV is still
        // open. Inside a template, below, everything above the FORM is popped with it.
        if (index >= 0) RemoveFromStack(static_cast<size_t>(index));
        return false;
      }
      if (!InScope(Tag::Form)) return false;
      GenerateImpliedEndTags();
      PopUntil(Tag::Form);
      return false;
    case Tag::P:
      // A stray </p> yields an empty P, as ClosePElement then has one to close.
      if (!InScope(Tag::P, Scope::Button)) InsertHtml(Tag::P);
      ClosePElement();
      return false;
    case Tag::Li:
      // List item scope ends at a list element, so a stray </li> in an inner UL cannot close the
      // LI around that list.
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
      // Any heading end tag closes whichever heading is open: <h1>a</h3> ends the H1.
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
    // </br> is treated as <br>, without the attributes it may carry.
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
    // False means that the adoption agency has handled the tag completely.
    if (!AdoptionAgency(token)) return false;
  }
  AnyOtherEndTag(token);
  return false;
}

// Closes the nearest HTML element with the token's name, along with all that is open above it. A
// special element met first makes the tag void: in <span><div></span> the DIV stops the search and
// both stay open.
void TreeBuilder::AnyOtherEndTag(const Token& token) {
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

}  // namespace html::tree_construction
