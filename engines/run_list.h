// Run objects and run lists of the engine contract (outside/engine.h), made by our engines.
//
//   engines::FormatRunClassRegistration registration;   // FormatRun creatable in this process
//   ComPtr<engines::RunList> list = engines::RunList::Make(u"the red car", {{0, 11}, {4, 3}});
//   list->Text();  list->Runs();                        // C++ reads, no BSTR handling
//
// Ownership: a RunList keeps one reference to every run added to it and a copy of its text.
// Item() hands out a new reference to the stored run (not a copy). The free functions that read
// a list take a borrowed pointer and never keep it.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "outside/engine.h"
#include "platform/bstr.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace engines {

// The six values of one format run, in the order of the run object's properties.
struct RunValues {
  LONG start = 0;
  LONG length = 0;
  LONG style = 0;
  LONG index = 0;
  LONG parent = 0;
  LONG childCount = 0;

  LONG End() const { return start + length; }
  bool operator==(const RunValues&) const = default;
};

// Reads all six properties of any run object (getters that fail leave the field at 0).
RunValues ReadRun(IFormatRun* run);
// Sets all six properties of any run object.
void WriteRun(IFormatRun* run, const RunValues& values);

// Reads a whole list: its text (null reads as empty) and its items 1..Count in order. Items that
// cannot be fetched are left out. E_POINTER for a null list.
HRESULT ReadRunList(IFormatRunList* list, std::u16string& text, std::vector<RunValues>& runs);

// The class FormatRun: six LONG properties, nothing else.
class FormatRun final : public ComObject<FormatRun, IFormatRun> {
 public:
  explicit FormatRun(const RunValues& values = {}) : values_(values) {}

  const RunValues& Values() const { return values_; }

  HRESULT get_Start(LONG* value) override { return Get(values_.start, value); }
  HRESULT put_Start(LONG value) override { return Put(values_.start, value); }
  HRESULT get_Length(LONG* value) override { return Get(values_.length, value); }
  HRESULT put_Length(LONG value) override { return Put(values_.length, value); }
  HRESULT get_Style(LONG* value) override { return Get(values_.style, value); }
  HRESULT put_Style(LONG value) override { return Put(values_.style, value); }
  HRESULT get_Index(LONG* value) override { return Get(values_.index, value); }
  HRESULT put_Index(LONG value) override { return Put(values_.index, value); }
  HRESULT get_Parent(LONG* value) override { return Get(values_.parent, value); }
  HRESULT put_Parent(LONG value) override { return Put(values_.parent, value); }
  HRESULT get_ChildCount(LONG* value) override { return Get(values_.childCount, value); }
  HRESULT put_ChildCount(LONG value) override { return Put(values_.childCount, value); }

 private:
  static HRESULT Get(LONG field, LONG* value) {
    if (!value) return E_POINTER;
    *value = field;
    return S_OK;
  }
  static HRESULT Put(LONG& field, LONG value) {
    field = value;
    return S_OK;
  }
  RunValues values_;
};

// The class factory of FormatRun: no aggregation, every interface of the run.
// One factory serves every thread of the process (a prefetch job runs on a thread of its own),
// so its reference count is atomic.
class FormatRunFactory final : public ComObject<FormatRunFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT LockServer(BOOL) override { return S_OK; }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{0};
};

// Registers FormatRunFactory for CLSID_FormatRun in this process for its lifetime, so that the
// component's CoCreateInstance(CLSID_FormatRun, ...) finds it. Needs an initialised apartment
// (CoInitialize) on the calling thread; revokes on destruction.
class FormatRunClassRegistration {
 public:
  FormatRunClassRegistration();
  ~FormatRunClassRegistration();
  FormatRunClassRegistration(const FormatRunClassRegistration&) = delete;
  FormatRunClassRegistration& operator=(const FormatRunClassRegistration&) = delete;

  bool Registered() const { return cookie_ != 0; }
  HRESULT Status() const { return status_; }

 private:
  DWORD cookie_ = 0;
  HRESULT status_ = E_FAIL;
};

// IFormatRunList. Text starts as a null string.
class RunList final : public ComObject<RunList, IFormatRunList> {
 public:
  RunList() = default;
  // A list holding `text` and one FormatRun per element of `runs`; null when out of memory.
  static ComPtr<RunList> Make(std::u16string_view text, const std::vector<RunValues>& runs);
  static ComPtr<RunList> Make() { return ComObject::Make(); }

  // C++ reads of the current contents.
  std::u16string_view Text() const { return text_.View(); }
  std::vector<RunValues> Runs() const;
  size_t RunCount() const { return runs_.size(); }

  HRESULT get_Count(LONG* count) override;
  HRESULT Add(IFormatRun* run) override;  // E_POINTER for null
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT get_Text(BSTR* text) override;                // a copy; null when no text was set
  HRESULT put_Text(BSTR text) override;                 // keeps a copy, embedded NULs included
  HRESULT Item(LONG index, IFormatRun** run) override;  // 1..Count, else E_INVALIDARG and null

 private:
  Bstr text_;
  std::vector<ComPtr<IFormatRun>> runs_;
};

}  // namespace engines
