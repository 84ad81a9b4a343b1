#include "structured/structured_phases.h"
#include "jobs/message_pump.h"
#include "jobs/progress.h"

#include "structured/block_grouping.h"
#include "structured/element_collection.h"
#include "structured/kept_source.h"
#include "structured/row_translation.h"

namespace {

// True when `element` lies inside the body row's element; a failed call counts as inside.
bool InsideBody(const ElementTable& table, IHTMLElement* element) {
  IHTMLElement* body = table.elementRows[size_t(table.bodyRow)].element.Get();
  VARIANT_BOOL inside = VARIANT_FALSE;
  if (!body || FAILED(body->contains(element, &inside))) return true;
  return inside != VARIANT_FALSE;
}

// Phase 2: regroups the table into blocks; only the phase's opening event is sent.
void GroupRowsIntoBlocks(StructuredJob& job) {
  ComponentState& state = job.state;
  state.progressDone = 0;
  state.phase = JobPhase::Grouping;
  ReportProgress(state);
  GroupBlocks(job);
  PumpMessages();
}

// Phase 3: every row's title, and the subtree of every top-level row, until a row ends the
// phase. The closing event is sent however the loop ended.
void TranslateRows(StructuredJob& job) {
  ComponentState& state = job.state;
  state.phase = JobPhase::RowTranslation;
  state.progressTotal = job.table.elementCount;
  IndexRows(job.table);
  for (int32_t row = 0; row < job.table.elementCount; ++row) {
    TranslateRowTitle(job, row);
    if (job.table.elementRows[size_t(row)].parentRow == -1 && !TranslateRow(job, row)) break;
    PumpMessages();
    if (state.stopRequested) break;
  }
  job.table.index = RowIndex();
  if (!state.stopRequested) MarkRowsThatKeptTheirSource(job);
  state.progressDone = state.progressTotal;
  ReportProgress(state);
}

}  // namespace

bool BuildElementTable(StructuredJob& job, IHTMLElementCollection* all) {
  ComponentState& state = job.state;
  state.progressDone = 0;
  state.phase = JobPhase::ElementTable;

  LONG total = 0;
  if (!all || FAILED(all->get_length(&total)) || total < 0) return false;
  state.progressTotal = total;
  const int32_t count = total;

  int32_t i = 0;
  while (i < count) {
    ComPtr<IDispatch> entry;
    Variant index = Variant::UInt(UINT(i));
    Variant empty;
    if (FAILED(all->item(*index.Get(), *empty.Get(), entry.Out())) || !entry) {
      ++i;
      continue;
    }
    ComPtr<IHTMLElement> element;
    if (!entry.As(element)) {
      ++i;
      continue;
    }
    // Whatever lies inside the body is left to the body's own walk.
    if (job.table.bodyRow != -1 && InsideBody(job.table, element.Get())) {
      ++i;
      continue;
    }
    const int32_t visitedBefore = state.progressDone;
    if (CollectElement(job, -1, std::move(element)) == WalkResult::OutOfMemory) return false;
    if (state.stopRequested) return false;
    // The walk visited this entry and the ones after it in the order of `all`, counting each:
    // go on with the first entry that it has not visited. (Counting from this entry rather than
    // taking progressDone as the position keeps entries skipped above from sending the loop
    // back over entries already walked, which would give their elements second rows.)
    const int32_t visited = state.progressDone - visitedBefore;
    i += visited > 0 ? visited : 1;
  }
  return true;
}

void RunStructuredPhases(ComponentState& state, IHTMLElementCollection* all) {
  StructuredJob job(state);

  if (BuildElementTable(job, all)) {
    GroupRowsIntoBlocks(job);
    TranslateRows(job);
    ScrollToTop(state);
  }

  ClearSegmentTable(job.segmentTable);
  DestroyElementTable(job.table);
}
