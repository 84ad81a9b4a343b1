#include "structured/row_translation.h"
#include "jobs/message_pump.h"
#include "jobs/progress.h"

#include <vector>

#include "structured/button_block.h"
#include "structured/element_level_texts.h"
#include "structured/formatted_call.h"
#include "structured/kept_segments.h"
#include "structured/kept_source.h"
#include "structured/kept_text_runs.h"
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
    CollectInnerSegments(job, row, bounds);
    // Kept elements travel as kept runs; a sub-block that would not keep them is not sent.
    const KeptParts kept = segmentTable.segmentCount > 0 ? MarkKeptSegments(job, row, bounds) : KeptParts::None;
    if (segmentTable.segmentCount > 0 && kept != KeptParts::OnlyKept && kept != KeptParts::Unsafe) {
      const KeptTextCall call = TranslateWithKeptText(job);
      if (call != KeptTextCall::Failed) {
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

// The three walks of phase 3 over a row's subtree: a row translated by itself (its children
// first, then its own text), the rows inside a row that keeps its text (the translatable ones
// among them, translate="yes" inside translate="no", are translated by themselves; the others
// keep their text), and the rows inside a block's kept running text, translated before the
// block, which carries them along as they are. They nest in one another as deep as the page;
// the walk keeps them on a stack of its own.
enum class Walk : uint8_t { Row, InsideKept, KeptRunningText };
enum class RowStage : uint8_t { Children, RunningText };

struct OpenWalk {
  Walk walk = Walk::Row;
  RowStage stage = RowStage::Children;
  int32_t row = -1;
  std::vector<int32_t> children;
  size_t next = 0;
};

enum class Started : uint8_t { Pushed, Done, Failed };

Started Finished(bool ok) { return ok ? Started::Done : Started::Failed; }

Started StartInsideKept(StructuredJob& job, int32_t row, std::vector<OpenWalk>& stack) {
  stack.push_back({Walk::InsideKept, RowStage::Children, row, DirectChildRows(job.table, row), 0});
  return Started::Pushed;
}

Started StartKeptRunningText(StructuredJob& job, int32_t row, std::vector<OpenWalk>& stack) {
  if (!job.state.extensions.KeepsElements()) return Started::Done;
  stack.push_back({Walk::KeptRunningText, RowStage::Children, row, DirectChildRows(job.table, row), 0});
  return Started::Pushed;
}

Started StartRow(StructuredJob& job, int32_t row, std::vector<OpenWalk>& stack) {
  ComponentState& state = job.state;
  if (state.stopRequested) return Started::Failed;
  state.progressDone += 1;
  PumpMessages();
  if (RowKeepsText(job, row)) {
    ReportProgress(state);
    return StartInsideKept(job, row, stack);
  }
  const ElementTable& table = job.table;
  // A button that holds elements is one block of its own, images and controls in it included
  // (their rows here are left to it).
  if (table.elementRows[row].kind == ElementKind::Button && HoldsElements(table.elementRows[row].element.Get())) {
    ReportProgress(state);
    return Finished(TranslateButtonBlock(job, row));
  }
  OpenWalk open{Walk::Row, RowStage::Children, row, {}, 0};
  if (table.elementRows[row].childCount > 0) open.children = DirectChildRows(table, row);
  stack.push_back(std::move(open));
  return Started::Pushed;
}

// The block's own text, sub-block by sub-block.
bool TranslateSubBlocks(StructuredJob& job, int32_t row) {
  const int32_t subBlocks = CountSubBlocks(job, row);
  KeepSubBlockSeparators(job, row);
  for (int32_t k = 0; k < subBlocks; ++k) {
    // A block of many sub-blocks is where a stop would otherwise wait longest.
    if (!TranslateSubBlock(job, row, k) || job.state.stopRequested) {
      ForgetSubBlockSeparators(job);
      return false;
    }
  }
  ForgetSubBlockSeparators(job);
  return true;
}

// A row whose children are done: its own text, or the walk of its kept running text first.
Started FinishRowChildren(StructuredJob& job, int32_t row, std::vector<OpenWalk>& stack) {
  ReportProgress(job.state);
  const ElementEntry& entry = job.table.elementRows[row];
  const int32_t childCount = entry.childCount;
  if (entry.flags == LayoutFlag::Container && childCount > 0) return Started::Done;
  if (childCount <= 0) return Finished(TranslateLeafRow(job, row));
  if (entry.contentText != ContentText::Tested) return Started::Done;
  stack.back().stage = RowStage::RunningText;
  const Started runningText = StartKeptRunningText(job, row, stack);
  if (runningText != Started::Done) return runningText;
  return Finished(TranslateSubBlocks(job, row));
}

// Starts what the open walk does with its next child; Done when it has nothing to do with it.
Started StartChild(StructuredJob& job, std::vector<OpenWalk>& stack) {
  OpenWalk& top = stack.back();
  const int32_t parent = top.row;
  const int32_t child = top.children[top.next++];
  switch (top.walk) {
    case Walk::Row:
      if (!TranslatedByItself(job.table, parent, child)) return Started::Done;
      return StartRow(job, child, stack);
    case Walk::InsideKept:
      return RowKeepsText(job, child) ? StartInsideKept(job, child, stack) : StartRow(job, child, stack);
    case Walk::KeptRunningText:
      if (TranslatedByItself(job.table, parent, child)) return Started::Done;
      return RowKeepsText(job, child) ? StartInsideKept(job, child, stack) : StartKeptRunningText(job, child, stack);
  }
  return Started::Done;
}

// The open walk's next step: its next child, or its own end (a row's own text).
Started Advance(StructuredJob& job, std::vector<OpenWalk>& stack) {
  OpenWalk& top = stack.back();
  if (top.next < top.children.size()) return StartChild(job, stack);
  if (top.walk != Walk::Row) {
    stack.pop_back();
    return Started::Done;
  }
  const Started finished = FinishRowChildren(job, top.row, stack);
  if (finished != Started::Pushed) stack.pop_back();
  return finished;
}

}  // namespace

bool TranslateRow(StructuredJob& job, int32_t row) {
  std::vector<OpenWalk> stack;
  Started started = StartRow(job, row, stack);
  for (;;) {
    switch (started) {
      case Started::Failed:
        return false;
      case Started::Pushed:
        started = Advance(job, stack);
        break;
      case Started::Done: {
        // What the open walk started last is done.
        if (stack.empty()) return true;
        OpenWalk& top = stack.back();
        if (top.walk == Walk::Row && top.stage == RowStage::RunningText) {
          const bool translated = TranslateSubBlocks(job, top.row);
          stack.pop_back();
          started = Finished(translated);
          break;
        }
        if (top.walk != Walk::KeptRunningText && job.state.stopRequested) return false;
        started = Advance(job, stack);
        break;
      }
    }
  }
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
