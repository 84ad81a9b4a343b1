// Shared pieces of the structured-table tests: a structured job over a document parsed from a
// small HTML string, element look-ups, and range wrappers that make chosen calls fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com_object.h"
#include "structured/element_table.h"

namespace structtest {

// A component state, a document and a structured job over it. The job's table is destroyed
// with the fixture.
class PageJob {
 public:
  explicit PageJob(const std::string& html);
  ~PageJob();
  PageJob(const PageJob&) = delete;
  PageJob& operator=(const PageJob&) = delete;

  ComponentState state;
  ComPtr<IHTMLDocument2> document;
  ComPtr<IHTMLElementCollection> all;
  StructuredJob job{state};

  ElementTable& table() { return job.table; }
  // Runs phase 1 over the document's `all` collection; false when it ended the job.
  bool Collect();
  // The element with this id attribute, or null.
  ComPtr<IHTMLElement> ById(const std::string& id) const;
  // The first element with this tag name (upper case), or null.
  ComPtr<IHTMLElement> ByTag(const std::string& tag) const;
  // The row of the element with this id, or -1.
  int32_t RowOf(const std::string& id) const;
  // Tag names (upper case) of the rows, in order.
  std::vector<std::string> RowTags() const;
  // Parent rows of the rows, in order.
  std::vector<int32_t> ParentRows() const;
};

std::string TagOf(IHTMLElement* element);
std::string IdOf(IHTMLElement* element);
// The text of a range as UTF-8.
std::string RangeText(IHTMLTxtRange* range);

// Checks the table's invariants: parents before children, child counts, indexes, the body row.
// Gives an empty string when they hold, otherwise what is wrong.
std::string TableProblems(const ElementTable& table);

// Which calls of the wrapped ranges fail.
struct RangeFaults {
  bool failFindText = false;
  bool failMoveToElementText = false;
  // moveToElementText fails for this element only (compared by identity; borrowed).
  IUnknown* failMoveToElementTextOf = nullptr;
  bool failMoveEnd = false;
  bool failInRange = false;
  // get_text number `replaceTextRead` (counted from 1 over all wrapped ranges) answers
  // `replacementText` instead of the range's text.
  int replaceTextRead = 0;
  std::u16string replacementText;
  int textReads = 0;
  int findTextCalls = 0;
  int inRangeCalls = 0;
  int liveRanges = 0;  // wrapped ranges not yet released
};

// A body whose text ranges wrap the real ones and fail as `faults` says. Put it in
// table.bodyElement in place of the real body.
class FaultyBody final : public ComObject<FaultyBody, IHTMLBodyElement> {
 public:
  FaultyBody(ComPtr<IHTMLBodyElement> real, std::shared_ptr<RangeFaults> faults)
      : real_(std::move(real)), faults_(std::move(faults)) {}
  HRESULT createTextRange(IHTMLTxtRange** range) override;

 private:
  ComPtr<IHTMLBodyElement> real_;
  std::shared_ptr<RangeFaults> faults_;
};

// Opens pages whose phase 1 has run and whose body ranges go through a FaultyBody; checks at
// every Close (and at the end of the test) that no range was left allocated.
class FaultyPageTest : public ::testing::Test {
 protected:
  void Open(const std::string& html);
  void Close();
  void TearDown() override { Close(); }

  std::shared_ptr<RangeFaults> faults = std::make_shared<RangeFaults>();
  std::unique_ptr<PageJob> page;
  ComPtr<FaultyBody> faultyBody;
};

}  // namespace structtest
