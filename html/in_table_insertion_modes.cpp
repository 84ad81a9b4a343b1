// The table insertion modes: in table, in caption, in column group, in table body, in row, in cell.
#include "html/tree_construction.h"

namespace html::tree_construction {

// Builds tables with one method per level, from the table down to the cell, while mode_ records
// the current level. A tag that does not fit its level either closes that level or supplies a
// missing element, and true is returned so that the mode now set sees the same token. What the row
// and section levels do not know goes to InTable; captions and cells pass theirs to InBody.
// Captions and cells also put a marker on the formatting list, which has to be cleared when they
// close.
bool TreeBuilder::InTable(const Token& token, Tag tag) {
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
          // COL needs a COLGROUP around it, so one is made here and the token comes back through
          // InColumnGroup, which inserts the COL itself.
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
          // Missing levels are added one per pass: for <table><td> the TBODY is made here,
          // InTableBody makes the TR, and InRow finally inserts the TD.
          InsertHtml(Tag::Tbody);
          mode_ = Mode::InTableBody;
          return true;
        case Tag::Table:
          if (!InScope(Tag::Table, Scope::Table)) return false;
          // A TABLE directly inside a table ends the open one; the token is then taken again in
          // the mode that fits the remaining stack.
          PopUntil(Tag::Table);
          ResetInsertionMode();
          return true;
        case Tag::Style:
        case Tag::Script:
        case Tag::Template:
          return InHead(token, tag);
        case Tag::Input: {
          const TokenAttribute* type = FindTokenAttribute(token, "type");
          // Only a hidden input may stand directly in the table. Any other breaks out to the
          // foster parenting below.
          if (!type || !EqualsIgnoringAsciiCase(type->value, "hidden")) break;
          InsertHtml(token, tag);
          Pop();
          return false;
        }
        case Tag::Form:
          if (AnyOpen(Tag::Template) || form_) return false;
          form_ = NodeRef(InsertHtml(token, tag));
          // The form is popped at once, so the rows do not nest in it, yet form_ keeps pointing to
          // it until </form> clears it.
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
  // Content that does not belong in a table is placed before it: the B of <table><b> ends up ahead
  // of the TABLE. The flag may cover this one call only, so the result is kept until the flag is
  // off again; left on, it would affect later insertions too.
  fosterParenting_ = true;
  const bool reprocess = InBody(token, tag);
  fosterParenting_ = false;
  return reprocess;
}

bool TreeBuilder::InCaption(const Token& token, Tag tag) {
  const bool start = Start(token);
  const bool end = End(token);
  if (end && tag == Tag::Caption) {
    // Fails when no CAPTION is open in this table, as when a fragment is parsed with CAPTION as
    // its context; the tag is then dropped.
    if (!InScope(Tag::Caption, Scope::Table)) return false;
    GenerateImpliedEndTags();
    PopUntil(Tag::Caption);
    ClearFormattingToMarker();
    mode_ = Mode::InTable;
    return false;
  }
  // These tags end the caption without a </caption>. The token is returned to InTable, where
  // </table>, for instance, goes on to close the table.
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
  // Direct call without foster parenting, so body content stays inside the caption.
  return InBody(token, tag);
}

bool TreeBuilder::InColumnGroup(const Token& token, Tag tag) {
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
  // Anything else closes the COLGROUP and is handled by InTable. If the current element is another
  // one there is nothing to close, and the token is dropped.
  if (!CurrentIs(Tag::Colgroup)) return false;
  Pop();
  mode_ = Mode::InTable;
  return true;
}

bool TreeBuilder::InTableBody(const Token& token, Tag tag) {
  const bool start = Start(token);
  const bool end = End(token);
  if (start && tag == Tag::Tr) {
    ClearBackToTableBodyContext();
    InsertHtml(token, tag);
    mode_ = Mode::InRow;
    return false;
  }
  if (start && (tag == Tag::Th || tag == Tag::Td)) {
    // Whatever is still open above the section is popped first, so that the implied TR becomes a
    // child of the section.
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
    // One of the three sections has to be open, because the Pop below relies on the section being
    // the current element after the clearing.
    if (!InScope(Tag::Tbody, Scope::Table) && !InScope(Tag::Thead, Scope::Table) &&
        !InScope(Tag::Tfoot, Scope::Table)) {
      return false;
    }
    ClearBackToTableBodyContext();
    Pop();
    mode_ = Mode::InTable;
    return true;
  }
  if (end && (tag == Tag::Body || tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Html ||
              tag == Tag::Td || tag == Tag::Th || tag == Tag::Tr)) {
    return false;
  }
  return InTable(token, tag);
}

bool TreeBuilder::InRow(const Token& token, Tag tag) {
  const bool start = Start(token);
  const bool end = End(token);
  if (start && (tag == Tag::Th || tag == Tag::Td)) {
    ClearBackToTableRowContext();
    InsertHtml(token, tag);
    mode_ = Mode::InCell;
    // Keeps the cell's formatting to itself: in <td><b>x<td>y closing the first cell clears the
    // list back to here, so y is not bold.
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
  // Each level closes only itself: </table> ends the row here, then the section in InTableBody,
  // and the table last in InTable.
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
    // The named section has to be the open one. A </tfoot> in a row of a TBODY is dropped and does
    // not end the row.
    if (!InScope(tag, Scope::Table)) return false;
    if (!InScope(Tag::Tr, Scope::Table)) return false;
    ClearBackToTableRowContext();
    Pop();
    mode_ = Mode::InTableBody;
    return true;
  }
  if (end && (tag == Tag::Body || tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Html ||
              tag == Tag::Td || tag == Tag::Th)) {
    return false;
  }
  return InTable(token, tag);
}

// Closes the nearest TD or TH, for tokens that do not say which of them is open. The mode becomes
// InRow, so a caller that returns true has its token handled there.
void TreeBuilder::CloseCell() {
  GenerateImpliedEndTags();
  PopUntilAny({Tag::Td, Tag::Th});
  ClearFormattingToMarker();
  mode_ = Mode::InRow;
}

bool TreeBuilder::InCell(const Token& token, Tag tag) {
  const bool start = Start(token);
  const bool end = End(token);
  if (end && (tag == Tag::Td || tag == Tag::Th)) {
    // The name must match the open cell: </th> inside a TD is ignored.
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
  if (end && (tag == Tag::Body || tag == Tag::Caption || tag == Tag::Col || tag == Tag::Colgroup || tag == Tag::Html)) {
    return false;
  }
  if (end && (tag == Tag::Table || tag == Tag::Tbody || tag == Tag::Tfoot || tag == Tag::Thead || tag == Tag::Tr)) {
    // The element named must be open in this table, or the cell would be closed for nothing:
    // </thead> in a cell of a TBODY is dropped.
    if (!InScope(tag, Scope::Table)) return false;
    CloseCell();
    return true;
  }
  return InBody(token, tag);
}

}  // namespace html::tree_construction
