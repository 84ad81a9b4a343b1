/*
 * Sends a text to the engine with some spans protected, and writes those spans' texts into the
 * answer whatever the engine made of them. Each span that fits becomes an extra run behind the
 * sub-block's own runs; the extra result rows then tell where the texts go, and the other rows are
 * shifted to match. Positions pass from the source to the text sent, then from the engine's answer
 * to the restored one, so each must be converted before the next step reads it.
 */
#include "structured/kept_text_runs.h"
#include "jobs/trim_blank.h"

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/kept_text.h"
#include "structured/element_level_texts.h"
#include "structured/formatted_call.h"
#include "structured/kept_segments.h"

namespace {

// span.start and span.length measure the source text, while span.text is what gets sent and
// restored, so the lengths can differ.
struct KeptRun {
  KeptSpan span;
  int32_t parent = 0;  // the innermost run around it
};

// The spans that can travel as runs of their own: each inside one run, outside kept elements.
std::vector<KeptRun> PlaceSpans(const SegmentTable& segmentTable, const std::vector<KeptSpan>& spans) {
  // A span that crosses a run's edge or touches a kept element is left out and travels as ordinary
  // text. With a run 4..10, a span 6..9 fits inside it, 8..12 is dropped, and 10..12 does not
  // touch it.
  std::vector<KeptRun> placed;
  for (const KeptSpan& span : spans) {
    const int64_t start = span.start, end = int64_t(span.start) + span.length;
    int32_t parent = 0;
    bool fits = true;
    for (int32_t s = 1; s < segmentTable.segmentCount && fits; ++s) {
      const FormatRunInfo& run = segmentTable.sourceRuns[size_t(s)];
      const int64_t runStart = run.start, runEnd = int64_t(run.start) + run.length;
      if (run.length <= 0 || runEnd <= start || end <= runStart) continue;
      if (IsKeptSegment(segmentTable, s) || runStart > start || runEnd < end) {
        fits = false;
        continue;
      }
      // The shortest run around the span wins; on equal length the later one, since a child
      // follows its parent and may cover the same units.
      const FormatRunInfo& around = segmentTable.sourceRuns[size_t(parent)];
      if (parent == 0 || run.length <= around.length) parent = s;
    }
    if (fits) placed.push_back({span, parent});
  }
  return placed;
}

// Where a position of the text with the spans' own texts lies once they hold their texts.
int64_t Moved(const std::vector<KeptRun>& placed, int64_t position, bool isEnd) {
  // A run keeps a span at its own edge inside. With a 3-unit span at 3 sent as 5 units, a run 3..6
  // becomes 3..8 and a run starting at 6 starts at 8.
  int64_t shift = 0;
  for (const KeptRun& kept : placed) {
    const int64_t end = int64_t(kept.span.start) + kept.span.length;
    if (isEnd ? kept.span.start < position : end <= position) {
      shift += int64_t(kept.span.text.size()) - kept.span.length;
    }
  }
  return position + shift;
}

// Places in the engine's answer; `text` is borrowed from a KeptRun, which must outlive the slice.
struct Slice {
  int64_t start, end;
  const std::u16string* text;
};

// The answer with every kept run's slice holding its text again, and where a position of the
// answer lies in it. False when two slices overlap.
class Restored {
 public:
  bool Make(std::u16string_view answer, std::vector<Slice> slices) {
    // Sorting by end too puts an empty slice before a longer one at the same start; the other way
    // round, 3..3 after 3..6 would count as an overlap.
    std::sort(slices.begin(), slices.end(),
              [](const Slice& a, const Slice& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    for (size_t k = 1; k < slices.size(); ++k) {
      if (slices[k].start < slices[k - 1].end) return false;
    }
    int64_t at = 0;
    for (const Slice& slice : slices) {
      text.append(answer.substr(size_t(at), size_t(slice.start - at)));
      text += *slice.text;
      at = slice.end;
    }
    text.append(answer.substr(size_t(at)));
    slices_ = std::move(slices);
    return true;
  }
  int64_t Position(int64_t position, bool isEnd) const {
    // A position inside a slice snaps outwards: with slice 4..7 now holding 5 units, a start at 5
    // becomes 4 and an end at 5 becomes 9. Returning early relies on slices_ being sorted, as
    // `shift` then covers all slices before this one.
    int64_t shift = 0;
    for (const Slice& slice : slices_) {
      const int64_t grown = int64_t(slice.text->size()) - (slice.end - slice.start);
      if (slice.start < position && position < slice.end)
        return (isEnd ? slice.end : slice.start) + shift + (isEnd ? grown : 0);
      if (isEnd ? slice.start < position : slice.end <= position) shift += grown;
    }
    return position + shift;
  }
  std::u16string text;

 private:
  std::vector<Slice> slices_;
};

// An engine may lose a kept run's place and give an empty slice (or another one) while its text
// stands in the answer beside: the text found nearest that place is the run's slice then, as
// otherwise the kept text would be written twice. A slice found just outside its parent's takes
// the parent along, so that a link keeps its name.
void FindKeptSlice(std::u16string_view answer, const KeptRun& kept, std::vector<FormatRunInfo>& results, int32_t d) {
  // Needs rows already clipped to the answer, since substr throws on a start past its end. If the
  // text stands nowhere, the slice stays and Restored::Make writes the text there.
  FormatRunInfo& run = results[size_t(d)];
  const std::u16string& want = kept.span.text;
  if (want.empty() || answer.substr(size_t(run.start), size_t(run.length)) == want) return;
  size_t best = std::u16string_view::npos;
  // On equal distance the earlier place stays. Other spans' slices are not considered, so two
  // spans may settle on one place, which Make refuses as an overlap.
  for (size_t at = answer.find(want); at != std::u16string_view::npos; at = answer.find(want, at + 1)) {
    const auto distance = [&](size_t p) {
      return p > size_t(run.start) ? p - size_t(run.start) : size_t(run.start) - p;
    };
    if (best == std::u16string_view::npos || distance(at) < distance(best)) best = at;
  }
  if (best == std::u16string_view::npos) return;
  run.start = int32_t(best);
  run.length = int32_t(want.size());
  if (kept.parent <= 0) return;
  FormatRunInfo& parent = results[size_t(kept.parent)];
  auto blanksOnly = [&](int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i) {
      if (!IsBlankUnit(answer[size_t(i)])) return false;
    }
    return true;
  };
  const int64_t end = int64_t(run.start) + run.length, parentEnd = int64_t(parent.start) + parent.length;
  // Only blanks may lie between, so no translated word is drawn into the parent. Parent 10..14
  // with the text found at 6..9 becomes 6..14, length 8.
  if (end <= parent.start && blanksOnly(end, parent.start)) {
    parent.length = int32_t(parentEnd - run.start);
    parent.start = run.start;
  } else if (run.start >= parentEnd && blanksOnly(parentEnd, run.start)) {
    parent.length = int32_t(end - parent.start);
  }
}

KeptTextCall SendWithKeptRuns(StructuredJob& job, std::u16string_view text, const std::vector<KeptRun>& placed) {
  SegmentTable& segmentTable = job.segmentTable;
  const int32_t count = segmentTable.segmentCount;
  std::vector<FormatRunInfo> ownRuns = segmentTable.sourceRuns;

  // The text sent holds each span's text: a term with a target goes as its target.
  std::u16string sent;
  size_t at = 0;
  // Needs the spans in ascending order without overlaps, as the gap's length is an unsigned
  // difference.
  for (const KeptRun& kept : placed) {
    sent.append(text.substr(at, size_t(kept.span.start) - at));
    sent += kept.span.text;
    at = size_t(kept.span.start) + size_t(kept.span.length);
  }
  sent.append(text.substr(at));
  std::vector<FormatRunInfo> runs = ownRuns;
  for (FormatRunInfo& run : runs) {
    const int64_t start = Moved(placed, run.start, false);
    run.length = int32_t(Moved(placed, int64_t(run.start) + run.length, true) - start);
    run.start = int32_t(start);
  }
  for (const KeptRun& kept : placed) {
    FormatRunInfo run;
    run.start = int32_t(Moved(placed, kept.span.start, false));
    run.length = int32_t(kept.span.text.size());
    run.style = kRunStyleKeep;
    // Extra runs are numbered behind the own ones, so result row count + k belongs to placed[k].
    run.index = int32_t(runs.size());
    run.parent = kept.parent;
    runs[size_t(kept.parent)].childCount += 1;
    runs.push_back(run);
  }

  // TranslateWithRuns reads the runs and segmentCount, not the segments, so these two grow
  // together. Both are put back before the outcome is examined, so every return below leaves the
  // caller's runs intact.
  segmentTable.sourceRuns = std::move(runs);
  segmentTable.segmentCount = int32_t(segmentTable.sourceRuns.size());
  const bool answered = TranslateWithRuns(job, Bstr(sent));
  segmentTable.sourceRuns = std::move(ownRuns);
  segmentTable.segmentCount = count;
  if (!answered) return KeptTextCall::Failed;
  // No text means no places to restore, but the extra rows must still go so that resultRuns
  // matches the segments.
  if (segmentTable.translatedText.IsNull()) {
    segmentTable.resultRuns.resize(size_t(count));
    return KeptTextCall::Answered;
  }

  const std::u16string_view answer(segmentTable.translatedText.Get(), TextLength(segmentTable.translatedText.Get()));
  for (size_t k = 0; k < placed.size(); ++k)
    FindKeptSlice(answer, placed[k], segmentTable.resultRuns, count + int32_t(k));
  std::vector<Slice> slices;
  for (size_t k = 0; k < placed.size(); ++k) {
    const FormatRunInfo& run = segmentTable.resultRuns[size_t(count) + k];
    slices.push_back({run.start, int64_t(run.start) + run.length, &placed[k].span.text});
  }
  Restored restored;
  segmentTable.resultRuns.resize(size_t(count));
  if (!restored.Make(answer, std::move(slices))) {
    segmentTable.translatedText.Reset();
    return KeptTextCall::Refused;
  }
  for (FormatRunInfo& run : segmentTable.resultRuns) {
    const int64_t start = restored.Position(run.start, false);
    const int64_t end = restored.Position(int64_t(run.start) + run.length, true);
    run.start = int32_t(start);
    // An empty run where text was inserted would turn negative: with 4 units put in at 5, its
    // start becomes 9 while its end stays 5.
    run.length = int32_t(std::max<int64_t>(end - start, 0));
  }
  segmentTable.resultRuns[0].start = 0;
  segmentTable.resultRuns[0].length = int32_t(restored.text.size());
  segmentTable.translatedText = Bstr(restored.text);
  return KeptTextCall::Answered;
}

std::vector<KeptSpan> SpansOf(const StructuredJob& job, std::u16string_view text) {
  const KeptTextRules& rules = job.state.extensions.keptText;
  return rules.Any() ? FindKeptSpans(rules, text) : std::vector<KeptSpan>();
}

}  // namespace

KeptTextCall TranslateWithKeptText(StructuredJob& job) {
  SegmentTable& segmentTable = job.segmentTable;
  const Bstr& source = segmentTable.segments[0].text;
  const std::u16string_view text(source.Get(), TextLength(source.Get()));
  const std::vector<KeptSpan> spans = SpansOf(job, text);
  const std::vector<KeptRun> placed = spans.empty() ? std::vector<KeptRun>() : PlaceSpans(segmentTable, spans);
  if (placed.empty()) return TranslateWithRuns(job, source) ? KeptTextCall::Answered : KeptTextCall::Failed;
  return SendWithKeptRuns(job, text, placed);
}

// True with a null `translation` means the source stays. `text` must not belong to
// job.segmentTable, which is cleared while `view` still points into the text.
bool TranslateTextKeepingText(StructuredJob& job, const Bstr& text, Bstr& translation) {
  translation.Reset();
  const std::u16string_view view(text.Get(), TextLength(text.Get()));
  const std::vector<KeptSpan> spans = SpansOf(job, view);
  if (spans.empty()) return TranslatePlain(job.state, text, translation);
  if (!job.state.engine) return false;
  // Nothing but kept spans: nothing to ask the engine.
  std::u16string alone;
  size_t at = 0;
  bool onlyKept = true;
  for (const KeptSpan& span : spans) {
    const std::u16string_view gap = view.substr(at, size_t(span.start) - at);
    onlyKept = onlyKept && std::all_of(gap.begin(), gap.end(), IsBlankUnit);
    alone.append(gap).append(span.text);
    at = size_t(span.start) + size_t(span.length);
  }
  const std::u16string_view tail = view.substr(at);
  if (onlyKept && std::all_of(tail.begin(), tail.end(), IsBlankUnit)) {
    // The append completes `alone` as part of the test. If it equals the source, `translation`
    // stays null; if a span's text differs from its source, the new text is returned without a
    // call.
    if (alone.append(tail) != view) translation = Bstr(alone);
    return true;
  }
  SegmentTable& segmentTable = job.segmentTable;
  ClearSegmentTable(segmentTable);
  FormatRunInfo whole;
  whole.start = 0;
  whole.length = int32_t(view.size());
  // A run without a segment behind it is enough here, because the call path reads only the runs
  // and the count.
  segmentTable.sourceRuns.push_back(whole);
  segmentTable.segmentCount = 1;
  std::vector<KeptRun> placed;
  for (const KeptSpan& span : spans) placed.push_back({span, 0});
  const KeptTextCall call = SendWithKeptRuns(job, view, placed);
  if (call == KeptTextCall::Answered) translation = std::move(segmentTable.translatedText);
  ClearSegmentTable(segmentTable);
  // A failed formatted call is an engine that gave nothing: the text keeps its source.
  return true;
}
