/*
 * Carries format runs between COM objects and plain RunValues. ReadRun, WriteRun and ReadRunList
 * use only the interfaces, so they work on runs and lists of other implementations too, while
 * RunList::Make builds a list of FormatRun objects from values. A RunList stores the run objects
 * themselves, so Runs() reads their properties afresh and shows changes made through a run after
 * it was added.
 */
#include "engines/run_list.h"

namespace engines {

RunValues ReadRun(IFormatRun* run) {
  RunValues values;
  if (!run) return values;
  run->get_Start(&values.start);
  run->get_Length(&values.length);
  run->get_Style(&values.style);
  run->get_Index(&values.index);
  run->get_Parent(&values.parent);
  run->get_ChildCount(&values.childCount);
  return values;
}

void WriteRun(IFormatRun* run, const RunValues& values) {
  if (!run) return;
  run->put_Start(values.start);
  run->put_Length(values.length);
  run->put_Style(values.style);
  run->put_Index(values.index);
  run->put_Parent(values.parent);
  run->put_ChildCount(values.childCount);
}

HRESULT ReadRunList(IFormatRunList* list, std::u16string& text, std::vector<RunValues>& runs) {
  // Cleared before the null check, so a failed call leaves no old contents with the caller.
  text.clear();
  runs.clear();
  if (!list) return E_POINTER;
  Bstr listText;
  list->get_Text(listText.Out());
  text = listText.Str();
  LONG count = 0;
  // A list that cannot tell its count reads as one without runs; its text still counts and the
  // result is S_OK.
  if (FAILED(list->get_Count(&count))) count = 0;
  for (LONG index = 1; index <= count; ++index) {
    ComPtr<IFormatRun> run;
    // Later items close the gap: when item 2 of 3 fails, item 3 lands at runs[1].
    if (FAILED(list->Item(index, run.Out())) || !run) continue;
    runs.push_back(ReadRun(run.Get()));
  }
  return S_OK;
}

HRESULT FormatRunFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<FormatRun> run = FormatRun::Make();
  if (!run) return E_OUTOFMEMORY;
  // The local reference ends with this method, so the object lives on only through the one
  // QueryInterface hands out; an unsupported riid frees it.
  return run->QueryInterface(riid, object);
}

ComPtr<RunList> RunList::Make(std::u16string_view text, const std::vector<RunValues>& runs) {
  ComPtr<RunList> list = Make();
  if (!list) return list;
  list->text_ = Bstr(text);
  for (const RunValues& values : runs) {
    ComPtr<FormatRun> run = FormatRun::Make(values);
    if (!run) return ComPtr<RunList>();
    list->runs_.push_back(ComPtr<IFormatRun>(run.Get()));
  }
  return list;
}

std::vector<RunValues> RunList::Runs() const {
  std::vector<RunValues> values;
  values.reserve(runs_.size());
  for (const ComPtr<IFormatRun>& run : runs_) values.push_back(ReadRun(run.Get()));
  return values;
}

HRESULT RunList::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(runs_.size());
  return S_OK;
}

HRESULT RunList::Add(IFormatRun* run) {
  if (!run) return E_POINTER;
  // Duplicates are not looked for: a run added twice takes two places.
  runs_.push_back(ComPtr<IFormatRun>(run));
  return S_OK;
}

HRESULT RunList::get_Text(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // Null text is a success with a null result, which keeps it distinct from an empty string.
  if (text_.IsNull()) return S_OK;
  return GiveBstr(text_.View(), text);
}

HRESULT RunList::put_Text(BSTR text) {
  if (!text) {
    text_.Reset();
    return S_OK;
  }
  // Copied before text_ is touched, so running out of memory leaves the old text in place.
  BSTR copy = SysAllocStringLen(text, SysStringLen(text));
  if (!copy) return E_OUTOFMEMORY;
  text_ = Bstr::Attach(copy);
  return S_OK;
}

HRESULT RunList::Item(LONG index, IFormatRun** run) {
  if (!run) return E_POINTER;
  *run = nullptr;
  // With three runs, 1 gives runs_[0] and 3 gives runs_[2], while 0 and 4 are refused. Testing the
  // lower bound first means the cast never sees a negative index.
  if (index < 1 || static_cast<size_t>(index) > runs_.size()) return E_INVALIDARG;
  return runs_[index - 1].CopyTo(run);
}

}  // namespace engines
