#include "structured/formatted_call.h"

#include <algorithm>
#include <new>

#include "platform/com_runtime.h"

namespace {

void SetRunProperties(IFormatRun* run, const FormatRunInfo& info) {
  run->put_ChildCount(info.childCount);
  run->put_Length(info.length);
  run->put_Index(info.index);
  run->put_Start(info.start);
  run->put_Parent(info.parent);
  run->put_Style(info.style);
}

// False when a property cannot be read: the row would hold no answer of the engine's.
bool ReadRunProperties(IFormatRun* run, FormatRunInfo& info) {
  LONG start = 0, length = 0, style = 0, index = 0, parent = 0, childCount = 0;
  if (FAILED(run->get_Start(&start)) || FAILED(run->get_Length(&length)) || FAILED(run->get_Style(&style)) ||
      FAILED(run->get_Index(&index)) || FAILED(run->get_Parent(&parent)) || FAILED(run->get_ChildCount(&childCount))) {
    return false;
  }
  info = FormatRunInfo{start, length, style, index, parent, childCount};
  return true;
}

// Keeps a result run's slice inside the translated text, so that no later step cuts outside it.
void ClipToText(FormatRunInfo& run, int64_t textLength) {
  const int64_t start = std::clamp<int64_t>(run.start, 0, textLength);
  const int64_t end = std::clamp<int64_t>(int64_t(run.start) + run.length, start, textLength);
  run.start = static_cast<int32_t>(start);
  run.length = static_cast<int32_t>(end - start);
}

}  // namespace

bool TranslateWithRuns(StructuredJob& job, const Bstr& text) {
  SegmentTable& segmentTable = job.segmentTable;
  segmentTable.translatedText.Reset();
  ITranslationEngine* engine = job.state.engine.Get();
  if (!engine) return false;

  ComPtr<IFormatRunList> list;
  if (FAILED(engine->CreateRunList(list.Out())) || !list) return false;
  list->put_Text(text.Get());

  for (int32_t i = 0; i < segmentTable.segmentCount; ++i) {
    ComPtr<IFormatRun> run;
    if (FAILED(CoCreateInstance(CLSID_FormatRun, nullptr, kFormatRunContext, IID_IFormatRun, run.OutVoid())) || !run) {
      continue;
    }
    SetRunProperties(run.Get(), segmentTable.sourceRuns[i]);
    list->Add(run.Get());
  }

  ComPtr<IFormatRunList> result;
  const HRESULT status = engine->TranslateRuns(list.Get(), result.Out());
  if (FAILED(status) || !result) return false;

  Bstr resultText;
  result->get_Text(resultText.Out());
  LONG count = 0;
  if (FAILED(result->get_Count(&count))) count = 0;

  std::vector<FormatRunInfo> rows;
  try {
    rows.resize(size_t(std::max(segmentTable.segmentCount, 0)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Every row must hold the engine's answer: an item that cannot be read, like a short result
  // list, would leave a row that the write-back takes for an empty slice, erasing its text.
  const LONG itemsToRead = std::min<LONG>(count, segmentTable.segmentCount);
  bool everyRowRead = count >= segmentTable.segmentCount;
  for (LONG d = 1; d <= itemsToRead && everyRowRead; ++d) {
    ComPtr<IFormatRun> run;
    everyRowRead = SUCCEEDED(result->Item(d, run.Out())) && run && ReadRunProperties(run.Get(), rows[size_t(d - 1)]);
  }
  result.Reset();
  list.Reset();

  if (status != S_OK || !everyRowRead) return false;

  const UINT translatedLength = TextLength(resultText.Get());
  if (translatedLength > 0) {
    segmentTable.translatedText = Bstr(std::u16string_view(resultText.Get(), translatedLength));
  }
  // A run that lies wholly outside the translated text points at nothing the write-back could
  // place: clipped, it would turn into an empty slice and erase the text it stands for. Such an
  // answer fails the call, so the sub-block keeps its source; runs that only reach past an end
  // are clipped. (An empty translated text is no such answer: the sub-block keeps its source.)
  for (const FormatRunInfo& row : rows) {
    const bool outside = row.start >= int64_t(translatedLength) || int64_t(row.start) + row.length <= 0;
    if (translatedLength > 0 && row.length > 0 && outside) return false;
  }
  for (FormatRunInfo& row : rows) ClipToText(row, translatedLength);
  segmentTable.resultRuns = std::move(rows);
  return true;
}
