/*
 * Parses small pages, runs phase 1 on them and lets tests make the text ranges of a page fail on
 * demand. PageJob holds the page, its `all` collection and the table that Collect fills.
 * FaultyPageTest::Open collects with the real body and then puts a FaultyBody in the table, so
 * ranges made from there on are wrapped in FaultyRange. The wrappers and the test share one
 * RangeFaults, which takes failure switches in and gives call counts out. Close replaces it, so
 * switches are set after Open. TableProblems describes each broken table rule and returns an empty
 * string when there is none.
 */
#include "tests/structured/table/structured_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "structured/structured_phases.h"
#include "tests/support/html_fixture.h"

namespace structtest {

namespace {

// Delegates every call to the real range; unwraps range arguments.
class FaultyRange final : public ComObject<FaultyRange, IHTMLTxtRange> {
 public:
  // Each wrapper counts itself as live until it is destroyed. It shares ownership of the faults,
  // so a range that outlives its page still has a counter to decrease.
  FaultyRange(ComPtr<IHTMLTxtRange> real, std::shared_ptr<RangeFaults> faults)
      : real_(std::move(real)), faults_(std::move(faults)) {
    faults_->liveRanges += 1;
  }
  ~FaultyRange() override { faults_->liveRanges -= 1; }

  // The real range should be handed real ranges, not wrappers. A range that is not wrapped, or a
  // null pointer, fails the cast and is passed on as it is.
  static IHTMLTxtRange* Unwrap(IHTMLTxtRange* range) {
    auto* wrapped = dynamic_cast<FaultyRange*>(range);
    return wrapped ? wrapped->real_.Get() : range;
  }

  HRESULT get_htmlText(BSTR* html) override { return real_->get_htmlText(html); }
  HRESULT put_text(BSTR text) override { return real_->put_text(text); }
  HRESULT get_text(BSTR* text) override {
    faults_->textReads += 1;
    // Reads are counted from 1 and counted before the comparison, so replaceTextRead = textReads +
    // 1 picks the very next read. The caller owns the replacement string, just as it owns a real
    // one.
    if (faults_->textReads == faults_->replaceTextRead && text) {
      *text = Bstr(faults_->replacementText).Detach();
      return S_OK;
    }
    return real_->get_text(text);
  }
  HRESULT parentElement(IHTMLElement** parent) override { return real_->parentElement(parent); }
  HRESULT duplicate(IHTMLTxtRange** copy) override {
    ComPtr<IHTMLTxtRange> realCopy;
    HRESULT status = real_->duplicate(realCopy.Out());
    if (FAILED(status) || !realCopy) return status;
    if (!copy) return E_POINTER;
    *copy = FaultyRange::Make(std::move(realCopy), faults_).Detach();
    return S_OK;
  }
  HRESULT inRange(IHTMLTxtRange* other, VARIANT_BOOL* result) override {
    // Counted before the failure is decided, so refused calls are included.
    faults_->inRangeCalls += 1;
    if (faults_->failInRange) return E_FAIL;
    return real_->inRange(Unwrap(other), result);
  }
  HRESULT isEqual(IHTMLTxtRange* other, VARIANT_BOOL* result) override { return real_->isEqual(Unwrap(other), result); }
  HRESULT scrollIntoView(VARIANT_BOOL start) override { return real_->scrollIntoView(start); }
  HRESULT collapse(VARIANT_BOOL start) override { return real_->collapse(start); }
  HRESULT moveStart(BSTR unit, LONG count, LONG* moved) override { return real_->moveStart(unit, count, moved); }
  HRESULT moveEnd(BSTR unit, LONG count, LONG* moved) override {
    // moveStart has no such switch. A test can therefore let the start move and then have the end
    // fail, which leaves the range half narrowed.
    if (faults_->failMoveEnd) return E_FAIL;
    return real_->moveEnd(unit, count, moved);
  }
  HRESULT moveToElementText(IHTMLElement* element) override {
    if (faults_->failMoveToElementText) return E_FAIL;
    if (faults_->failMoveToElementTextOf && element) {
      ComPtr<IUnknown> identity;
      // Fails for one chosen element only. It is compared by its IUnknown pointer, the one
      // interface whose pointer identifies a COM object.
      if (SUCCEEDED(element->QueryInterface(IID_IUnknown, identity.OutVoid())) &&
          identity.Get() == faults_->failMoveToElementTextOf) {
        return E_FAIL;
      }
    }
    return real_->moveToElementText(element);
  }
  HRESULT setEndPoint(BSTR how, IHTMLTxtRange* source) override { return real_->setEndPoint(how, Unwrap(source)); }
  HRESULT compareEndPoints(BSTR how, IHTMLTxtRange* source, LONG* result) override {
    return real_->compareEndPoints(how, Unwrap(source), result);
  }
  HRESULT findText(BSTR text, LONG count, LONG flags, VARIANT_BOOL* found) override {
    faults_->findTextCalls += 1;
    if (faults_->failFindText) return E_FAIL;
    return real_->findText(text, count, flags, found);
  }

 private:
  ComPtr<IHTMLTxtRange> real_;
  std::shared_ptr<RangeFaults> faults_;
};

// Gives an empty string for a null element, a failed read and a missing attribute alike, so
// callers cannot tell these apart.
std::string Attribute(IHTMLElement* element, const char* name) {
  if (!element) return {};
  Bstr value;
  if (FAILED(element->getAttribute(Bstr(name).Get(), value.Out()))) return {};
  return value.Utf8();
}

}  // namespace

HRESULT FaultyBody::createTextRange(IHTMLTxtRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  ComPtr<IHTMLTxtRange> real;
  HRESULT status = real_->createTextRange(real.Out());
  // A failure of the real body is passed on unchanged, with the caller's pointer already null.
  if (FAILED(status) || !real) return status;
  ComPtr<FaultyRange> wrapped = FaultyRange::Make(std::move(real), faults_);
  *range = wrapped.Detach();
  return S_OK;
}

// Closes the page before, so tests can open one after another. A failed ASSERT leaves only this
// function, not the test that called it.
void FaultyPageTest::Open(const std::string& html) {
  Close();
  page = std::make_unique<PageJob>(html);
  ASSERT_TRUE(page->Collect());
  ASSERT_GE(page->table().bodyRow, 0);
  ComPtr<IHTMLBodyElement> realBody(page->table().bodyElement);
  // The wrapper takes the faults object that Close has just made, the same one the test reaches
  // through faults.
  faultyBody = FaultyBody::Make(realBody, faults);
  page->table().bodyElement = faultyBody.Get();
}

// The order matters: destroying the table lets go of ranges kept in its rows, and only then can
// the live count be expected to be zero. The wrapper is reset after the table that points to it.
// Without an open page only the check and the fresh faults remain, so calling it twice does no
// harm.
void FaultyPageTest::Close() {
  if (page) DestroyElementTable(page->table());
  page.reset();
  faultyBody.Reset();
  EXPECT_EQ(faults->liveRanges, 0) << "a range was left allocated";
  faults = std::make_shared<RangeFaults>();
}

std::string TagOf(IHTMLElement* element) {
  Bstr tag;
  if (!element || FAILED(element->get_tagName(tag.Out()))) return {};
  return tag.Utf8();
}

std::string IdOf(IHTMLElement* element) { return Attribute(element, "id"); }

// A failed read gives a marker that differs from the empty text of an empty range. On a wrapped
// range this call counts as a text read.
std::string RangeText(IHTMLTxtRange* range) {
  Bstr text;
  if (!range || FAILED(range->get_text(text.Out()))) return "<no text>";
  return text.Utf8();
}

PageJob::PageJob(const std::string& html) {
  document = orvtest::ParseHtml(html);
  if (document) document->get_all(all.Out());
}

// Close has already destroyed the table when it resets the page, so the second call here must find
// nothing left to do.
PageJob::~PageJob() { DestroyElementTable(job.table); }

bool PageJob::Collect() { return BuildElementTable(job, all.Get()); }

namespace {

// Returns the first match in the order of `all`, or an empty pointer when there is none or no
// collection. Items that cannot be read or are not elements are skipped.
template <class Match>
ComPtr<IHTMLElement> FindElement(IHTMLElementCollection* all, Match match) {
  LONG length = 0;
  if (!all || FAILED(all->get_length(&length))) return {};
  for (LONG k = 0; k < length; ++k) {
    ComPtr<IDispatch> item;
    Variant index = Variant::UInt(UINT(k));
    Variant empty;
    ComPtr<IHTMLElement> element;
    if (SUCCEEDED(all->item(*index.Get(), *empty.Get(), item.Out())) && item.As(element) && match(element.Get()))
      return element;
  }
  return {};
}

}  // namespace

// Searches the page and not the table, so it also finds elements that phase 1 dropped.
ComPtr<IHTMLElement> PageJob::ById(const std::string& id) const {
  return FindElement(all.Get(), [&](IHTMLElement* element) { return IdOf(element) == id; });
}

// The comparison is exact, and the tests ask for tags in capitals, such as BODY.
ComPtr<IHTMLElement> PageJob::ByTag(const std::string& tag) const {
  return FindElement(all.Get(), [&](IHTMLElement* element) { return TagOf(element) == tag; });
}

// Searches the rows only: -1 means that the element has no row, even if the page contains it.
int32_t PageJob::RowOf(const std::string& id) const {
  for (int32_t row = 0; row < job.table.elementCount; ++row) {
    if (IdOf(job.table.elementRows[size_t(row)].element.Get()) == id) return row;
  }
  return -1;
}

std::vector<std::string> PageJob::RowTags() const {
  std::vector<std::string> tags;
  for (const ElementEntry& entry : job.table.elementRows) tags.push_back(TagOf(entry.element.Get()));
  return tags;
}

std::vector<int32_t> PageJob::ParentRows() const {
  std::vector<int32_t> parents;
  for (const ElementEntry& entry : job.table.elementRows) parents.push_back(entry.parentRow);
  return parents;
}

std::string TableProblems(const ElementTable& table) {
  std::ostringstream problems;
  const int32_t count = table.elementCount;
  if (int32_t(table.elementRows.size()) != count || int32_t(table.elementTextInfo.size()) != count)
    problems << "array sizes differ from elementCount; ";
  std::vector<int32_t> children(table.elementRows.size(), 0);
  int bodyRows = 0;
  for (int32_t row = 0; row < int32_t(table.elementRows.size()); ++row) {
    const ElementEntry& entry = table.elementRows[size_t(row)];
    // A parent must come before its children, and -1 means none. Row 3 may have parent -1 to 2; a
    // parent of 3 or more is reported and left out of the count, which also keeps the index below
    // in range.
    if (entry.parentRow >= row || entry.parentRow < -1)
      problems << "row " << row << " has parent " << entry.parentRow << "; ";
    else if (entry.parentRow >= 0)
      children[size_t(entry.parentRow)] += 1;
    if (table.elementTextInfo[size_t(row)].index != row)
      problems << "row " << row << " has index " << table.elementTextInfo[size_t(row)].index << "; ";
    // Holds only until texts are located into rows, so this check belongs right after phase 1 or
    // 2.
    if (entry.range || !entry.text.IsNull()) problems << "row " << row << " still holds a range or text; ";
    if (entry.flags != LayoutFlag::Inline && entry.flags != LayoutFlag::Block && entry.flags != LayoutFlag::Container)
      problems << "row " << row << " has flags " << int32_t(entry.flags) << "; ";
    if (entry.kind == ElementKind::Body) {
      ++bodyRows;
      if (row != table.bodyRow) problems << "body row " << row << " is not bodyRow " << table.bodyRow << "; ";
    }
  }
  // The children counted from the parent links must match the number each row stores. A row
  // removed or moved without correcting its parent's count shows up here.
  for (size_t row = 0; row < children.size(); ++row) {
    if (children[row] != table.elementRows[row].childCount)
      problems << "row " << row << " counts " << table.elementRows[row].childCount << " children, has " << children[row]
               << "; ";
  }
  // No body row at all is accepted, as a frameset page has none.
  if (bodyRows > 1) problems << bodyRows << " body rows; ";
  return problems.str();
}

}  // namespace structtest
