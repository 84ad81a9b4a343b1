/*
 * Collects for each table row whether its texts were translated or stayed in the source language,
 * then marks elements from that. The two Note functions add bits to job.textOutcomes, and
 * MarkRowsThatKeptTheirSource merges them up the tree in place, so all notes must be made before
 * it runs.
 */
#include "structured/kept_source.h"

#include "structured/kept_segments.h"

namespace {

// Separate bits, so a subtree with both outcomes adds up to 3 and is not marked.
constexpr uint8_t kTranslated = 1;
constexpr uint8_t kKeptSource = 2;

void Note(StructuredJob& job, int32_t row, AnswerLanguage language) {
  if (row < 0 || row >= job.table.elementCount || language == AnswerLanguage::Neither) return;
  if (job.textOutcomes.size() < size_t(job.table.elementCount))
    job.textOutcomes.resize(size_t(job.table.elementCount), 0);
  job.textOutcomes[size_t(row)] |= language == AnswerLanguage::Target ? kTranslated : kKeptSource;
}

}  // namespace

AnswerLanguage LanguageOfText(const Bstr& source, const Bstr& answer) {
  return LanguageOfAnswer(std::u16string_view(source.Get(), TextLength(source.Get())),
                          std::u16string_view(answer.Get(), TextLength(answer.Get())));
}

void NoteRowText(StructuredJob& job, int32_t row, AnswerLanguage language) {
  if (!SaysKeptSourceLanguage(job.state.extensions)) return;
  Note(job, row, language);
}

// Reads the segment table, so it must run before the sub-block's segments are cleared.
void NoteSubBlockText(StructuredJob& job, int32_t blockRow, AnswerLanguage language) {
  if (!SaysKeptSourceLanguage(job.state.extensions)) return;
  Note(job, blockRow, language);
  const SegmentTable& segmentTable = job.segmentTable;
  for (int32_t s = 1; s < segmentTable.segmentCount; ++s) {
    // A kept run's text does not come from the answer, whose language says nothing about it.
    if (!IsKeptSegment(segmentTable, s)) Note(job, segmentTable.segments[size_t(s)].elementRow, language);
  }
}

void MarkRowsThatKeptTheirSource(StructuredJob& job) {
  if (job.textOutcomes.empty() || !SaysKeptSourceLanguage(job.state.extensions)) return;
  const ElementTable& table = job.table;
  std::vector<uint8_t>& outcomes = job.textOutcomes;
  outcomes.resize(size_t(table.elementCount), 0);
  // A row's parent comes before it: what its subtree did reaches the parent from the last row up.
  for (int32_t row = table.elementCount - 1; row > 0; --row) {
    const int32_t parent = table.elementRows[size_t(row)].parentRow;
    if (parent >= 0 && parent < row) outcomes[size_t(parent)] |= outcomes[size_t(row)];
  }
  for (int32_t row = 0; row < table.elementCount; ++row) {
    // If row 0 has children 1 and 2 with outcomes 2 and 1, it merges to 3 and only row 1 is
    // marked. With 2 and 2, row 0 is marked for both.
    if (outcomes[size_t(row)] != kKeptSource) continue;
    const int32_t parent = table.elementRows[size_t(row)].parentRow;
    if (parent >= 0 && parent < row && outcomes[size_t(parent)] == kKeptSource) continue;  // the parent says it
    MarkSourceLanguage(job.state.extensions, table.elementRows[size_t(row)].element.Get());
  }
}
