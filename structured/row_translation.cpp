#include "structured/row_translation.h"

#include "structured/button_block.h"
#include "structured/element_level_texts.h"
#include "structured/formatted_call.h"
#include "structured/kept_segments.h"
#include "structured/kept_source.h"
#include "structured/sub_block.h"
#include "structured/write_back.h"

namespace {

// Whether a child row is translated by itself rather than as running text of its parent's block.
bool TranslatedByItself(const ElementTable& table, int32_t parent, int32_t child) {
  return table.elementTextInfo[child].parent == -1 || table.elementRows[parent].flags == LayoutFlag::Container ||
         IsBlockOrContainer(table.elementRows[child].flags);
}

// One sub-block: collect, translate, write back. False when the engine call failed.
bool TranslateSubBlock(StructuredJob& job, int32_t row, int32_t k) {
  SegmentTable& segmentTable = job.segmentTable;
  ClearSegmentTable(segmentTable);
  PumpMessages();
  bool engineFailed = false;
  SubBlockBounds bounds;
  CollectSubBlock(job, k, row, bounds);
  if (segmentTable.segmentCount > 0) {
    CollectInnerSegments(job, k, row, bounds);
    // Kept elements travel as kept runs; a sub-block that would not keep them is not sent.
    const KeptParts kept = segmentTable.segmentCount > 0 ? MarkKeptSegments(job, row, bounds) : KeptParts::None;
    if (segmentTable.segmentCount > 0 && kept != KeptParts::OnlyKept && kept != KeptParts::Unsafe) {
      if (TranslateWithRuns(job, segmentTable.segments[0].text)) {
        // An empty translation keeps the source text: an engine glitch must not erase a block.
        const bool written = !segmentTable.translatedText.IsNull() && KeptRunsHoldTheirText(segmentTable);
        if (written) WriteBackSubBlock(job, k);
        NoteSubBlockText(job, row,
                         written ? LanguageOfText(segmentTable.segments[0].text, segmentTable.translatedText)
                                 : AnswerLanguage::Source);
        segmentTable.translatedText.Reset();
      } else {
        NoteSubBlockText(job, row, AnswerLanguage::Source);
        engineFailed = true;
      }
    }
  }
  ClearSegmentTable(segmentTable);
  return !engineFailed;
}

// The rows inside a row that keeps its text: the translatable ones among them (translate="yes"
// inside translate="no") are translated by themselves; the others keep their text.
bool TranslateInsideKept(StructuredJob& job, int32_t row) {
  for (int32_t child : DirectChildRows(job.table, row)) {
    if (!(RowKeepsText(job, child) ? TranslateInsideKept(job, child) : TranslateRow(job, child))) return false;
    if (job.state.stopRequested) return false;
  }
  return true;
}

// Before a block is translated: the translatable rows inside its kept running text, which the
// block's translation carries along as they are.
bool TranslateInsideKeptRunningText(StructuredJob& job, int32_t row) {
  if (!job.state.extensions.KeepsElements()) return true;
  for (int32_t child : DirectChildRows(job.table, row)) {
    if (TranslatedByItself(job.table, row, child)) continue;
    if (!(RowKeepsText(job, child) ? TranslateInsideKept(job, child) : TranslateInsideKeptRunningText(job, child))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TranslateRow(StructuredJob& job, int32_t row) {
  ComponentState& state = job.state;
  if (state.stopRequested) return false;
  state.progressDone += 1;
  PumpMessages();
  if (RowKeepsText(job, row)) {
    ReportProgress(state);
    return TranslateInsideKept(job, row);
  }

  const ElementTable& table = job.table;
  // A button that holds elements is one block of its own, images and controls in it included
  // (their rows here are left to it).
  if (table.elementRows[row].kind == ElementKind::Button && HoldsElements(table.elementRows[row].element.Get())) {
    ReportProgress(state);
    return TranslateButtonBlock(job, row);
  }
  const int32_t childCount = table.elementRows[row].childCount;
  if (childCount > 0) {
    for (int32_t child : DirectChildRows(table, row)) {
      if (TranslatedByItself(table, row, child) && !TranslateRow(job, child)) return false;
      if (state.stopRequested) return false;
    }
  }
  ReportProgress(state);

  const ElementEntry& entry = table.elementRows[row];
  if (entry.flags == LayoutFlag::Container && childCount > 0) return true;
  if (childCount <= 0) return TranslateLeafRow(job, row);
  if (entry.contentText != ContentText::Tested) return true;

  if (!TranslateInsideKeptRunningText(job, row)) return false;
  const int32_t subBlocks = CountSubBlocks(job, row);
  KeepSubBlockSeparators(job, row);
  for (int32_t k = 0; k < subBlocks; ++k) {
    if (!TranslateSubBlock(job, row, k)) {
      ForgetSubBlockSeparators(job);
      return false;
    }
  }
  ForgetSubBlockSeparators(job);
  return true;
}

void ScrollToTop(ComponentState& state) {
  auto scroll = [](IHTMLDocument2* document) {
    if (!document) return;
    ComPtr<IHTMLWindow2> window;
    if (SUCCEEDED(document->get_parentWindow(window.Out())) && window) window->scrollTo(0, 0);
  };
  if (state.inAll) scroll(state.inDocument.Get());
  scroll(state.outDocument.Get());
}
