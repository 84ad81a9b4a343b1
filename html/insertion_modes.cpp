// The insertion modes' dispatch, characters in every mode, and the modes outside the body and
// the table: before and in the head, text, template, after the body, frameset.
#include "html/tree_construction.h"

#include "html/doctype_quirks.h"

namespace html::tree_construction {

// Characters by the rules of the body: NUL dropped, formatting reconstructed.
void TreeBuilder::BodyCharacters(std::u16string_view text) {
  // Backs the view when a NUL has to go, so it must outlive every use of `text` below. Input
  // without NUL is used directly, with no copy.
  std::u16string filtered;
  if (text.find(u'\0') != std::u16string_view::npos) {
    for (char16_t c : text) {
      if (c != u'\0') filtered.push_back(c);
    }
    text = filtered;
  }
  // Text that held only NULs ends here, before formatting elements are reopened for nothing.
  if (text.empty()) return;
  ReconstructFormatting();
  InsertCharacters(text);
  // Once real text is in the body, a later frameset start tag may no longer replace it. Whitespace
  // leaves that option open.
  if (!AllWhitespace(text)) framesetOk_ = false;
}

// Keeps the whitespace of a mixed run and drops the rest: "a b c" inserts two spaces. With
// `bodyRules` the result goes through BodyCharacters, which may reopen formatting elements;
// otherwise it goes straight into the current node.
void TreeBuilder::WhitespaceOnly(std::u16string_view text, bool bodyRules) {
  std::u16string whitespace;
  for (char16_t c : text) {
    if (IsAsciiWhitespace(c)) whitespace.push_back(c);
  }
  if (bodyRules)
    BodyCharacters(whitespace);
  else
    InsertCharacters(whitespace);
}

// Foreign content keeps a NUL as U+FFFD where the body rules drop it, so the length on the page is
// unchanged. `replaced` stays empty when there is no NUL, and the original view is inserted. The
// whole run is used up.
size_t TreeBuilder::ForeignCharacters(std::u16string_view text) {
  std::u16string replaced;
  if (text.find(u'\0') != std::u16string_view::npos) {
    replaced.assign(text);
    for (char16_t& c : replaced) {
      if (c == u'\0') c = u'\xFFFD';
    }
  }
  // Tests the original text, not the replaced one: a NUL alone must not clear framesetOk_, though
  // its U+FFFD is not whitespace.
  for (char16_t c : text) {
    if (c != u'\0' && !IsAsciiWhitespace(c)) {
      framesetOk_ = false;
      break;
    }
  }
  InsertCharacters(replaced.empty() ? text : std::u16string_view(replaced));
  return text.size();
}

// The current nodes in which text may not stand directly. CharactersInMode collects text under
// them instead of inserting it at once.
bool TreeBuilder::CurrentIsTableLike() const {
  return Current().IsOneOf({Tag::Table, Tag::Tbody, Tag::Template, Tag::Tfoot, Tag::Thead, Tag::Tr});
}

// Characters in `mode`: returns how many it used; 0 only after it changed the mode.
size_t TreeBuilder::CharactersInMode(Mode mode, std::u16string_view text) {
  // Most modes split a run at its first non-whitespace character. For "  ab" before the head, the
  // first call uses 2 characters. Then "ab" creates the head, closes it and opens the body in
  // three calls that return 0, and the body takes both characters.
  const size_t whitespace = LeadingWhitespace(text);
  switch (mode) {
    case Mode::Initial:
      if (whitespace) return whitespace;
      // The document and the builder each hold the quirks mode, so both are set together. Text
      // before a doctype means the doctype is missing.
      if (!fragment_ && !document_->iframeSrcdoc) document_->quirksMode = quirks_ = QuirksMode::Quirks;
      mode_ = Mode::BeforeHtml;
      return 0;
    case Mode::BeforeHtml:
      if (whitespace) return whitespace;
      // InsertRootElement itself moves mode_ on to BeforeHead, which is why returning 0 makes
      // progress here.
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
      // Text cannot stand in the head, so the head is closed as if its end tag had come.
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
      // Table text has to be seen whole before its place is known, so it is gathered in
      // pendingTableText_. The mode in force is saved in originalMode_, and ProcessInMode restores
      // it at the next token.
      if (CurrentIsTableLike()) {
        pendingTableText_.clear();
        originalMode_ = mode_;
        mode_ = Mode::InTableText;
        return 0;
      }
      // Foster parenting places the text outside the table. The flag covers this one call only;
      // left set, it would misplace later insertions too.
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
      // Without an open colgroup there is nothing to close, so one character is dropped and the
      // mode stays. Using only one lets whitespace further on still be kept: "a b" drops "a",
      // keeps the space, drops "b".
      if (!CurrentIs(Tag::Colgroup)) return 1;
      Pop();
      mode_ = Mode::InTable;
      return 0;
    case Mode::AfterBody:
    case Mode::AfterAfterBody:
      // Whitespace after the body is still added by the body rules, without leaving the mode.
      // Other text reopens the body mode.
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

// Creates the html element from `token`, or with no attributes when the element is implied and
// `token` is null. It becomes the first entry of the stack of open elements, on which AfterBody
// relies.
void TreeBuilder::InsertRootElement(const Token* token) {
  static const std::vector<TokenAttribute> none;
  Node* root = CreateElementFor("html", Namespace::Html, token ? token->attributes : none);
  document_->AppendChild(document_, root);
  Push(root, Tag::Html, Namespace::Html);
  mode_ = Mode::BeforeHead;
}

// Decides for the whole gathered run at once: a single non-whitespace character sends all of it,
// spaces included, through foster parenting. Whitespace alone stays in the table. The buffer is
// cleared last because the insertion reads from it.
void TreeBuilder::FlushTableText() {
  if (!AllWhitespace(pendingTableText_)) {
    fosterParenting_ = true;
    BodyCharacters(pendingTableText_);
    fosterParenting_ = false;
  } else {
    InsertCharacters(pendingTableText_);
  }
  pendingTableText_.clear();
}

// Handles `token` in `mode`; true when it is to be reprocessed (in the mode now current).
bool TreeBuilder::ProcessInMode(Mode mode, const Token& token, Tag tag) {
  // `mode` selects the rules and may differ from mode_, which the handlers change. A handler that
  // returns true must have made progress, by changing the mode or the stack, or the same token
  // would come round again.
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
      // Whatever this token is, it ends the run of table text. The run is placed first, then the
      // token is reprocessed under the mode that was saved when the run began.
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

bool TreeBuilder::Initial(const Token& token) {
  if (token.kind == TokenKind::Comment) {
    InsertComment(token, document_);
    return false;
  }
  if (token.kind == TokenKind::Doctype) {
    // A missing name becomes an empty one. Identifiers are stored as attributes only when
    // non-empty, so a missing and an empty identifier look the same in the tree.
    Node* doctype = document_->CreateDoctype(token.hasName ? token.name : std::string());
    if (token.hasPublicId && !token.publicId.empty())
      doctype->attributes.push_back(Attribute{"public", token.publicId});
    if (token.hasSystemId && !token.systemId.empty())
      doctype->attributes.push_back(Attribute{"system", token.systemId});
    document_->AppendChild(document_, doctype);
    // An iframe's srcdoc document keeps the mode it has, whatever its doctype says.
    if (!document_->iframeSrcdoc) document_->quirksMode = quirks_ = QuirksModeOfDoctype(token);
    mode_ = Mode::BeforeHtml;
    return false;
  }
  // Any other token means that there is no doctype: the page gets quirks mode and the token is
  // handled again before html.
  if (!document_->iframeSrcdoc) document_->quirksMode = quirks_ = QuirksMode::Quirks;
  mode_ = Mode::BeforeHtml;
  return true;
}

bool TreeBuilder::BeforeHtml(const Token& token, Tag tag) {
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
      // These four end tags count as content and bring about the implied html element. Other end
      // tags are dropped.
      if (tag != Tag::Head && tag != Tag::Body && tag != Tag::Html && tag != Tag::Br) return false;
      break;
    default:
      break;
  }
  InsertRootElement(nullptr);
  return true;
}

bool TreeBuilder::BeforeHead(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Doctype:
      return false;
    case TokenKind::Comment:
      InsertComment(token);
      return false;
    case TokenKind::StartTag:
      if (tag == Tag::Html) return InBody(token, tag);
      if (tag == Tag::Head) {
        // head_ keeps the element after it leaves the stack, so that AfterHead can still put late
        // head content into it.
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

// Also serves other modes, which hand over tokens that belong to the head. They must pass only
// tokens handled inside the switch: one that reached the end would pop whatever node is current
// and set AfterHead.
bool TreeBuilder::InHead(const Token& token, Tag tag) {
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
          // These elements have no content, so they leave the stack as soon as they are inserted.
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
          // With scripting on, the content of noscript is read as raw text. With it off, the
          // content is parsed as markup in a mode of its own.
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
          // The marker shuts off the formatting elements opened outside the template, so they are
          // not reopened inside it. The end tag clears the list back to this marker and removes
          // the entry pushed on templateModes_ here.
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
          // The order matters: the template's elements, formatting entries and mode entry all go
          // before ResetInsertionMode, which picks the mode from what is still open.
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
  // Anything else closes the head by implication, and the token is handled again after it.
  Pop();
  mode_ = Mode::AfterHead;
  return true;
}

bool TreeBuilder::InHeadNoscript(const Token& token, Tag tag) {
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
      // A br end tag closes the noscript and is handled again in the head. Other end tags are
      // ignored.
      if (tag != Tag::Br) return false;
      break;
    default:
      break;
  }
  Pop();
  mode_ = Mode::InHead;
  return true;
}

bool TreeBuilder::AfterHead(const Token& token, Tag tag) {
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
        // An explicit body tag rules out a later frameset. The implied body at the end of this
        // method leaves framesetOk_ alone, so a frameset may still take its place.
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
        // Head content that comes after the head still goes into it: the head is put back on the
        // stack while InHead works. It is then removed by position, not popped, because InHead may
        // have left a new element above it. With html, head, script on the stack, head goes and
        // html, script remain.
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

// The end tag need not be checked against the open element, because in raw text the tokenizer
// reports only the matching one. At the end of the input the element is closed and the token goes
// on to the mode saved in originalMode_.
bool TreeBuilder::InText(const Token& token, Tag) {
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

// Replaces the innermost template's entry and mode_ together. They must agree, since a later reset
// of the insertion mode reads the entry.
void TreeBuilder::SwitchTemplateMode(Mode mode) {
  if (!templateModes_.empty()) templateModes_.pop_back();
  templateModes_.push_back(mode);
  mode_ = mode;
}

bool TreeBuilder::InTemplate(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Comment:
    case TokenKind::Doctype:
      return InBody(token, tag);
    case TokenKind::StartTag:
      if (kHeadStartTags.Has(tag)) return InHead(token, tag);
      // The first tag that is not head content shows what the template holds. A td switches to
      // InRow and is then handled there as if a row were open, so table parts need no table around
      // them.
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
      // With no template open, parsing can end. Otherwise the innermost template is closed and the
      // end of the input is handled again for whatever encloses it.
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

bool TreeBuilder::AfterBody(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Comment:
      // The body is still on the stack here, so the comment is placed explicitly in the root
      // element, after the body.
      InsertComment(token, stack_[0].node.Get());
      return false;
    case TokenKind::Doctype:
      return false;
    case TokenKind::StartTag:
      if (tag == Tag::Html) return InBody(token, tag);
      break;
    case TokenKind::EndTag:
      if (tag == Tag::Html) {
        // A fragment has no html end of its own to pass, so it stays in this mode.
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

bool TreeBuilder::InFrameset(const Token& token, Tag tag) {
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
        // Only the root is left, so there is no frameset to close.
        if (stack_.size() == 1) return false;
        Pop();
        // An inner frameset returns to the outer one. With html, frameset, frameset open, the
        // first end tag keeps the mode, and the second leaves html current and moves to
        // AfterFrameset.
        if (!fragment_ && !CurrentIs(Tag::Frameset)) mode_ = Mode::AfterFrameset;
      }
      return false;
    default:
      return false;
  }
}

bool TreeBuilder::AfterFrameset(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Comment:
      InsertComment(token);
      return false;
    case TokenKind::StartTag:
      if (tag == Tag::Html) return InBody(token, tag);
      // A noframes element may still follow the frames. InHead reads it as raw text.
      if (tag == Tag::Noframes) return InHead(token, tag);
      return false;
    case TokenKind::EndTag:
      if (tag == Tag::Html) mode_ = Mode::AfterAfterFrameset;
      return false;
    default:
      return false;
  }
}

bool TreeBuilder::AfterAfterBody(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Comment:
      // The root element is finished, so the comment becomes a child of the document.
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
  // Other content after the end goes back to the body and is handled there, so late markup is not
  // lost.
  mode_ = Mode::InBody;
  return true;
}

bool TreeBuilder::AfterAfterFrameset(const Token& token, Tag tag) {
  switch (token.kind) {
    case TokenKind::Comment:
      InsertComment(token, document_);
      return false;
    case TokenKind::Doctype:
      return InBody(token, tag);
    case TokenKind::StartTag:
      if (tag == Tag::Html) return InBody(token, tag);
      if (tag == Tag::Noframes) return InHead(token, tag);
      // Unlike after a body, nothing here returns to an earlier mode: other tags are dropped.
      return false;
    default:
      return false;
  }
}

}  // namespace html::tree_construction
